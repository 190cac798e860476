#include "common/GbkText.h"
#include "config/IniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A document of about 1 MiB with a section of interest in the middle.
IniDocument largeDocument()
{
    QByteArray content;
    for (int section = 0; content.size() < (1 << 20); ++section) {
        content += "[other" + QByteArray::number(section) + "]\r\n";
        for (int key = 0; key < 20; ++key)
            content += "key" + QByteArray::number(key) + "=0102030405060708090A0B0C\r\n";
    }
    IniDocument document(content);
    document.setValue("target", "key", "new");
    return document;
}

} // namespace

class IniDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void gbkText_data();
    void gbkText();

    void readValue_data();
    void readValue();

    void writeValues_data();
    void writeValues();
    void changesMatchStepByStep();
    void copiesAreIndependent();

    void readingLooksBeforeOpening_data();
    void readingLooksBeforeOpening();
    void readWithoutPermission_data();
    void readWithoutPermission();

    void writeFile_data();
    void writeFile();
    void permissionBitsAreRespected_data();
    void permissionBitsAreRespected();
    void failedSaveStepKeepsOldFile_data();
    void failedSaveStepKeepsOldFile();
    void specialFilesAreNotReplaced_data();
    void specialFilesAreNotReplaced();
    void savingThroughALinkReplacesItsFile();
    void unusableFolderIsReported();
    void folderWithoutWritePermission();
    void interruptedWriteKeepsOldFile_data();
    void interruptedWriteKeepsOldFile();
};

void IniDocumentTest::gbkText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << QStringLiteral("01 0A ff\\~") << QByteArray("01 0A ff\\~");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("file name") << QStringLiteral("配置") << QByteArray("\xC5\xE4\xD6\xC3");
    QTest::newRow("section name") << QStringLiteral("串口配置")
                                  << QByteArray("\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3");
    QTest::newRow("key with digits") << QStringLiteral("数据07")
                                     << QByteArray("\xCA\xFD\xBE\xDD"
                                                   "07");
    QTest::newRow("full-width digits") << QStringLiteral("１７") << QByteArray("\xA3\xB1\xA3\xB7");
    QTest::newRow("euro sign of code page 936") << QStringLiteral("€") << QByteArray("\x80");
    QTest::newRow("mixed") << QStringLiteral("A中文b")
                           << QByteArray("A\xD6\xD0\xCE\xC4"
                                         "b");
}

void IniDocumentTest::gbkText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(gbk::encode(text), bytes);
    QCOMPARE(gbk::decode(bytes), text);
}

