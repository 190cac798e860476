/*
 * Checks an INI document that finds and rewrites section and key values directly in its bytes, and
 * a GBK text codec that maps strings to bytes and back. Most checks come in pairs: a *_data slot
 * fills rows, and the slot of the same name fetches each row with QFETCH. Reading must leave
 * content() byte for byte as given. Writing applies section, key, value triples in order and
 * compares the final bytes, and a seeded random run compares one long-lived document with a fresh
 * reading after its changes. The last checks build documents from whole UTF-8 and UTF-16 files
 * with fromFileBytes and expect bytes that would not round-trip to be refused.
 */
#include "common/GbkText.h"
#include "config/IniDocument.h"

#include <QRandomGenerator>
#include <QtTest>

// FileEncoding serves as a QTest column type and is read with QFETCH, and both need it registered
// as a Qt meta-type.
Q_DECLARE_METATYPE(FileEncoding)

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

    void utf8Text_data();
    void utf8Text();
    void fileBytesInEachEncoding_data();
    void fileBytesInEachEncoding();
    void bytesThatAreNotTheirEncoding_data();
    void bytesThatAreNotTheirEncoding();
};

void IniDocumentTest::gbkText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Each row is both the input to encode and the expected output of decode, so every row must
    // map one-to-one. Plain ASCII, backslash and tilde included, passes through unchanged.
    QTest::newRow("ascii") << QStringLiteral("01 0A ff\\~") << QByteArray("01 0A ff\\~");
    // An empty string and an empty byte array map to each other in both directions.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("file name") << QStringLiteral("配置") << QByteArray("\xC5\xE4\xD6\xC3");
    QTest::newRow("section name") << QStringLiteral("串口配置")
                                  << QByteArray("\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3");
    QTest::newRow("key with digits") << QStringLiteral("数据07")
                                     << QByteArray("\xCA\xFD\xBE\xDD"
                                                   "07");
    QTest::newRow("full-width digits") << QStringLiteral("１７") << QByteArray("\xA3\xB1\xA3\xB7");
    // This character encodes to a single byte above 0x7F, so encode cannot assume that every
    // non-ASCII character takes two bytes.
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

