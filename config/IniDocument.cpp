/*
 * Holds the text of an INI configuration file as read and answers value lookups and edits without
 * ever changing that source text. Construction finds only the section header lines. A section's
 * keys are split into lines and put into an open-addressing hash table the first time that section
 * is asked for. Names match without regard to ASCII case, and multibyte characters are walked
 * whole, so GBK trail bytes are never folded or taken for brackets. setValue records new values
 * and added keys beside the source and marks the content stale. content() then splices them into a
 * copy of the source and appends new sections. fileBytes() puts back the byte order mark and, for
 * UTF-16 files, re-encodes the text, which is held as UTF-8 in memory.
 */
#include "config/IniDocument.h"

#include "common/GbkText.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

// The reading buffer of the profile functions holds 10240 bytes with the terminator.
constexpr qsizetype maxValueLength = 10239;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v';
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The bytes of the character at `at`, which is not ASCII.
qsizetype multiByteLength(bool gbk, const char* text, qsizetype at, qsizetype size)
{
    // With GBK, a lead byte outside 0x81..0xFE, a lead at the last byte, or a bad trail byte
    // counts as one byte. With UTF-8, the length comes from the lead byte and each continuation
    // byte must be 10xxxxxx. For example, "\xE4\xB8" at the end of the text wants 3 bytes, finds
    // only 2, and so gives 1. Broken bytes are therefore stepped over one at a time.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (gbk) {
        if (lead < 0x81 || lead > 0xFE || at + 1 >= size)
            return 1;
        const auto trail = static_cast<unsigned char>(text[at + 1]);
        return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
    }
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (qsizetype next = 1; next < length; ++next) {
        if (at + next >= size || (static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

// The bytes of the character at `at`. Code page 936 double-byte characters are a lead byte
// 0x81..0xFE and a trail byte 0x40..0xFE other than 0x7F; trail bytes can look like ASCII
// letters or "]", so GBK names are walked character by character. A UTF-8 sequence never
// holds an ASCII byte, yet is walked whole too, so that a value is never cut inside one.
inline qsizetype characterLength(bool gbk, const char* text, qsizetype at, qsizetype size)
{
    return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : multiByteLength(gbk, text, at, size);
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isUpperAscii(char c)
{
    return c >= 'A' && c <= 'Z';
}

char lowerAscii(char c)
{
    return isUpperAscii(c) ? char(c - 'A' + 'a') : c;
}

// Names compared without regard to ASCII letter case become equal byte strings. Most names
// have nothing to fold; they are then borrowed, not copied, so the result must not outlive
// the bytes of name.
QByteArray foldedView(bool gbk, QByteArrayView name)
{
    const char* bytes = name.data();
    const qsizetype size = name.size();
    qsizetype first = 0;
    // Whole characters are skipped, so a GBK trail byte that happens to fall in 'A'..'Z' is not
    // mistaken for a letter.
    while (first < size && !isUpperAscii(bytes[first]))
        first += characterLength(gbk, bytes, first, size);
    if (first >= size)
        return QByteArray::fromRawData(bytes, size);
    // The copy already holds the bytes before `first`. Only single-byte characters from there on
    // are lowered.
    QByteArray result(bytes, size);
    char* folded = result.data();
    for (qsizetype i = first; i < size;) {
        const qsizetype length = characterLength(gbk, bytes, i, size);
        if (length == 1)
            folded[i] = lowerAscii(folded[i]);
        i += length;
    }
    return result;
}

QByteArray ownedCopy(const QByteArray& bytes)
{
    // foldedView may borrow its bytes through fromRawData, and copying such an array would still
    // point at the borrowed bytes. The pointer constructor makes a copy of its own before the key
    // is stored for later lookups.
    return QByteArray(bytes.constData(), bytes.size());
}

// FNV-1a over the name as folded for comparison.
quint32 foldedHash(bool gbk, QByteArrayView name)
{
    const char* bytes = name.data();
    const qsizetype size = name.size();
    quint32 hash = 2166136261u;
    const auto add = [&hash](char byte) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    };
    for (qsizetype i = 0; i < size;) {
        const qsizetype length = characterLength(gbk, bytes, i, size);
        // Single-byte characters are lowered and multibyte ones are added as they are. This is the
        // same folding equalsIgnoringCase uses, so names it calls equal always hash equal.
        if (length == 1) {
            add(lowerAscii(bytes[i++]));
            continue;
        }
        for (const qsizetype end = i + length; i < end; ++i)
            add(bytes[i]);
    }
    return hash;
}

bool equalsIgnoringCase(bool gbk, QByteArrayView name, QByteArrayView other)
{
    const qsizetype size = name.size();
    if (size != other.size())
        return false;
    // Identical bytes answer at once. The character walk is needed only when letter case differs.
    if (size == 0 || std::memcmp(name.data(), other.data(), size_t(size)) == 0)
        return true;
    const char* bytes = name.data();
    for (qsizetype i = 0; i < size;) {
        const qsizetype length = characterLength(gbk, bytes, i, size);
        if (length == 1) {
            if (lowerAscii(bytes[i]) != lowerAscii(other[i]))
                return false;
        } else if (std::memcmp(bytes + i, other.data() + i, size_t(length)) != 0) {
            return false;
        }
        i += length;
    }
    return true;
}

qsizetype lineTextEnd(const char* text, qsizetype from, qsizetype size)
{
    while (from < size && !isLineBreak(text[from]))
        ++from;
    return from;
}

// Gives 2 for CRLF, 1 for a lone CR or LF, and 0 for any other byte or at the end of the text.
qsizetype lineBreakLength(const char* text, qsizetype at, qsizetype size)
{
    if (at >= size)
        return 0;
    if (text[at] == '\r')
        return at + 1 < size && text[at + 1] == '\n' ? 2 : 1;
    return text[at] == '\n' ? 1 : 0;
}

QByteArray readableValue(bool gbk, QByteArrayView raw)
{
    // Blanks around the value are dropped, then one pair of matching quotes. For example, ` "abc"
    // ` gives abc, while `"abc'` keeps both quotes.
    QByteArrayView value = trimmed(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    if (value.size() > maxValueLength) {
        // Cut before a character that would not fit whole.
        qsizetype cut = 0;
        // For example, in a UTF-8 value where a 3-byte character starts at byte 10238, that
        // character would end past 10239, so the cut stops at 10238.
        while (cut < maxValueLength) {
            const qsizetype step = characterLength(gbk, value.data(), cut, value.size());
            if (cut + step > maxValueLength)
                break;
            cut += step;
        }
        value = value.first(cut);
    }
    return value.toByteArray();
}

QByteArray singleLine(const QByteArray& value)
{
    // Each CR and LF becomes one space, so a CRLF becomes two spaces. A written value can
    // therefore never start a new line that would read back as another key or a section.
    if (!value.contains('\r') && !value.contains('\n'))
        return value; // shared, not copied
    QByteArray line = value;
    line.replace('\r', ' ');
    line.replace('\n', ' ');
    return line;
}

// The first line break of a text, or nothing when it has none.
QByteArray firstLineBreak(const QByteArray& text)
{
    // The constructor uses this so that added lines follow the file's own line-break style.
    const char* bytes = text.constData();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        if (const qsizetype length = lineBreakLength(bytes, at, size))
            return QByteArray(bytes + at, length);
    }
    return {};
}

// UTF-16 code units of the bytes after the byte order mark; nothing for an odd count or a
// lone surrogate, which would not come back unchanged through UTF-8.
std::optional<QString> decodedUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t* units = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned first = in[2 * i];
        const unsigned second = in[2 * i + 1];
        // Each pair of bytes becomes one code unit in the order of the byte order mark. For
        // example, little-endian bytes 41 00 give U+0041.
        units[i] = char16_t(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

QByteArray utf16Bytes(const QString& text, bool bigEndian)
{
    // No byte order mark: the document's content carries its own.
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    return encoder(text);
}

} // namespace

const QByteArray& byteOrderMark(FileEncoding encoding)
{
    // Function-local statics keep the returned references valid. GBK and plain UTF-8 get the empty
    // mark, so the startsWith test in fromFileBytes always passes for them.
    static const QByteArray none;
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    static const QByteArray utf16LeMark("\xFF\xFE");
    static const QByteArray utf16BeMark("\xFE\xFF");
    switch (encoding) {
    case FileEncoding::Utf8WithBom:
        return utf8Mark;
    case FileEncoding::Utf16Le:
        return utf16LeMark;
    case FileEncoding::Utf16Be:
        return utf16BeMark;
    case FileEncoding::Gbk:
    case FileEncoding::Utf8:
        break;
    }
    return none;
}

IniDocument::IniDocument(QByteArray text, FileEncoding encoding)
    : m_encoding(encoding), m_source(std::move(text)), m_content(m_source)
{
    // m_content starts as the source text, so content() returns it unchanged until setValue marks
    // it stale.
    if (const QByteArray lineBreak = firstLineBreak(m_source); !lineBreak.isEmpty())
        m_lineBreak = lineBreak;
    findSectionLines();
}

std::optional<IniDocument> IniDocument::fromFileBytes(const QByteArray& bytes,
                                                      FileEncoding encoding)
{
    // Returns nothing when the declared mark is absent or the text does not decode. GBK bytes are
    // kept whole without checking. UTF-16 is held as UTF-8, and the conversion loses nothing
    // because lone surrogates were refused.
    const QByteArray& mark = byteOrderMark(encoding);
    if (!bytes.startsWith(mark))
        return std::nullopt;
    const QByteArrayView text = QByteArrayView(bytes).sliced(mark.size());
    switch (encoding) {
    case FileEncoding::Gbk:
        return IniDocument(bytes, encoding);
    case FileEncoding::Utf8:
    case FileEncoding::Utf8WithBom:
        if (!text.isValidUtf8())
            return std::nullopt;
        return IniDocument(text.toByteArray(), encoding);
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be: {
        const std::optional<QString> decoded =
            decodedUtf16(text, encoding == FileEncoding::Utf16Be);
        if (!decoded)
            return std::nullopt;
        return IniDocument(decoded->toUtf8(), encoding);
    }
    }
    return std::nullopt;
}

// This is the inverse of fromFileBytes: the mark is put back and UTF-16 is rebuilt from the UTF-8
// content.
QByteArray IniDocument::fileBytes() const
{
    const QByteArray& text = content();
    switch (m_encoding) {
    case FileEncoding::Gbk:
    case FileEncoding::Utf8:
        return text;
    case FileEncoding::Utf8WithBom:
        return byteOrderMark(m_encoding) + text;
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be:
        return byteOrderMark(m_encoding) +
               utf16Bytes(QString::fromUtf8(text), m_encoding == FileEncoding::Utf16Be);
    }
    return text;
}

QByteArray IniDocument::encodeText(const QString& text) const
{
    // GBK documents hold GBK bytes; every other encoding is held as UTF-8 in memory.
    return isGbk() ? gbk::encode(text) : text.toUtf8();
}

QString IniDocument::decodeText(const QByteArray& bytes) const
{
    return isGbk() ? gbk::decode(bytes) : QString::fromUtf8(bytes);
}

bool IniDocument::hasSection(const QByteArray& section) const
{
    return sectionIndex(section) >= 0;
}

const QByteArray& IniDocument::content() const
{
    // The members are mutable, so a const read can rebuild the text. The rebuild runs once after
    // any number of setValue calls.
    if (m_contentStale) {
        m_content = rebuildContent();
        m_contentStale = false;
    }
    return m_content;
}

// Section lines are found from their "[" alone, so the bodies of sections nobody asks for
// are never split into lines.
void IniDocument::findSectionLines()
{
    // A "[" counts only when blanks alone precede it on its line. The name ends at the last "]" on
    // that line, found character by character, so "[a]b]" names "a]b". A line with no "]" stays
    // part of the body before it. Each body ends where the next header line begins, including its
    // leading blanks, and the last body runs to the end of the source.
    const char* text = m_source.constData();
    const qsizetype size = m_source.size();
    qsizetype searchFrom = 0;
    while (searchFrom < size) {
        const void* found = std::memchr(text + searchFrom, '[', size_t(size - searchFrom));
        if (!found)
            break;
        const qsizetype bracket = static_cast<const char*>(found) - text;
        qsizetype lineBegin = bracket;
        while (lineBegin > 0 && isBlank(text[lineBegin - 1]))
            --lineBegin;
        if (lineBegin > 0 && !isLineBreak(text[lineBegin - 1])) {
            searchFrom = bracket + 1;
            continue;
        }
        qsizetype closing = -1;
        qsizetype at = bracket + 1;
        while (at < size && !isLineBreak(text[at])) {
            if (text[at] == ']')
                closing = at;
            at += characterLength(isGbk(), text, at, size);
        }
        const qsizetype bodyBegin = at + lineBreakLength(text, at, size);
        searchFrom = bodyBegin;
        if (closing < 0)
            continue; // not a section line: an ordinary line of the section before
        // Closes the previous section's body at this header's line start.
        if (!m_sectionLines.empty())
            m_sectionLines.back().bodyEnd = lineBegin;
        const QByteArrayView name =
            trimmed(QByteArrayView(text + bracket + 1, closing - bracket - 1));
        m_sectionLines.push_back({name.data() - text, name.size(), bodyBegin, size});
    }
}

void IniDocument::indexKeys(Section& section) const
{
    section.keysIndexed = true;
    // Sections added by setValue have no source lines to read.
    if (!section.inSource)
        return;
    const char* text = m_source.constData();
    const qsizetype size = m_source.size();
    section.insertAt = section.bodyBegin;
    // bodyBegin is at least 1, since a header line holds its "[". This catches a header that ends
    // the file with no line break.
    section.insertNeedsLineBreak = !isLineBreak(text[section.bodyBegin - 1]);
    // Key lines of a configuration file are rarely shorter than 12 bytes.
    const size_t expectedKeys = size_t((section.bodyEnd - section.bodyBegin) / 12 + 4);
    section.keys.reserve(expectedKeys);
    size_t capacity = 16;
    while (capacity < expectedKeys * 2)
        capacity *= 2;
    section.keySlots.assign(capacity, -1);
    qsizetype lineBegin = section.bodyBegin;
    while (lineBegin < section.bodyEnd) {
        const qsizetype textEnd = lineTextEnd(text, lineBegin, size);
        const qsizetype next = textEnd + lineBreakLength(text, textEnd, size);
        qsizetype nameBegin = lineBegin;
        while (nameBegin < textEnd && isBlank(text[nameBegin]))
            ++nameBegin;
        // Blank lines, lines starting with ";" and lines without "=" are not keys. The name is the
        // trimmed text before the first "=".
        if (nameBegin < textEnd && text[nameBegin] != ';') {
            const void* equals = std::memchr(text + nameBegin, '=', size_t(textEnd - nameBegin));
            if (equals) {
                const qsizetype equalsAt = static_cast<const char*>(equals) - text;
                const QByteArrayView name =
                    trimmed(QByteArrayView(text + nameBegin, equalsAt - nameBegin));
                const quint32 nameHash = foldedHash(isGbk(), name);
                // A repeated name is not listed, so lookups always reach its first line.
                if (findKey(section, name, nameHash) < 0) {
                    Key entry;
                    entry.nameHash = nameHash;
                    entry.nameBegin = name.data() - text;
                    entry.nameSize = name.size();
                    entry.valueBegin = equalsAt + 1;
                    entry.valueEnd = textEnd;
                    addKey(section, entry);
                }
                // Added keys go right after the last key line, ahead of any trailing comments or
                // blank lines. A key line that ends the file needs a line break in front of the
                // added keys.
                section.insertAt = next;
                section.insertNeedsLineBreak = next == textEnd;
            }
        }
        lineBegin = next;
    }
}

int IniDocument::findKey(const Section& section, QByteArrayView name, quint32 nameHash) const
{
    if (section.keySlots.empty())
        return -1;
    const size_t mask = section.keySlots.size() - 1;
    // Linear probing over a power-of-two table that addKey keeps at most half full, so an empty
    // slot (-1) is always reached and ends the search. Hashes are compared before names.
    for (size_t slot = nameHash & mask;; slot = (slot + 1) & mask) {
        const int index = section.keySlots[slot];
        if (index < 0)
            return -1;
        const Key& key = section.keys[size_t(index)];
        if (key.nameHash == nameHash && equalsIgnoringCase(isGbk(), keyName(section, key), name))
            return index;
    }
}

void IniDocument::addKey(Section& section, const Key& key)
{
    section.keys.push_back(key);
    const size_t count = section.keys.size();
    // For example, a ninth key in 16 slots makes 18 > 16, so the table is rebuilt with 64 slots,
    // the first power of two at or above 36. The older keys are placed again first, then the new
    // one below.
    if (count * 2 > section.keySlots.size()) {
        size_t capacity = 16;
        while (capacity < count * 4)
            capacity *= 2;
        section.keySlots.assign(capacity, -1);
        for (size_t index = 0; index + 1 < count; ++index) {
            size_t slot = section.keys[index].nameHash & (capacity - 1);
            while (section.keySlots[slot] >= 0)
                slot = (slot + 1) & (capacity - 1);
            section.keySlots[slot] = int(index);
        }
    }
    const size_t mask = section.keySlots.size() - 1;
    size_t slot = section.keys.back().nameHash & mask;
    while (section.keySlots[slot] >= 0)
        slot = (slot + 1) & mask;
    section.keySlots[slot] = int(count - 1);
}

// A section is looked up among the section lines the first time its name is asked for;
// the answer is kept, as the source never changes.
int IniDocument::sectionIndex(const QByteArray& name) const
{
    // This fast path compares the exact spelling, so repeating the last name asked for skips the
    // folding and the map.
    if (m_lastSectionIndex >= 0 && name == m_lastSectionName)
        return m_lastSectionIndex;
    const QByteArray folded = foldedView(isGbk(), name);
    int index = -1;
    const auto known = m_sectionByFoldedName.constFind(folded);
    // Misses are stored too, as -1, so an unknown name never scans the header lines again.
    if (known != m_sectionByFoldedName.cend()) {
        index = *known;
    } else {
        const QByteArrayView source(m_source);
        for (const SectionLine& line : m_sectionLines) {
            // The first matching header wins; later headers with the same name are never
            // consulted. Sections are created in the order they are first asked for, and
            // rebuildContent relies on that order.
            if (equalsIgnoringCase(isGbk(), source.sliced(line.nameBegin, line.nameSize), folded)) {
                Section section;
                section.bodyBegin = line.bodyBegin;
                section.bodyEnd = line.bodyEnd;
                m_sections.push_back(std::move(section));
                index = int(m_sections.size() - 1);
                break;
            }
        }
        // folded may borrow the bytes of name, so the map gets a copy of its own.
        m_sectionByFoldedName.insert(ownedCopy(folded), index);
    }
    if (index >= 0) {
        m_lastSectionName = ownedCopy(name);
        m_lastSectionIndex = index;
    }
    return index;
}

QByteArrayView IniDocument::keyName(const Section& section, const Key& key) const
{
    // A negative nameBegin marks a key added by setValue, whose name is held only in
    // section.written.
    if (key.nameBegin < 0)
        return section.written[size_t(key.written)].name;
    return QByteArrayView(m_source).sliced(key.nameBegin, key.nameSize);
}

int IniDocument::keyIndex(Section& section, const QByteArray& key) const
{
    if (!section.keysIndexed)
        indexKeys(section);
    // Only first occurrences are listed, so a listed key of that name is the one.
    const int next = section.lastFound + 1;
    // Reading keys in file order usually asks for the entry right after the last one found, which
    // this catches without hashing.
    if (next < int(section.keys.size()) &&
        equalsIgnoringCase(isGbk(), keyName(section, section.keys[size_t(next)]), key)) {
        section.lastFound = next;
        return next;
    }
    const int found = findKey(section, key, foldedHash(isGbk(), key));
    if (found >= 0)
        section.lastFound = found;
    return found;
}

QByteArray IniDocument::value(const QByteArray& section, const QByteArray& key) const
{
    // A document with no headers and no added sections has nothing to look up, and this keeps
    // misses out of the cache.
    if (m_sectionLines.empty() && m_sections.empty())
        return {};
    const int index = sectionIndex(section);
    if (index < 0)
        return {};
    Section& found = m_sections[size_t(index)];
    const int foundKey = keyIndex(found, key);
    if (foundKey < 0)
        return {};
    const Key& entry = found.keys[size_t(foundKey)];
    // A written value wins over the source. It is trimmed and unquoted like a source value, so
    // setting " x " reads back as x.
    if (entry.written >= 0)
        return readableValue(isGbk(), found.written[size_t(entry.written)].value);
    return readableValue(isGbk(), QByteArrayView(m_source).sliced(
                                      entry.valueBegin, entry.valueEnd - entry.valueBegin));
}

void IniDocument::setValue(const QByteArray& section, const QByteArray& key,
                           const QByteArray& value)
{
    int index = sectionIndex(section);
    // A new section is marked as indexed, so indexKeys never runs on it. It is listed in
    // m_addedSections, which keeps it after the source in the rebuilt text.
    if (index < 0) {
        Section added;
        added.inSource = false;
        added.name = section;
        added.keysIndexed = true;
        m_sections.push_back(std::move(added));
        index = int(m_sections.size() - 1);
        // This replaces the -1 that sectionIndex just stored for the name.
        m_sectionByFoldedName.insert(ownedCopy(foldedView(isGbk(), section)), index);
        m_addedSections.push_back(index);
    }
    Section& target = m_sections[size_t(index)];
    const int foundKey = keyIndex(target, key);
    if (foundKey >= 0) {
        Key& entry = target.keys[size_t(foundKey)];
        // The first write to a source key opens a written entry, and later writes overwrite it.
        // The name keeps its spelling from the file.
        if (entry.written < 0) {
            entry.written = int(target.written.size());
            target.written.push_back({});
        }
        target.written[size_t(entry.written)].value = singleLine(value);
    } else {
        // An added key keeps the spelling given here and joins addedKeys, which keeps the order of
        // writing.
        Key entry;
        entry.nameHash = foldedHash(isGbk(), key);
        entry.written = int(target.written.size());
        target.written.push_back({key, singleLine(value)});
        addKey(target, entry);
        const int added = int(target.keys.size() - 1);
        target.addedKeys.push_back(added);
        target.lastFound = added;
    }
    m_contentStale = true;
}

// The final size is summed up front, so the result is allocated once. A changed value replaces
// everything from just after "=" to the line end, so `key = "a"` set to b becomes `key =b`.
QByteArray IniDocument::rebuildContent() const
{
    struct Splice
    {
        qsizetype begin;
        qsizetype end;
        QByteArrayView text;
    };
    std::vector<Splice> splices;
    std::vector<QByteArray> addedLines; // what the splices of added keys point into
    // Each section pushes at most one entry, so the vector never reallocates while splices point
    // into its elements.
    addedLines.reserve(m_sections.size());
    qsizetype size = m_source.size();
    for (const Section& section : m_sections) {
        if (!section.inSource)
            continue;
        for (const Key& key : section.keys) {
            if (key.nameBegin >= 0 && key.written >= 0) {
                const QByteArray& value = section.written[size_t(key.written)].value;
                splices.push_back({key.valueBegin, key.valueEnd, value});
                size += value.size() - (key.valueEnd - key.valueBegin);
            }
        }
        if (section.addedKeys.empty())
            continue;
        QByteArray lines;
        // The last key line ended the file without a break, so the added lines start with one.
        if (section.insertNeedsLineBreak)
            lines += m_lineBreak;
        for (const int added : section.addedKeys) {
            const Written& key = section.written[size_t(section.keys[size_t(added)].written)];
            lines += key.name + '=' + key.value + m_lineBreak;
        }
        size += lines.size();
        addedLines.push_back(std::move(lines));
        splices.push_back({section.insertAt, section.insertAt, addedLines.back()});
    }
    // Sections are taken up in the order they were first asked for. Within one, a changed
    // value and the added keys can meet at the end of a file without a final line break;
    // the value, pushed first, stays first.
    const auto byPosition = [](const Splice& a, const Splice& b) { return a.begin < b.begin; };
    if (!std::is_sorted(splices.begin(), splices.end(), byPosition))
        std::stable_sort(splices.begin(), splices.end(), byPosition);

    QByteArray result(size, Qt::Uninitialized);
    char* out = result.data();
    const auto put = [&out](const char* bytes, qsizetype count) {
        if (count > 0)
            std::memcpy(out, bytes, size_t(count));
        out += count;
    };
    const char* source = m_source.constData();
    qsizetype copied = 0;
    for (const Splice& splice : splices) {
        // Source bytes are copied up to each splice. An insertion has begin equal to end, so it
        // skips no source bytes.
        put(source + copied, splice.begin - copied);
        put(splice.text.data(), splice.text.size());
        copied = splice.end;
    }
    put(source + copied, m_source.size() - copied);

    for (const int index : m_addedSections) {
        const Section& section = m_sections[size_t(index)];
        // The header starts on a fresh line unless the text is empty. For example, "x=1" with no
        // final break gets a break, then "[New]", then "a=1", each followed by the document's line
        // break.
        if (!result.isEmpty() && !isLineBreak(result.back()))
            result += m_lineBreak;
        result += '[' + section.name + ']' + m_lineBreak;
        for (const Written& key : section.written)
            result += key.name + '=' + key.value + m_lineBreak;
    }
    return result;
}