void IniDocumentTest::readValue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray("[s]\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
                           << QByteArray("v");
    QTest::newRow("empty document")
        << QByteArray() << QByteArray("s") << QByteArray("k") << QByteArray();
    QTest::newRow("missing section")
        << QByteArray("[t]\r\nk=v\r\n") << QByteArray("s") << QByteArray("k") << QByteArray();
    QTest::newRow("missing key") << QByteArray("[s]\r\nj=v\r\n") << QByteArray("s")
                                 << QByteArray("k") << QByteArray();
    QTest::newRow("empty value") << QByteArray("[s]\r\nk=\r\n") << QByteArray("s")
                                 << QByteArray("k") << QByteArray();
    QTest::newRow("no line break at the end")
        << QByteArray("[s]\r\nk=v") << QByteArray("s") << QByteArray("k") << QByteArray("v");
    QTest::newRow("blanks around name and value")
        << QByteArray("[s]\r\n \t\vk \t= \v 01 02 \t\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("01 02");
    QTest::newRow("blanks inside the brackets")
        << QByteArray(" \t[ \ts \v]\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("text after the closing bracket")
        << QByteArray("[s] ; old\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("equals sign inside the value")
        << QByteArray("[s]\r\nk=a=b\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("a=b");
    QTest::newRow("double quotes") << QByteArray("[s]\r\nk= \" a \" \r\n") << QByteArray("s")
                                   << QByteArray("k") << QByteArray(" a ");
    QTest::newRow("single quotes")
        << QByteArray("[s]\r\nk='5'\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("5");
    QTest::newRow("only one pair of quotes")
        << QByteArray("[s]\r\nk=\"\"x\"\"\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("\"x\"");
    QTest::newRow("quotes that do not match") << QByteArray("[s]\r\nk=\"x'\r\n") << QByteArray("s")
                                              << QByteArray("k") << QByteArray("\"x'");
    QTest::newRow("a lone quote") << QByteArray("[s]\r\nk=\"\r\n") << QByteArray("s")
                                  << QByteArray("k") << QByteArray("\"");
    QTest::newRow("comment line") << QByteArray("[s]\r\n;k=1\r\n  ;k=2\r\nk=3\r\n")
                                  << QByteArray("s") << QByteArray("k") << QByteArray("3");
    QTest::newRow("only a comment")
        << QByteArray("[s]\r\n;k=1\r\n") << QByteArray("s") << QByteArray("k") << QByteArray();
    QTest::newRow("first of duplicate keys")
        << QByteArray("[s]\r\nk=1\r\nK=2\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("1");
    QTest::newRow("first of duplicate sections")
        << QByteArray("[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("1");
    QTest::newRow("key only in a later duplicate section")
        << QByteArray("[s]\r\nj=1\r\n[s]\r\nk=2\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray();
    QTest::newRow("letter case of names")
        << QByteArray("[SeCtIoN]\r\nKeY=v\r\n") << QByteArray("section") << QByteArray("kEy")
        << QByteArray("v");
    QTest::newRow("key before the first section")
        << QByteArray("k=1\r\n[s]\r\nj=2\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray();
    QTest::newRow("text before the first section")
        << QByteArray("junk [x]\r\nmore\r\n[s]\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("line without equals sign")
        << QByteArray("[s]\r\nk\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("key of the next section") << QByteArray("[s]\r\n[t]\r\nk=v\r\n")
                                             << QByteArray("s") << QByteArray("k") << QByteArray();
    QTest::newRow("bracket line without closing bracket")
        << QByteArray("[s]\r\n[t\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("LF line ends") << QByteArray("[a]\nk=1\n[s]\nj=2\nk=v\n") << QByteArray("s")
                                  << QByteArray("k") << QByteArray("v");
    QTest::newRow("CR line ends") << QByteArray("[a]\rk=1\r[s]\rj=2\rk=v\r") << QByteArray("s")
                                  << QByteArray("k") << QByteArray("v");
    QTest::newRow("mixed line ends") << QByteArray("[a]\r\nk=1\r[s]\nj=2\r\r\nk=v")
                                     << QByteArray("s") << QByteArray("k") << QByteArray("v");

    // Trail bytes of double-byte characters can equal "]" or ASCII letters.
    QTest::newRow("GBK names") << QByteArray("[\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3]\r\n"
                                             "\xB6\xCB\xBF\xDA\xBA\xC5=3\r\n")
                               << QByteArray("\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3")
                               << QByteArray("\xB6\xCB\xBF\xDA\xBA\xC5") << QByteArray("3");
    QTest::newRow("trail byte like a closing bracket")
        << QByteArray("[s]\r\n[\x81]\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("trail bytes differing in letter case")
        << QByteArray("[\xB0\x41]\r\nk=v\r\n") << QByteArray("\xB0\x61") << QByteArray("k")
        << QByteArray();
    QTest::newRow("trail byte letters of the same case")
        << QByteArray("[\xB0\x41]\r\nk=v\r\n") << QByteArray("\xB0\x41") << QByteArray("k")
        << QByteArray("v");

    const QByteArray longValue = repeated("A", 10300);
    QTest::newRow("10300 bytes cut to 10239")
        << "[s]\r\nk=" + longValue + "\r\n"
        << QByteArray("s") << QByteArray("k") << longValue.left(10239);
    QTest::newRow("10239 bytes whole") << "[s]\r\nk=" + longValue.left(10239) << QByteArray("s")
                                       << QByteArray("k") << longValue.left(10239);
    QTest::newRow("quoted long value") << "[s]\r\nk=\"" + longValue + "\"" << QByteArray("s")
                                       << QByteArray("k") << longValue.left(10239);
    QTest::newRow("double-byte character not cut in half")
        << "[s]\r\nk=" + repeated("\xB0\xA1", 5200) << QByteArray("s") << QByteArray("k")
        << repeated("\xB0\xA1", 5119);
}

void IniDocumentTest::readValue()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    const IniDocument document(content);
    QCOMPARE(document.value(section, key), expected);
    QCOMPARE(document.content(), content);
}

void IniDocumentTest::writeValues_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArrayList>("changes"); // section, key, value, section, key, ...
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new document") << QByteArray() << QByteArrayList{"s", "k", "v"}
                                  << QByteArray("[s]\r\nk=v\r\n");
    QTest::newRow("empty value") << QByteArray() << QByteArrayList{"s", "k", ""}
                                 << QByteArray("[s]\r\nk=\r\n");
    QTest::newRow("two sections, no blank line between")
        << QByteArray() << QByteArrayList{"s", "a", "1", "t", "b", "2", "s", "c", "3"}
        << QByteArray("[s]\r\na=1\r\nc=3\r\n[t]\r\nb=2\r\n");
    QTest::newRow("replace in place, keeping the stored spelling")
        << QByteArray("; head\r\n[Sec]\r\n  Key \t= old \r\nz=1\r\n")
        << QByteArrayList{"sEC", "kEY", "new"}
        << QByteArray("; head\r\n[Sec]\r\n  Key \t=new\r\nz=1\r\n");
    QTest::newRow("replace a quoted value")
        << QByteArray("[s]\r\nk=\"x\"\r\n") << QByteArrayList{"s", "k", "5"}
        << QByteArray("[s]\r\nk=5\r\n");
    QTest::newRow("replace keeps the line end")
        << QByteArray("[s]\na=1\r\nk=2\rz=3\n") << QByteArrayList{"s", "k", "9"}
        << QByteArray("[s]\na=1\r\nk=9\rz=3\n");
    QTest::newRow("replace at the end without line break")
        << QByteArray("[s]\r\nk=1") << QByteArrayList{"s", "k", "5"} << QByteArray("[s]\r\nk=5");
    QTest::newRow("first of duplicate keys replaced")
        << QByteArray("[s]\r\nk=1\r\nk=2\r\n") << QByteArrayList{"s", "k", "5"}
        << QByteArray("[s]\r\nk=5\r\nk=2\r\n");
    QTest::newRow("new key below the last key, above blank and comment lines")
        << QByteArray("[s]\r\na=1\r\njunk\r\n\r\n; next\r\n[t]\r\nb=2\r\n")
        << QByteArrayList{"s", "k", "v"}
        << QByteArray("[s]\r\na=1\r\nk=v\r\njunk\r\n\r\n; next\r\n[t]\r\nb=2\r\n");
    QTest::newRow("new key in a section without keys")
        << QByteArray("[s]\r\n\r\n[t]\r\n") << QByteArrayList{"s", "k", "v"}
        << QByteArray("[s]\r\nk=v\r\n\r\n[t]\r\n");
    QTest::newRow("new key after a section line ending the file")
        << QByteArray("[s]") << QByteArrayList{"s", "k", "v"} << QByteArray("[s]\r\nk=v\r\n");
    QTest::newRow("new key after a key line ending the file")
        << QByteArray("[s]\r\na=1") << QByteArrayList{"s", "k", "v", "s", "a", "2"}
        << QByteArray("[s]\r\na=2\r\nk=v\r\n");
    QTest::newRow("new key keeps the caller's spelling")
        << QByteArray("[S]\r\n") << QByteArrayList{"s", "Key", "v"}
        << QByteArray("[S]\r\nKey=v\r\n");
    QTest::newRow("new key goes to the first of duplicate sections")
        << QByteArray("[s]\r\na=1\r\n[s]\r\nk=2\r\n") << QByteArrayList{"s", "k", "5"}
        << QByteArray("[s]\r\na=1\r\nk=5\r\n[s]\r\nk=2\r\n");
    QTest::newRow("comment that looks like the key")
        << QByteArray("[s]\r\n;k=1\r\n") << QByteArrayList{"s", "k", "5"}
        << QByteArray("[s]\r\nk=5\r\n;k=1\r\n");
    QTest::newRow("key before the first section is not the key")
        << QByteArray("k=1\r\n[s]\r\n") << QByteArrayList{"s", "k", "5"}
        << QByteArray("k=1\r\n[s]\r\nk=5\r\n");
    QTest::newRow("new section after a final line break")
        << QByteArray("[t]\r\nb=2\r\n") << QByteArrayList{"s", "k", "v"}
        << QByteArray("[t]\r\nb=2\r\n[s]\r\nk=v\r\n");
    QTest::newRow("new section after a file without final line break")
        << QByteArray("[t]\r\nb=2") << QByteArrayList{"s", "k", "v"}
        << QByteArray("[t]\r\nb=2\r\n[s]\r\nk=v\r\n");
    QTest::newRow("new section after CR-only lines")
        << QByteArray("[t]\rb=2\r") << QByteArrayList{"s", "k", "v"}
        << QByteArray("[t]\rb=2\r[s]\r\nk=v\r\n");
    QTest::newRow("new section after text without sections")
        << QByteArray("just text") << QByteArrayList{"s", "k", "v"}
        << QByteArray("just text\r\n[s]\r\nk=v\r\n");
    QTest::newRow("line breaks in a value become blanks")
        << QByteArray("[s]\r\nk=1\r\n") << QByteArrayList{"s", "k", "a\r\nb\rc\n", "s", "j", "\n"}
        << QByteArray("[s]\r\nk=a  b c \r\nj= \r\n");
    QTest::newRow("extra sections, comments and odd spacing")
        << QByteArray("; written by hand\r\n"
                      "[other]\r\n"
                      "x = 1\r\n"
                      "\r\n"
                      "  [ Port ]  \n"
                      "\tnumber\t=\t7\t\n"
                      "; baud follows\n"
                      "BAUD='4800'\n"
                      "\n"
                      "[Tail]\r\n"
                      "y=2")
        << QByteArrayList{"port", "number", "3", "port", "baud", "9600", "port", "parity",
                          "N",    "tail",   "y", "",     "data", "d01",  "01 02"}
        << QByteArray("; written by hand\r\n"
                      "[other]\r\n"
                      "x = 1\r\n"
                      "\r\n"
                      "  [ Port ]  \n"
                      "\tnumber\t=3\n"
                      "; baud follows\n"
                      "BAUD=9600\n"
                      "parity=N\r\n"
                      "\n"
                      "[Tail]\r\n"
                      "y=\r\n"
                      "[data]\r\n"
                      "d01=01 02\r\n");
    QTest::newRow("GBK names")
        << QByteArray("[\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3]\r\n\xB6\xCB\xBF\xDA\xBA\xC5=1\r\n")
        << QByteArrayList{"\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3", "\xB6\xCB\xBF\xDA\xBA\xC5", "3",
                          "\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3", "\xB2\xA8\xCC\xD8\xC2\xCA", "9600"}
        << QByteArray("[\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3]\r\n\xB6\xCB\xBF\xDA\xBA\xC5=3\r\n"
                      "\xB2\xA8\xCC\xD8\xC2\xCA=9600\r\n");
}

void IniDocumentTest::writeValues()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArrayList, changes);
    QFETCH(QByteArray, after);

    IniDocument document(before);
    for (qsizetype i = 0; i + 2 < changes.size(); i += 3) {
        document.setValue(changes[i], changes[i + 1], changes[i + 2]);
        const QByteArray written = changes[i + 2];
        const QByteArray expected = QByteArray(written).replace('\r', ' ').replace('\n', ' ');
        QCOMPARE(document.value(changes[i], changes[i + 1]), expected.trimmed());
    }
    QCOMPARE(document.content(), after);
}

// Many changes kept beside the source must give what one change at a time on freshly read
// bytes gives, and the document must read its own changes as a fresh reading would.
void IniDocumentTest::changesMatchStepByStep()
{
    const QByteArray start = "before\r\n[A]\r\na=1\n  B = 2 \r\n; c\r\n\r\n[b]\rx=\"q\"\r"
                             "[A]\r\nz=9\r\n[C]";
    const QByteArrayList sections = {"A", "a", "b", "B", "C", "new", "NEW", "other"};
    const QByteArrayList keys = {"a", "b", "B", "x", "z", "k", "K", "m"};
    const QByteArrayList values = {
        "", "1", " spaced ", "\"quoted\"", "two\r\nlines", "'x'", "\xB0\xA1\xB0\xA1", "=", "v"};

    QRandomGenerator random(20240917);
    IniDocument batch(start);
    QByteArray stepByStep = start;
    for (int change = 0; change < 300; ++change) {
        const QByteArray& section = sections[random.bounded(int(sections.size()))];
        const QByteArray& key = keys[random.bounded(int(keys.size()))];
        const QByteArray& value = values[random.bounded(int(values.size()))];
        batch.setValue(section, key, value);
        IniDocument single(stepByStep);
        single.setValue(section, key, value);
        stepByStep = single.content();

        if (change % 10 != 0)
            continue;
        QCOMPARE(batch.content(), stepByStep);
        const IniDocument fresh(stepByStep);
        for (const QByteArray& readSection : sections) {
            for (const QByteArray& readKey : keys)
                QCOMPARE(batch.value(readSection, readKey), fresh.value(readSection, readKey));
        }
    }
    QCOMPARE(batch.content(), stepByStep);
}

void IniDocumentTest::copiesAreIndependent()
{
    IniDocument original("[s]\r\nk=1\r\n");
    QCOMPARE(original.value("s", "k"), QByteArray("1"));
    IniDocument copy = original;
    copy.setValue("s", "k", "2");
    copy.setValue("t", "j", "3");
    original.setValue("s", "k", "4");

    QCOMPARE(original.content(), QByteArray("[s]\r\nk=4\r\n"));
    QCOMPARE(copy.content(), QByteArray("[s]\r\nk=2\r\n[t]\r\nj=3\r\n"));
    QCOMPARE(original.value("t", "j"), QByteArray());
}

void IniDocumentTest::readingLooksBeforeOpening_data()
{
    using Outcome = IniFileRead::Outcome;
    QTest::addColumn<QString>("name");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reason"); // part of the message

    QTest::newRow("missing file") << QStringLiteral("missing.tvk") << Outcome::Missing << QString();
    QTest::newRow("missing folder")
        << QStringLiteral("nowhere/missing.tvk") << Outcome::Missing << QString();
    QTest::newRow("a file where a folder should be")
        << QStringLiteral("plain/inside.tvk") << Outcome::Missing << QString();
    QTest::newRow("link to nothing")
        << QStringLiteral("dangling.tvk") << Outcome::Missing << QString();
    QTest::newRow("empty file") << QStringLiteral("empty.tvk") << Outcome::Read << QString();
    QTest::newRow("file at the size limit")
        << QStringLiteral("limit.tvk") << Outcome::Read << QString();
    QTest::newRow("folder") << QStringLiteral("folder.tvk") << Outcome::NotAFile
                            << QStringLiteral("不是普通文件，而是一个文件夹");
    QTest::newRow("FIFO") << QStringLiteral("fifo.tvk") << Outcome::NotAFile
                          << QStringLiteral("不是普通文件，而是一个管道（FIFO）");
    QTest::newRow("socket") << QStringLiteral("socket.tvk") << Outcome::NotAFile
                            << QStringLiteral("不是普通文件，而是一个套接字");
    QTest::newRow("link to /dev/zero")
        << QStringLiteral("zero.tvk") << Outcome::NotAFile
        << QStringLiteral("一个字符设备（经由指向 /dev/zero 的链接）");
    QTest::newRow("file over the size limit")
        << QStringLiteral("big.tvk") << Outcome::TooLarge
        << QStringLiteral("文件过大（67108865 字节，上限为 67108864 字节）");
    QTest::newRow("read error") << QStringLiteral("memory.tvk") << Outcome::Unreadable
                                << QStringLiteral("输入/输出错误");
}

// Each file is looked at before it is opened: none of these may block or read without end.
void IniDocumentTest::readingLooksBeforeOpening()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, name);
    QFETCH(IniFileRead::Outcome, outcome);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const auto at = [&](const char* file) {
        return QFile::encodeName(dir.filePath(QString::fromUtf8(file)));
    };
    QVERIFY(putFile(dir.filePath(QStringLiteral("plain")), "x"));
    QVERIFY(putFile(dir.filePath(QStringLiteral("empty.tvk")), ""));
    QVERIFY(dir.mkdir(QStringLiteral("folder.tvk")));
    QCOMPARE(::mkfifo(at("fifo.tvk").constData(), 0644), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto closeSocket = qScopeGuard([listening] { ::close(listening); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = at("socket.tvk");
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::symlink("/dev/zero", at("zero.tvk").constData()), 0);
    QCOMPARE(::symlink("nowhere.tvk", at("dangling.tvk").constData()), 0);
    // Reading the process's own memory at address 0 fails with EIO: a real read error.
    QCOMPARE(::symlink("/proc/self/mem", at("memory.tvk").constData()), 0);
    // Sparse: the limits are tested without writing 64 MB.
    QVERIFY(putFile(dir.filePath(QStringLiteral("limit.tvk")), ""));
    QCOMPARE(::truncate(at("limit.tvk").constData(), fileaccess::maxFileSize), 0);
    QVERIFY(putFile(dir.filePath(QStringLiteral("big.tvk")), "[s]\r\nk=1\r\n"));
    QCOMPARE(::truncate(at("big.tvk").constData(), fileaccess::maxFileSize + 1), 0);

    const QString path = dir.filePath(name);
    const IniFileRead read = readConfigFile(path);
    QCOMPARE(read.outcome, outcome);
    if (outcome == IniFileRead::Outcome::Missing || outcome == IniFileRead::Outcome::Read) {
        QVERIFY(read.usable());
        QVERIFY(read.message.isEmpty());
        const qsizetype expectedSize =
            name == QStringLiteral("limit.tvk") ? fileaccess::maxFileSize : 0;
        QCOMPARE(read.document.content().size(), expectedSize);
    } else {
        QVERIFY(!read.usable());
        QVERIFY(read.document.content().isEmpty());
        QVERIFY2(read.message.startsWith(
                     QStringLiteral("无法读取配置文件 %1：").arg(QDir::toNativeSeparators(path))),
                 qPrintable(read.message));
        QVERIFY2(read.message.contains(reason), qPrintable(read.message));
    }
#else
    QSKIP("Needs FIFOs, sockets and /proc");
#endif
}

void IniDocumentTest::readWithoutPermission_data()
{
    QTest::addColumn<QString>("folderMode");
    QTest::addColumn<QString>("fileMode");
    QTest::newRow("file without read permission") << QStringLiteral("700") << QStringLiteral("200");
    QTest::newRow("folder without search permission")
        << QStringLiteral("600") << QStringLiteral("600");
}

// A file that is there but cannot be read is not a missing file. Permissions do not hold an
// administrator back, so the reading is done by an ordinary user: this process when it is
// one, otherwise a child that has become user 65534.
void IniDocumentTest::readWithoutPermission()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, folderMode);
    QFETCH(QString, fileMode);
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(parent.path()).mkdir(QStringLiteral("locked")));
    const QString path = folder + QStringLiteral("/配置.tvk");
    QVERIFY(putFile(path, "[s]\r\nk=1\r\n"));
    const bool administrator = ::geteuid() == 0;
    const uid_t reader = administrator ? 65534 : ::geteuid();
    const gid_t readerGroup = administrator ? 65534 : ::getegid();
    if (administrator) {
        QCOMPARE(::chown(QFile::encodeName(parent.path()).constData(), reader, readerGroup), 0);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), reader, readerGroup), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), reader, readerGroup), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode.toInt(nullptr, 8))), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode.toInt(nullptr, 8))),
             0);
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0700); });

    int answer[2];
    QCOMPARE(::pipe(answer), 0);
    const pid_t child = administrator ? ::fork() : 0;
    QVERIFY(child >= 0);
    if (child == 0) {
        if (administrator &&
            (::setgroups(0, nullptr) != 0 || ::setgid(readerGroup) != 0 || ::setuid(reader) != 0))
            _exit(3);
        const IniFileRead read = readConfigFile(path);
        const QByteArray report =
            QByteArray::number(int(read.outcome)) + '\n' + read.message.toUtf8();
        [[maybe_unused]] const ssize_t n =
            ::write(answer[1], report.constData(), size_t(report.size()));
        if (administrator)
            _exit(0);
    }
    ::close(answer[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(answer[0]);
    if (administrator) {
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "could not become user 65534");
    }
    const qsizetype lineEnd = report.indexOf('\n');
    QCOMPARE(report.left(lineEnd).toInt(), int(IniFileRead::Outcome::Unreadable));
    const QString message = QString::fromUtf8(report.mid(lineEnd + 1));
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("没有权限")), qPrintable(message));
#else
    QSKIP("Needs POSIX permissions");
