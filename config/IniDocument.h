#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// How a file's text is stored. The tool writes GBK (code page 936), as Windows' profile
// functions do; the others are what technicians' editors write, and a file in one of them is
// written back in it.
enum class FileEncoding {
    Gbk,
    Utf8,
    Utf8WithBom, // EF BB BF first
    Utf16Le,     // with its byte order mark FF FE, as Notepad's "Unicode"
    Utf16Be,     // with its byte order mark FE FF
};

// The bytes a file in the encoding starts with; empty for GBK and UTF-8 without a mark.
const QByteArray& byteOrderMark(FileEncoding encoding);

// An INI ("profile") file held as its text, read and changed the way the Windows profile
// functions do, while every byte that is not changed stays as it was. Names and values are
// bytes of the document's text: GBK for a GBK file, UTF-8 for the others (a UTF-16 file's
// text is held as UTF-8 and turned back into UTF-16 only as a whole, in fileBytes()).
//
// Syntax: lines end in CR LF, LF or CR. Space, tab and vertical tab around names and values
// do not count. "[name]" starts a section, "name=value" is a key, a line starting with ";"
// is a comment; any other line, and everything before the first section, is ignored.
// Section and key names compare without regard to ASCII letter case; of duplicates the
// first counts. Lines the document adds end as its first line does (CR LF when it has none).
// Lookups fill caches, so one document serves one thread at a time.
class IniDocument
{
public:
    IniDocument() = default;
    // `text` is GBK for FileEncoding::Gbk and UTF-8 (without a byte order mark) otherwise.
    explicit IniDocument(QByteArray text, FileEncoding encoding = FileEncoding::Gbk);

    // The document of a file's bytes stored in `encoding`; nothing when the bytes are not
    // such text whole (a missing byte order mark, UTF-8 or UTF-16 that does not decode), as
    // they could then not be written back unchanged.
    static std::optional<IniDocument> fromFileBytes(const QByteArray& bytes, FileEncoding encoding);

    FileEncoding encoding() const { return m_encoding; }

    // The document's text with every change applied (GBK, or UTF-8 for the other encodings).
    const QByteArray& content() const;
    // The file's bytes: the text in the file's encoding, with its byte order mark.
    QByteArray fileBytes() const;

    // Texts as names and values of this document, and back.
    QByteArray encodeText(const QString& text) const;
    QString decodeText(const QByteArray& bytes) const;

    bool hasSection(const QByteArray& section) const;

    // The value of key in section: empty when the section or key is missing; blanks at both
    // ends removed, then one pair of matching outer quotes; at most 10239 bytes, never a
    // character cut in half.
    QByteArray value(const QByteArray& section, const QByteArray& key) const;

    // Replaces the value of the first matching key in place, or adds the key after the last
    // key line of its section, or adds the section at the end. A line break inside the
    // value is written as a blank so that a value never spans lines.
    void setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);

private:
    // The source bytes are never changed: changes are kept beside them and spliced in when
    // the content is asked for, so a large file costs one pass however many keys change.
    // Only the sections asked for have their key lines looked at.
    struct SectionLine
    {
        qsizetype nameBegin;
        qsizetype nameSize;
        qsizetype bodyBegin; // first byte after the section line
        qsizetype bodyEnd;   // first byte of the next section line
    };

    struct Written
    {
        QByteArray name; // of added keys
        QByteArray value;
    };

    struct Key
    {
        quint32 nameHash = 0;
        int written = -1;         // into Section::written once added or changed
        qsizetype nameBegin = -1; // in the source; -1 for added keys
        qsizetype nameSize = 0;
        qsizetype valueBegin = 0; // the raw value in the source: after "=" to the line end
        qsizetype valueEnd = 0;
    };

    struct Section
    {
        bool inSource = true;
        QByteArray name; // sections added by setValue
        qsizetype bodyBegin = 0;
        qsizetype bodyEnd = 0;
        bool keysIndexed = false;
        std::vector<Key> keys;             // first of duplicates only, in file order
        std::vector<int> keySlots;         // open addressing by name hash, into keys; -1: free
        int lastFound = -1;                // keys are mostly asked for in file order
        qsizetype insertAt = 0;            // after the last key line
        bool insertNeedsLineBreak = false; // that line ends the file without a break
        std::vector<Written> written;
        std::vector<int> addedKeys; // into keys, in the order added
    };

    void findSectionLines();
    void indexKeys(Section& section) const;
    int sectionIndex(const QByteArray& name) const;
    int keyIndex(Section& section, const QByteArray& key) const;
    int findKey(const Section& section, QByteArrayView name, quint32 nameHash) const;
    static void addKey(Section& section, const Key& key);
    QByteArrayView keyName(const Section& section, const Key& key) const;
    QByteArray rebuildContent() const;
    bool isGbk() const { return m_encoding == FileEncoding::Gbk; }

    FileEncoding m_encoding = FileEncoding::Gbk;
    QByteArray m_lineBreak = "\r\n";
    QByteArray m_source;
    std::vector<SectionLine> m_sectionLines;
    mutable std::vector<Section> m_sections;              // those asked for, and those added
    mutable QHash<QByteArray, int> m_sectionByFoldedName; // into m_sections; -1: missing
    mutable QByteArray m_lastSectionName;
    mutable int m_lastSectionIndex = -1;
    std::vector<int> m_addedSections; // into m_sections, in the order added
    mutable QByteArray m_content;
    mutable bool m_contentStale = false;
};
