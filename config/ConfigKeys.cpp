/*
 * Builds, once, the fixed list of configuration keys: the two serial-port keys, then for data,
 * relay and function one key per entry of every learning area, area by area. Values move between
 * ConfigValues and an IniDocument by walking that list by index. The section and key names are
 * also kept pre-encoded as bytes, one table for GBK documents and one in UTF-8 for all others, so
 * names[i] always matches keys[i]. configSections takes its order from the same list.
 */
#include "config/ConfigKeys.h"

#include "common/GbkText.h"
#include "common/LearningAreas.h"
#include "common/NumberText.h"
#include "config/IniDocument.h"

namespace {

// Entry numbers in key names have at least two digits: "数据07", "数据42", "数据100".
QString keyName(const QString& prefix, int entryNumber)
{
    // Width 2 padded with '0': 7 gives "07", 42 "42", 100 "100".
    return prefix + QStringLiteral("%1").arg(entryNumber, 2, 10, QLatin1Char('0'));
}

std::vector<ConfigKey> buildKeys()
{
    struct KindKeys
    {
        ConfigKey::Kind kind;
        const char16_t* prefix;
        // A pointer to member picks which of the area's section names this kind of key uses.
        const char16_t* learning::Area::*section;
    };
    static const KindKeys kinds[] = {
        {ConfigKey::Kind::Data, u"数据", &learning::Area::dataSection},
        {ConfigKey::Kind::Relay, u"继电器框", &learning::Area::relaySection},
        {ConfigKey::Kind::Function, u"功能配置框", &learning::Area::functionSection},
    };

    std::vector<ConfigKey> keys;
    // 2 port keys plus one key per entry for each of the three kinds: 2 + 3 × 123 = 371.
    keys.reserve(2 + 3 * learning::entryCount);
    const QString portSection = QStringLiteral("串口配置");
    keys.push_back({ConfigKey::Kind::PortNumber, 0, portSection, QStringLiteral("端口号")});
    keys.push_back({ConfigKey::Kind::BaudRate, 0, portSection, QStringLiteral("波特率")});
    for (const KindKeys& kind : kinds) {
        const QString prefix = QString::fromUtf16(kind.prefix);
        for (int area = 1; area <= learning::areaCount; ++area) {
            const QString section = QString::fromUtf16(learning::area(area).*kind.section);
            for (int place = 0; place < learning::entriesPerArea; ++place) {
                // Entry numbers run on across areas: an area's first key is numbered
                // firstEntryOfArea(area), and the rest follow it.
                const int entryNumber = learning::firstEntryOfArea(area) + place;
                keys.push_back({kind.kind, entryNumber, section, keyName(prefix, entryNumber)});
            }
        }
    }
    return keys;
}

// The names as the file holds them, converted once for each way a document holds text.
struct EncodedKey
{
    QByteArray section;
    QByteArray key;
};

// Walks configKeys in order, so each encoded name sits at the same index as its key.
std::vector<EncodedKey> encodeKeys(QByteArray (*encode)(const QString&))
{
    std::vector<EncodedKey> result;
    result.reserve(configKeys().size());
    for (const ConfigKey& key : configKeys())
        result.push_back({encode(key.section), encode(key.key)});
    return result;
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

const std::vector<EncodedKey>& encodedKeys(const IniDocument& document)
{
    // Each table is made the first time a file of its encoding is read or written.
    if (document.encoding() == FileEncoding::Gbk) {
        // Function-local statics are built once, thread-safely, on first use.
        static const std::vector<EncodedKey> inGbk = encodeKeys(&gbk::encode);
        return inGbk;
    }
    static const std::vector<EncodedKey> inUtf8 = encodeKeys(&utf8);
    return inUtf8;
}

// Stored indices are short ASCII numbers nearly always; those are read without building a
// string on the heap.
int storedIndex(const IniDocument& document, const QByteArray& stored)
{
    constexpr qsizetype shortText = 32;
    char16_t widened[shortText];
    // Longer texts, and any byte of 0x80 or above (such as full-width digits), take the full
    // decoding path.
    if (stored.size() > shortText)
        return leadingNumber(document.decodeText(stored));
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte >= 0x80)
            return leadingNumber(document.decodeText(stored));
        widened[i] = byte;
    }
    // fromRawData does not copy: the string points into the stack buffer. It is used only inside
    // this call, while the buffer lives.
    return leadingNumber(
        QString::fromRawData(reinterpret_cast<const QChar*>(widened), stored.size()));
}

} // namespace