#endif
}

void IniDocumentTest::writeFile_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("oldContent");
    QTest::newRow("missing file is created") << false << QByteArray();
    QTest::newRow("longer file is replaced whole")
        << true << QByteArray("[s]\r\nk=old\r\n" + repeated("; padding\r\n", 1000));
    QTest::newRow("empty file") << true << QByteArray();
}

void IniDocumentTest::writeFile()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, oldContent);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    if (fileExists) {
        QVERIFY(putFile(path, oldContent));
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }

    IniDocument document = readIniFile(path);
    QCOMPARE(document.content(), oldContent);
    document.setValue("s", "k", "new");
    QString reason = QStringLiteral("untouched");
    QVERIFY(writeIniFile(path, document, &reason));
    QCOMPARE(reason, QStringLiteral("untouched"));

    QCOMPARE(fileBytes(path), document.content());
    QCOMPARE(readIniFile(path).value("s", "k"), QByteArray("new"));
    // Nothing of the new file is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("配置.tvk")});
#ifdef Q_OS_UNIX
    // The replacement keeps the old file's permissions.
    if (fileExists) {
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                      QFile::ReadOther | QFile::WriteOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }
#endif
}

void IniDocumentTest::permissionBitsAreRespected_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("notReason");
    QTest::newRow("read-only") << 0444 << QStringLiteral("文件为只读") << QStringLiteral("000");
    QTest::newRow("owner may not write") << 0464 << QStringLiteral("文件为只读") << QString();
    QTest::newRow("no permission bits")
        << 0000 << QStringLiteral("文件的权限为 000（不允许任何人读写）") << QStringLiteral("只读");
}

