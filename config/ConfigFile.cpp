/*
 * Reads a configuration file into an IniDocument, judges what it is and picks its text encoding
 * from the bytes; it also writes a document back through the file-access layer. readConfigFile
 * maps each read failure to an outcome with a message. decodedFile tries UTF-16 by mark, then GBK,
 * then UTF-8, and keeps the first reading that finds a configuration section. A file with no
 * section still counts as configuration when its text is blank.
 */
#include "config/ConfigFile.h"

#include "config/ConfigKeys.h"
#include "config/FileAccess.h"

#include <QDir>

namespace {

using Outcome = ConfigFileRead::Outcome;

bool holdsAConfigSection(const IniDocument& document)
{
    for (const QString& section : configSections()) {
        if (document.hasSection(document.encodeText(section)))
            return true;
    }
    return false;
}

// Nothing but blanks and line breaks: what an empty file, or one an editor saved empty,
// holds.
bool isBlankText(const QByteArray& text)
{
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\v' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

QString unreadableMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("无法读取配置文件 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

ConfigFileRead found(Outcome outcome, IniDocument document, const QString& message = {})
{
    ConfigFileRead result;
    result.outcome = outcome;
    result.document = std::move(document);
    result.message = message;
    return result;
}

// The rule of the header, on the file's bytes.
ConfigFileRead decodedFile(const QString& path, const QByteArray& bytes)
{
    const QString notConfiguration =
        QStringLiteral("不是配置文件：%1").arg(QDir::toNativeSeparators(path));
    // An empty file gives Read; text without any section gives NotConfiguration, still carrying
    // the decoded document.
    const auto judged = [&](IniDocument document, bool holdsASection) {
        const bool configuration = holdsASection || isBlankText(document.content());
        return configuration
                   ? found(Outcome::Read, std::move(document))
                   : found(Outcome::NotConfiguration, std::move(document), notConfiguration);
    };

    // Only a byte order mark selects UTF-16, and a marked file that fails to decode is Unreadable
    // rather than tried as another encoding.
    for (const FileEncoding marked : {FileEncoding::Utf16Le, FileEncoding::Utf16Be}) {
        if (!bytes.startsWith(byteOrderMark(marked)))
            continue;
        if (std::optional<IniDocument> document = IniDocument::fromFileBytes(bytes, marked)) {
            const bool holdsASection = holdsAConfigSection(*document);
            return judged(std::move(*document), holdsASection);
        }
        return found(Outcome::Unreadable, IniDocument(),
                     unreadableMessage(path, QStringLiteral("%1文本不完整（字节数为奇数，或有不成对"
                                                            "的代理项），无法原样写回")
                                                 .arg(encodingName(marked))));
    }

    IniDocument asGbk(bytes);
    // GBK is tried before UTF-8, so a file in which GBK finds a section is read as GBK.
    if (holdsAConfigSection(asGbk))
        return found(Outcome::Read, std::move(asGbk));
    const FileEncoding utf8 = bytes.startsWith(byteOrderMark(FileEncoding::Utf8WithBom))
                                  ? FileEncoding::Utf8WithBom
                                  : FileEncoding::Utf8;
    if (std::optional<IniDocument> asUtf8 = IniDocument::fromFileBytes(bytes, utf8)) {
        // A UTF-8 file with its mark is kept as UTF-8 even when it is no configuration file,
        // should a table be saved into it.
        const bool holdsASection = holdsAConfigSection(*asUtf8);
        // An unmarked UTF-8 reading is kept only when it finds a section that GBK did not.
        if (holdsASection || utf8 == FileEncoding::Utf8WithBom)
            return judged(std::move(*asUtf8), holdsASection);
    }
    // Reached when no reading found a section and no UTF-8 mark was seen: Read when blank,
    // NotConfiguration otherwise.
    return judged(std::move(asGbk), false);
}

} // namespace

ConfigFileRead readConfigFile(const QString& path)
{
    fileaccess::ReadResult file = fileaccess::readWholeFile(path);
    switch (file.outcome) {
    case fileaccess::ReadResult::Outcome::Read:
        return decodedFile(path, file.bytes);
    case fileaccess::ReadResult::Outcome::Missing:
        // A missing file gives a default-constructed result.
        return {};
    case fileaccess::ReadResult::Outcome::NotAFile:
        return found(Outcome::NotAFile, IniDocument(), unreadableMessage(path, file.reason));
    case fileaccess::ReadResult::Outcome::TooLarge:
        return found(Outcome::TooLarge, IniDocument(), unreadableMessage(path, file.reason));
    case fileaccess::ReadResult::Outcome::Unreadable:
        break;
    }
    return found(Outcome::Unreadable, IniDocument(), unreadableMessage(path, file.reason));
}

IniDocument readIniFile(const QString& path)
{
    // Only the document is kept, so an unreadable file and one that is no configuration cannot be
    // told apart here.
    return readConfigFile(path).document;
}

bool writeIniFile(const QString& path, const IniDocument& document, QString* reason)
{
    const fileaccess::WriteResult result = fileaccess::replaceFile(path, document.fileBytes());
    // The reason is set only on failure, and only when a place for it was given.
    if (!result.written && reason)
        *reason = result.reason;
    return result.written;
}

QString encodingName(FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Gbk:
        return QStringLiteral("GBK");
    case FileEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case FileEncoding::Utf8WithBom:
        return QStringLiteral("UTF-8（带 BOM）");
    case FileEncoding::Utf16Le:
        return QStringLiteral("UTF-16 LE（带 BOM）");
    case FileEncoding::Utf16Be:
        return QStringLiteral("UTF-16 BE（带 BOM）");
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return {};
}