const std::vector<ConfigKey>& configKeys()
{
    static const std::vector<ConfigKey> keys = buildKeys();
    return keys;
}

const QStringList& configSections()
{
    static const QStringList sections = [] {
        QStringList names;
        for (const ConfigKey& key : configKeys()) {
            // Only the previous name is compared, which relies on each section's keys being
            // consecutive in configKeys.
            if (names.isEmpty() || names.back() != key.section)
                names.append(key.section);
        }
        return names;
    }();
    return sections;
}

ConfigValues readConfigValues(const IniDocument& document)
{
    ConfigValues values;
    const std::vector<ConfigKey>& keys = configKeys();
    const std::vector<EncodedKey>& names = encodedKeys(document);
    for (size_t i = 0; i < keys.size(); ++i) {
        const QByteArray stored = document.value(names[i].section, names[i].key);
        const ConfigKey& key = keys[i];
        // Only meaningful for Data, Relay and Function keys, where it runs from 0 to entryCount −
        // 1; the port branches never use it.
        const size_t entry = size_t(key.entryNumber - 1);
        switch (key.kind) {
        case ConfigKey::Kind::PortNumber:
            values.portNumber = document.decodeText(stored);
            break;
        case ConfigKey::Kind::BaudRate:
            values.baudRate = document.decodeText(stored);
            break;
        case ConfigKey::Kind::Data:
            values.dataText[entry] = document.decodeText(stored);
            break;
        case ConfigKey::Kind::Relay:
            // Not clamped here: an index beyond the area's choices is kept as read until
            // clampToChoices.
            values.relayIndex[entry] = storedIndex(document, stored);
            break;
        case ConfigKey::Kind::Function:
            values.functionIndex[entry] = storedIndex(document, stored);
            break;
        }
    }
    return values;
}

void writeConfigValues(IniDocument& document, const ConfigValues& values)
{
    const std::vector<ConfigKey>& keys = configKeys();
    const std::vector<EncodedKey>& names = encodedKeys(document);
    for (size_t i = 0; i < keys.size(); ++i) {
        const ConfigKey& key = keys[i];
        const size_t entry = size_t(key.entryNumber - 1);
        QByteArray value;
        switch (key.kind) {
        case ConfigKey::Kind::PortNumber:
            value = document.encodeText(values.portNumber);
            break;
        case ConfigKey::Kind::BaudRate:
            value = document.encodeText(values.baudRate);
            break;
        case ConfigKey::Kind::Data:
            value = document.encodeText(values.dataText[entry]);
            break;
        case ConfigKey::Kind::Relay:
            // Indices are written as decimal digits from QByteArray::number, without encodeText:
            // -1 gives "-1".
            value = QByteArray::number(values.relayIndex[entry]);
            break;
        case ConfigKey::Kind::Function:
            value = QByteArray::number(values.functionIndex[entry]);
            break;
        }
        // Set in configKeys order, so the document ends up in file order.
        document.setValue(names[i].section, names[i].key, value);
    }
}

void clampToChoices(ConfigValues& values)
{
    for (int entry = 1; entry <= learning::entryCount; ++entry) {
        const learning::Area& area = learning::area(learning::areaOfEntry(entry));
        const size_t i = size_t(entry - 1);
        // Each entry is clamped against the choice lists of the area it belongs to, not a shared
        // list.
        values.relayIndex[i] = learning::clampedChoice(values.relayIndex[i], area.relayChoices);
        values.functionIndex[i] =
            learning::clampedChoice(values.functionIndex[i], area.functionChoices);
    }
}