// A file whose owner may not write it stays as it is, even for an administrator, and the
// reason says which bits are off.
void IniDocumentTest::permissionBitsAreRespected()
{
    QFETCH(int, mode);
    QFETCH(QString, reason);
    QFETCH(QString, notReason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.tvkcf"));
    const QByteArray old = "[s]\r\nk=old\r\n";
    QVERIFY(putFile(path, old));
    QVERIFY(QFile::setPermissions(
        path, QFileDevice::Permissions(((mode & 0700) << 6) | ((mode & 070) << 1) | (mode & 07))));
    const auto unlock =
        qScopeGuard([&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });

    IniDocument document(old);
    document.setValue("s", "k", "new");
    QString failure;
    QVERIFY(!writeIniFile(path, document, &failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    QVERIFY2(failure.contains(QDir::toNativeSeparators(path)), qPrintable(failure));
    if (!notReason.isEmpty())
        QVERIFY2(!failure.contains(notReason), qPrintable(failure));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("kept.tvkcf")});
}

void IniDocumentTest::failedSaveStepKeepsOldFile_data()
{
    using fileaccess::FaultStep;
    QTest::addColumn<FaultStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("afterBytes");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("reason");

    QTest::newRow("disk full at the first byte")
        << FaultStep::Write << ENOSPC << qint64(0) << true << QStringLiteral("写入失败（磁盘已满");
    QTest::newRow("disk full after 4 KB") << FaultStep::Write << ENOSPC << qint64(4096) << true
                                          << QStringLiteral("写入失败（磁盘已满");
    QTest::newRow("disk full, no file yet")
        << FaultStep::Write << ENOSPC << qint64(100) << false << QStringLiteral("磁盘已满");
    QTest::newRow("quota exceeded")
        << FaultStep::Write << int(EDQUOT) << qint64(100) << true << QStringLiteral("超出磁盘配额");
    QTest::newRow("device fails when flushed to disk")
        << FaultStep::Sync << EIO << qint64(0) << true
        << QStringLiteral("写入磁盘失败（输入/输出错误");
    QTest::newRow("space runs out when flushed to disk")
        << FaultStep::Sync << ENOSPC << qint64(0) << true
        << QStringLiteral("写入磁盘失败（磁盘已满");
    QTest::newRow("write lost when closed") << FaultStep::Close << EIO << qint64(0) << true
                                            << QStringLiteral("写入失败（输入/输出错误");
    QTest::newRow("old file cannot be replaced") << FaultStep::Rename << EBUSY << qint64(0) << true
                                                 << QStringLiteral("无法替换原文件（文件正被占用");
}

// A save that did not write every byte and reach the disk leaves the old file whole, and
// nothing of the new one beside it.
void IniDocumentTest::failedSaveStepKeepsOldFile()
{
    QFETCH(fileaccess::FaultStep, step);
    QFETCH(int, error);
    QFETCH(qint64, afterBytes);
    QFETCH(bool, fileExists);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    const QByteArray old = "[s]\r\nk=old\r\n";
    if (fileExists)
        QVERIFY(putFile(path, old));
    IniDocument document(repeated("[s]\r\nk=0102030405060708\r\n", 2000));

    fileaccess::injectSaveFault(step, error, afterBytes);
    const auto clearFault =
        qScopeGuard([] { fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0); });
    QString failure;
    QVERIFY(!writeIniFile(path, document, &failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // The old file is said to be untouched only where there was one.
    QVERIFY2(failure.endsWith((fileExists ? QStringLiteral("配置未保存，原文件未改动：")
                                          : QStringLiteral("），配置未保存：")) +
                              QDir::toNativeSeparators(path)),
             qPrintable(failure));
    const QStringList left =
        QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (fileExists) {
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(left, QStringList{QStringLiteral("配置.tvk")});
    } else {
        QCOMPARE(left, QStringList());
    }

    fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0);
    QVERIFY2(writeIniFile(path, document, &failure), qPrintable(failure));
    QCOMPARE(fileBytes(path), document.content());
}

void IniDocumentTest::specialFilesAreNotReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << QStringLiteral("fifo")
                          << QStringLiteral("该路径不是普通文件（是一个管道（FIFO））");
    QTest::newRow("link to /dev/null")
        << QStringLiteral("null") << QStringLiteral("是一个字符设备（经由指向 /dev/null 的链接）");
}

