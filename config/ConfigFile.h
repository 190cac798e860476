#pragma once

#include "config/IniDocument.h"

#include <QString>

// Whole configuration files: the encoding their text is in, whether they are configuration
// files at all, and their bytes replaced safely (see fileaccess::replaceFile).
//
// A file's encoding is found in this order:
// 1. bytes FF FE first: UTF-16 LE; FE FF: UTF-16 BE. The byte order mark decides, as it does
//    for Windows' profile functions.
// 2. GBK, when reading the bytes as GBK finds one of the ten sections.
// 3. UTF-8 (after the mark EF BB BF, if it is there), when the bytes are UTF-8 throughout and
//    reading them as UTF-8 finds one of the ten sections.
// 4. Otherwise a file whose text is nothing but blanks and line breaks is an empty
//    configuration (GBK, or the encoding its mark names), and any other file is not a
//    configuration file.
// The section names are Chinese: their GBK bytes are not their UTF-8 bytes, so a GBK file is
// never read as UTF-8, nor a UTF-8 file as GBK, whatever else their bytes would also be.
struct ConfigFileRead
{
    enum class Outcome {
        Read,             // a configuration file, perhaps an empty one
        Missing,          // nothing there: an empty document
        NotConfiguration, // read, but none of the ten sections is in it
        NotAFile,         // a folder, FIFO, device or socket: refused without reading
        TooLarge,         // over fileaccess::maxFileSize: refused without reading it all
        Unreadable,       // there, but it could not be read, or not as the text it claims
    };
    Outcome outcome = Outcome::Missing;
    // Read and NotConfiguration: the file's text, in its encoding; otherwise an empty GBK one.
    IniDocument document;
    // Empty when the file was read or is missing. Otherwise, for the technician, naming the
    // file: "不是配置文件：<path>" or "无法读取配置文件 <path>：<reason>".
    QString message;

    // The file holds a table, perhaps an empty one.
    bool holdsTable() const { return outcome == Outcome::Read || outcome == Outcome::Missing; }
    // The document stands for the file: writing it back loses nothing that was there.
    bool canWriteBack() const { return holdsTable() || outcome == Outcome::NotConfiguration; }
};

ConfigFileRead readConfigFile(const QString& path);

// The document alone, for callers that only look: whatever could not be read gives an empty
// document. A caller that writes the file back must use readConfigFile.
IniDocument readIniFile(const QString& path);

// Replaces the file with the document's bytes, in the document's encoding, atomically (see
// fileaccess::replaceFile): a full disk, a failing device or a crash leaves the old file
// whole. A file whose write permission is off is not replaced. A missing file is created. On
// failure answers false and puts a reason for the technician, naming the file, into *reason.
bool writeIniFile(const QString& path, const IniDocument& document, QString* reason);

// "UTF-8（带 BOM）", as the technician is told.
QString encodingName(FileEncoding encoding);