// These rows fix the reading rules. Lines end at CR, LF or CR LF. Blanks (space, tab, vertical
// tab) are dropped around names and values and inside brackets. The first '=' splits a name from
// its value. An empty value reads the same as a missing key.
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
    // Worked through: the line splits at '=' into " \t\vk \t" and " \v 01 02 \t", which trim to
    // "k" and "01 02". The blank inside the value stays.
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
    // After trimming, one matching pair of outer quotes is removed, and the blanks inside them are
    // kept, so the value reads as " a ".
    QTest::newRow("double quotes") << QByteArray("[s]\r\nk= \" a \" \r\n") << QByteArray("s")
                                   << QByteArray("k") << QByteArray(" a ");
    QTest::newRow("single quotes")
        << QByteArray("[s]\r\nk='5'\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("5");
    // Only the outermost pair is removed, so ""x"" loses one quote at each end.
    QTest::newRow("only one pair of quotes")
        << QByteArray("[s]\r\nk=\"\"x\"\"\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("\"x\"");
    // Quotes that do not match, and a lone quote, are returned as they stand.
    QTest::newRow("quotes that do not match") << QByteArray("[s]\r\nk=\"x'\r\n") << QByteArray("s")
                                              << QByteArray("k") << QByteArray("\"x'");
    QTest::newRow("a lone quote") << QByteArray("[s]\r\nk=\"\r\n") << QByteArray("s")
                                  << QByteArray("k") << QByteArray("\"");
    // A line whose first non-blank character is ';' is a comment, even when it looks like the key.
    QTest::newRow("comment line") << QByteArray("[s]\r\n;k=1\r\n  ;k=2\r\nk=3\r\n")
                                  << QByteArray("s") << QByteArray("k") << QByteArray("3");
    QTest::newRow("only a comment")
        << QByteArray("[s]\r\n;k=1\r\n") << QByteArray("s") << QByteArray("k") << QByteArray();
    // Names match regardless of ASCII letter case, and the first match wins, both for two keys and
    // for two sections.
    QTest::newRow("first of duplicate keys")
        << QByteArray("[s]\r\nk=1\r\nK=2\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("1");
    QTest::newRow("first of duplicate sections")
        << QByteArray("[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("1");
    // Only the first section with a matching name is searched, so a key in a later duplicate
    // section is not found.
    QTest::newRow("key only in a later duplicate section")
        << QByteArray("[s]\r\nj=1\r\n[s]\r\nk=2\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray();
    QTest::newRow("letter case of names")
        << QByteArray("[SeCtIoN]\r\nKeY=v\r\n") << QByteArray("section") << QByteArray("kEy")
        << QByteArray("v");
    // Lines before the first header belong to no section. That includes key lines and text that
    // contains brackets.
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
    // A line that starts with '[' but has no ']' is not a header, so the k=v below it still
    // belongs to [s].
    QTest::newRow("bracket line without closing bracket")
        << QByteArray("[s]\r\n[t\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("LF line ends") << QByteArray("[a]\nk=1\n[s]\nj=2\nk=v\n") << QByteArray("s")
                                  << QByteArray("k") << QByteArray("v");
    QTest::newRow("CR line ends") << QByteArray("[a]\rk=1\r[s]\rj=2\rk=v\r") << QByteArray("s")
                                  << QByteArray("k") << QByteArray("v");
    // "\r\r\n" is a CR line end followed by a CR LF line end, which leaves an empty line between
    // j=2 and k=v.
    QTest::newRow("mixed line ends") << QByteArray("[a]\r\nk=1\r[s]\nj=2\r\r\nk=v")
                                     << QByteArray("s") << QByteArray("k") << QByteArray("v");

    // Trail bytes of double-byte characters can equal "]" or ASCII letters.
    QTest::newRow("GBK names") << QByteArray("[\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3]\r\n"
                                             "\xB6\xCB\xBF\xDA\xBA\xC5=3\r\n")
                               << QByteArray("\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3")
                               << QByteArray("\xB6\xCB\xBF\xDA\xBA\xC5") << QByteArray("3");
    // The byte before "]" is taken with that "]" as one double-byte character. The line then has
    // no closing bracket, so k=v stays under [s].
    QTest::newRow("trail byte like a closing bracket")
        << QByteArray("[s]\r\n[\x81]\r\nk=v\r\n") << QByteArray("s") << QByteArray("k")
        << QByteArray("v");
    // The second byte of a double-byte character is compared exactly, even where it equals an
    // ASCII letter. Only single-byte letters are folded, as the next row shows.
    QTest::newRow("trail bytes differing in letter case")
        << QByteArray("[\xB0\x41]\r\nk=v\r\n") << QByteArray("\xB0\x61") << QByteArray("k")
        << QByteArray();
    QTest::newRow("trail byte letters of the same case")
        << QByteArray("[\xB0\x41]\r\nk=v\r\n") << QByteArray("\xB0\x41") << QByteArray("k")
        << QByteArray("v");

    // Values are cut to at most 10239 bytes. A value of exactly 10239 bytes at the end of the
    // document, with no line break, comes back whole.
    const QByteArray longValue = QByteArray("A").repeated(10300);
    QTest::newRow("10300 bytes cut to 10239")
        << "[s]\r\nk=" + longValue + "\r\n"
        << QByteArray("s") << QByteArray("k") << longValue.left(10239);
    QTest::newRow("10239 bytes whole") << "[s]\r\nk=" + longValue.left(10239) << QByteArray("s")
                                       << QByteArray("k") << longValue.left(10239);
    // Quotes are taken off before the cut. Cutting first would leave an unmatched opening quote in
    // the result, but the expected value has none.
    QTest::newRow("quoted long value") << "[s]\r\nk=\"" + longValue + "\"" << QByteArray("s")
                                       << QByteArray("k") << longValue.left(10239);
    // 5200 pairs are 10400 bytes. A cut at 10239 would leave half a character, so the value ends
    // after 5119 pairs, which is 10238 bytes.
    QTest::newRow("double-byte character not cut in half")
        << "[s]\r\nk=" + QByteArray("\xB0\xA1").repeated(5200) << QByteArray("s") << QByteArray("k")
        << QByteArray("\xB0\xA1").repeated(5119);
}

void IniDocumentTest::readValue()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    const IniDocument document(content);
    QCOMPARE(document.value(section, key), expected);
    // Reading must not change the bytes the document was built from.
    QCOMPARE(document.content(), content);
}

// These rows fix the writing rules. A new section goes at the end. A new key goes below the last
// key line of the first matching section, or right below its header if it has none. A replaced
// value is written right after '=', and the text before '=' and the line end stay as stored.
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
    // Worked through: "  Key \t= old " keeps "  Key \t=" and loses the old value and its blanks,
    // giving "  Key \t=new". The header keeps its stored spelling "Sec".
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
    // k=v goes right after a=1, so the non-key line "junk", the blank line and the comment stay
    // below it, above [t].
    QTest::newRow("new key below the last key, above blank and comment lines")
        << QByteArray("[s]\r\na=1\r\njunk\r\n\r\n; next\r\n[t]\r\nb=2\r\n")
        << QByteArrayList{"s", "k", "v"}
        << QByteArray("[s]\r\na=1\r\nk=v\r\njunk\r\n\r\n; next\r\n[t]\r\nb=2\r\n");
    QTest::newRow("new key in a section without keys")
        << QByteArray("[s]\r\n\r\n[t]\r\n") << QByteArrayList{"s", "k", "v"}
        << QByteArray("[s]\r\nk=v\r\n\r\n[t]\r\n");
    // When the document ends without a line break, one is added before the new line is written.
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
    // The comment is not a key line, so the new key goes right under the header, above the
    // comment.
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
    // Added lines end as the document's first line does.
    QTest::newRow("new section after CR-only lines")
        << QByteArray("[t]\rb=2\r") << QByteArrayList{"s", "k", "v"}
        << QByteArray("[t]\rb=2\r[s]\rk=v\r");
    QTest::newRow("new key and section in an LF-only file")
        << QByteArray("[t]\nb=2") << QByteArrayList{"t", "c", "3", "s", "k", "v"}
        << QByteArray("[t]\nb=2\nc=3\n[s]\nk=v\n");
    // The first line of this file ends in LF, so the added c=3 line ends in LF, even though the
    // lines around it end in CR LF.
    QTest::newRow("the first line break counts")
        << QByteArray("; note\n[t]\r\nb=2\r\n") << QByteArrayList{"t", "c", "3"}
        << QByteArray("; note\n[t]\r\nb=2\r\nc=3\n");
    // With no line break anywhere in the document, added lines end in CR LF.
    QTest::newRow("new section after text without sections")
        << QByteArray("just text") << QByteArrayList{"s", "k", "v"}
        << QByteArray("just text\r\n[s]\r\nk=v\r\n");
    // Each CR and each LF becomes one blank, so "a\r\nb\rc\n" is written as "a  b c " and a lone
    // "\n" as one blank.
    QTest::newRow("line breaks in a value become blanks")
        << QByteArray("[s]\r\nk=1\r\n") << QByteArrayList{"s", "k", "a\r\nb\rc\n", "s", "j", "\n"}
        << QByteArray("[s]\r\nk=a  b c \r\nj= \r\n");
    // " [ Port ] " matches "port". parity=N lands after BAUD=9600, the last key of [Port], and
    // ends in CR LF like the first line, even though its neighbours end in LF.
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
    // GBK names follow the same rules for replacing a key and adding one below it.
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
    // Changes are read as triples, and i + 2 < size skips an incomplete last triple. Each value
    // must read back with line breaks as blanks and outer blanks trimmed, so "a\r\nb\rc\n" reads
    // as "a  b c".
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

    // A fixed seed makes the same 300 changes happen on every run, so a failure can be repeated.
    QRandomGenerator random(20240917);
    IniDocument batch(start);
    QByteArray stepByStep = start;
    // batch keeps one document through all changes, while single is rebuilt from the latest bytes
    // for each change. Any state batch carries between calls must therefore stay in step with its
    // bytes.
    for (int change = 0; change < 300; ++change) {
        const QByteArray& section = sections[random.bounded(int(sections.size()))];
        const QByteArray& key = keys[random.bounded(int(keys.size()))];
        const QByteArray& value = values[random.bounded(int(values.size()))];
        batch.setValue(section, key, value);
        IniDocument single(stepByStep);
        single.setValue(section, key, value);
        stepByStep = single.content();

        // At every tenth change (0, 10, ..., 290), the bytes and all 8 x 8 = 64 lookups are
        // compared with a fresh reading. The check after the loop covers the changes after 290.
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
    // Changes to either side, a new section included, must show only on that side, and a section
    // added to the copy must not appear in the original.
    IniDocument copy = original;
    copy.setValue("s", "k", "2");
    copy.setValue("t", "j", "3");
    original.setValue("s", "k", "4");

    QCOMPARE(original.content(), QByteArray("[s]\r\nk=4\r\n"));
    QCOMPARE(copy.content(), QByteArray("[s]\r\nk=2\r\n[t]\r\nj=3\r\n"));
    QCOMPARE(original.value("t", "j"), QByteArray());
}

// These rows are read as UTF-8, where a character may take three bytes, so bytes must not be
// paired the way GBK pairs them.
void IniDocumentTest::utf8Text_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    // 中 is E4 B8 AD: walked as GBK, "AD ]" would be one character and the section line lost.
    QTest::newRow("last byte of a character before the closing bracket")
        << QByteArray("[\xE4\xB8\xAD]\r\nk=v\r\n") << QByteArray("\xE4\xB8\xAD") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("section names of a configuration file")
        << QByteArray("[\xE4\xB8\xB2\xE5\x8F\xA3\xE9\x85\x8D\xE7\xBD\xAE]\n"
                      "\xE7\xAB\xAF\xE5\x8F\xA3\xE5\x8F\xB7=3\n")
        << QByteArray("\xE4\xB8\xB2\xE5\x8F\xA3\xE9\x85\x8D\xE7\xBD\xAE") // 串口配置
        << QByteArray("\xE7\xAB\xAF\xE5\x8F\xA3\xE5\x8F\xB7")             // 端口号
        << QByteArray("3");
    // ASCII letters between multi-byte characters are still folded, so "T" matches "t", while
    // multi-byte characters must match byte for byte.
    QTest::newRow("letter case of ASCII names")
        << QByteArray("[\xC3\xA9T\xC3\xA9]\r\nKey=v\r\n") << QByteArray("\xC3\xA9t\xC3\xA9")
        << QByteArray("kEY") << QByteArray("v");
    QTest::newRow("letters outside ASCII keep their case")
        << QByteArray("[\xC3\x89]\r\nk=v\r\n") << QByteArray("\xC3\xA9") << QByteArray("k")
        << QByteArray();
    // 1 + 3 x 3412 bytes fit in 10239; GBK pairs would cut after 10239 bytes, inside one.
    const QByteArray longValue = "a" + QByteArray("\xE4\xB8\xAD").repeated(3500);
    // 1 + 3 x 3412 = 10237 bytes, and one more character would reach 10240, past the 10239 limit.
    QTest::newRow("three-byte character not cut")
        << "[s]\r\nk=" + longValue << QByteArray("s") << QByteArray("k")
        << longValue.left(1 + 3 * 3412);
}

// In these rows a value is found exactly when its section exists, so hasSection is held to the
// same outcome. The row whose name differs only in non-ASCII case finds neither.
void IniDocumentTest::utf8Text()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    IniDocument document(content, FileEncoding::Utf8);
    QCOMPARE(document.value(section, key), expected);
    QCOMPARE(document.hasSection(section), !expected.isEmpty());
    // A three-byte UTF-8 value must read back both from this document and from a fresh UTF-8
    // reading of its bytes. Where the section was not found, setValue adds one.
    document.setValue(section, key, "\xE2\x82\xAC");
    QCOMPARE(document.value(section, key), QByteArray("\xE2\x82\xAC"));
    QCOMPARE(IniDocument(document.content(), FileEncoding::Utf8).value(section, key),
             QByteArray("\xE2\x82\xAC"));
}

// The before bytes must come back unchanged, and after is what setting k in [s] to one character
// gives in that encoding.
void IniDocumentTest::fileBytesInEachEncoding_data()
{
    QTest::addColumn<FileEncoding>("encoding");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after"); // once 中 is set as the value of k in [s]

    QTest::newRow("GBK") << FileEncoding::Gbk << QByteArray("[s]\r\nk=1\r\n")
                         << QByteArray("[s]\r\nk=\xD6\xD0\r\n");
    QTest::newRow("UTF-8") << FileEncoding::Utf8 << QByteArray("[s]\nk=1\n")
                           << QByteArray("[s]\nk=\xE4\xB8\xAD\n");
    QTest::newRow("UTF-8 with its mark")
        << FileEncoding::Utf8WithBom << QByteArray("\xEF\xBB\xBF[s]\r\nk=1\r\n")
        << QByteArray("\xEF\xBB\xBF[s]\r\nk=\xE4\xB8\xAD\r\n");
    // The length is given because the data holds NULs, at which the text would otherwise end.
    // "\0001" is a NUL followed by '1', since an octal escape takes at most three digits.
    QTest::newRow("UTF-16 LE") << FileEncoding::Utf16Le
                               << QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0001\0\r\0\n\0", 22)
                               << QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\x2D\x4E\r\0\n\0", 22);
    // The character on the first line takes a surrogate pair and must pass through reading and
    // writing unchanged.
    QTest::newRow("UTF-16 BE, a character beyond the BMP elsewhere")
        << FileEncoding::Utf16Be
        << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\0\n\0[\0s\0]\0\n\0k\0=\0001", 22)
        << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\0\n\0[\0s\0]\0\n\0k\0=\x4E\x2D", 22);
}

// A file's bytes come back unchanged, and a changed value is written in the file's encoding.
void IniDocumentTest::fileBytesInEachEncoding()
{
    QFETCH(FileEncoding, encoding);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    std::optional<IniDocument> document = IniDocument::fromFileBytes(before, encoding);
    QVERIFY(document);
    QCOMPARE(document->encoding(), encoding);
    QCOMPARE(document->fileBytes(), before);
    // value() gives the single byte "1" even for UTF-16 files. Lookups therefore work on a
    // converted form of the text, and fileBytes() converts back to the file's encoding.
    QCOMPARE(document->value("s", "k"), QByteArray("1"));
    // encodeText and decodeText move a QString into and out of that form, and the round trip must
    // give the same character back.
    document->setValue("s", "k", document->encodeText(QStringLiteral("中")));
    QCOMPARE(document->fileBytes(), after);
    QCOMPARE(document->decodeText(document->value("s", "k")), QStringLiteral("中"));
}

void IniDocumentTest::bytesThatAreNotTheirEncoding_data()
{
    QTest::addColumn<FileEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    // The rows cover bytes that do not decode, a byte order mark the encoding needs but lacks, an
    // odd byte count for UTF-16, and a surrogate with no partner.
    QTest::newRow("UTF-8 that does not decode")
        << FileEncoding::Utf8 << QByteArray("[s]\nk=\xD6\xD0\n");
    QTest::newRow("UTF-8 mark missing") << FileEncoding::Utf8WithBom << QByteArray("[s]\n");
    QTest::newRow("UTF-16 LE mark missing") << FileEncoding::Utf16Le << QByteArray("[\0s\0]\0", 6);
    QTest::newRow("UTF-16 LE, an odd byte at the end")
        << FileEncoding::Utf16Le << QByteArray("\xFF\xFE[\0s\0]\0\n", 9);
    QTest::newRow("UTF-16 BE, a lone surrogate")
        << FileEncoding::Utf16Be << QByteArray("\xFE\xFF\0[\xD8\x3D\0]", 8);
}

// Bytes that would not be written back as they were are not taken as the encoding's text.
void IniDocumentTest::bytesThatAreNotTheirEncoding()
{
    QFETCH(FileEncoding, encoding);
    QFETCH(QByteArray, bytes);
    QVERIFY(!IniDocument::fromFileBytes(bytes, encoding));
}

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(IniDocumentTest)
#include "tst_inidocument.moc"