void IniDocumentTest::specialFilesAreNotReplaced()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    const QByteArray name = QFile::encodeName(path);
    if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    else
        QCOMPARE(::symlink("/dev/null", name.constData()), 0);
    QString failure;
    QVERIFY(!writeIniFile(path, IniDocument("[s]\r\nk=1\r\n"), &failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    struct stat after;
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QVERIFY(kind == QStringLiteral("fifo") ? S_ISFIFO(after.st_mode) : S_ISLNK(after.st_mode));
#else
    QSKIP("Needs FIFOs and links");
#endif
}

void IniDocumentTest::savingThroughALinkReplacesItsFile()
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("real.tvkcf"));
    const QString link = folder.filePath(QStringLiteral("配置.tvk"));
    QVERIFY(putFile(target, "[s]\r\nk=old\r\n"));
    QVERIFY(QFile::link(target, link));
    QString failure;
    QVERIFY2(writeIniFile(link, IniDocument("[s]\r\nk=new\r\n"), &failure), qPrintable(failure));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileBytes(target), QByteArray("[s]\r\nk=new\r\n"));
}

void IniDocumentTest::unusableFolderIsReported()
{
    QTemporaryDir folder;
    const QString notAFolder = folder.filePath(QStringLiteral("plain-file"));
    QVERIFY(putFile(notAFolder, "x"));

    QString reason;
    QVERIFY(
        !writeIniFile(notAFolder + QStringLiteral("/config.tvk"), IniDocument("[s]\r\n"), &reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(notAFolder)), qPrintable(reason));
    QCOMPARE(fileBytes(notAFolder), QByteArray("x"));

    reason.clear();
    QVERIFY(!writeIniFile(folder.path(), IniDocument("[s]\r\n"), &reason));
    QVERIFY(!reason.isEmpty());
}

void IniDocumentTest::folderWithoutWritePermission()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(parent.path()).mkdir(QStringLiteral("locked")));
    const QString path = folder + QStringLiteral("/config.tvk");
    QVERIFY(putFile(path, "old"));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("This user may write into folders without write permission (administrator)");
    }

    QString reason;
    QVERIFY(!writeIniFile(path, IniDocument("[s]\r\nk=new\r\n"), &reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(folder)), qPrintable(reason));
    QCOMPARE(fileBytes(path), QByteArray("old"));
}

void IniDocumentTest::interruptedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("killed");
    QTest::addColumn<int>("documentSize");
    QTest::newRow("disk full while writing") << false << (1 << 20);
    // Small enough to be held in a write buffer until the end, where a failure is easy to miss.
    QTest::newRow("disk full while writing a small file") << false << 6000;
    QTest::newRow("program killed while writing") << true << (1 << 20);
}

#ifdef Q_OS_UNIX
namespace {
void killSelf(int)
{
    raise(SIGKILL);
}
} // namespace
#endif

// A child process saves a document with a file size limit below its size: the write stops
// part-way, like a full disk, or the child is killed right there.
void IniDocumentTest::interruptedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, killed);
    QFETCH(int, documentSize);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    const QByteArray old = "[s]\r\nk=old\r\n";
    QVERIFY(putFile(path, old));
    IniDocument document = largeDocument();
    if (documentSize < document.content().size())
        document = IniDocument(document.content().left(documentSize));
    const rlim_t sizeLimit = rlim_t(documentSize / 16);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        signal(SIGXFSZ, killed ? killSelf : SIG_IGN);
        const rlimit limit{sizeLimit, sizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString reason;
        const bool written = writeIniFile(path, document, &reason);
        _exit(written ? 1 : reason.isEmpty() ? 2 : 0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    if (killed) {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGKILL);
    } else {
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // failed, with a reason
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("配置.tvk")});
    }
    QCOMPARE(fileBytes(path), old);

    // The same save without the limit goes through.
    QString reason;
    QVERIFY2(writeIniFile(path, document, &reason), qPrintable(reason));
    QCOMPARE(fileBytes(path), document.content());
#else
    QSKIP("Needs fork and file size limits");
#endif
}

QTEST_GUILESS_MAIN(IniDocumentTest)
#include "tst_inidocument.moc"
