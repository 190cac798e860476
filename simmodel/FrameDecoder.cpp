#include "simmodel/FrameDecoder.h"

#include <QByteArrayView>

#include <array>
#include <utility>

namespace {

using T = DecodedFrame::Type;

struct FixedFrame
{
    const char* hex; // the bytes as the modules expect them
    DecodedFrame::Type type;
    int number; // the mode or the area; 0 for the others
};

// Every fixed frame, written down here as the module knows it, apart from the tool's own
// table, so that a wrong byte on either side shows.
constexpr FixedFrame fixedFrames[] = {
    {"FD66666666FF00FFDF", T::NetworkConfig, 0}, {"FD66666666FF01FFDF", T::SwitchPanel, 0},
    {"FD66666667AAC9C0DF", T::Mode, 0},          {"FD66666667AAC9C1DF", T::Mode, 1},
    {"FD66666667AAC9C2DF", T::Mode, 2},          {"FD66666666AABBF1DF", T::Erase, 1},
    {"FD66666666AABBF2DF", T::Erase, 2},         {"FD66666666AABBF3DF", T::Erase, 3},
    {"FD66666666AAAAAADF", T::LearningStart, 0}, {"FD66666666AAABA1DF", T::AreaStart, 1},
    {"FD66666666AAABA2DF", T::AreaStart, 2},     {"FD66666666AAABA3DF", T::AreaStart, 3},
    {"FD66666666AAABB1DF", T::AreaEnd, 1},       {"FD66666666AAABB2DF", T::AreaEnd, 2},
    {"FD66666666AAABB3DF", T::AreaEnd, 3},       {"FD66666666AAAABBDF", T::LearningEnd, 0},
};

// The panel address frame: FD 66 66 66 88 DD FF, the address byte, CF; without the address
// byte when the tool has none selected.
constexpr char addressHead[] = "\xFD\x66\x66\x66\x88\xDD\xFF";
constexpr char addressTail[] = "\xCF";

// Entry frames: FD DF, kind, relay, parameter, entry number, data.
constexpr char entryHead[] = "\xFD\xDF";
constexpr int entryHeaderSize = 6;
constexpr std::array<std::pair<unsigned char, DecodedFrame::Kind>, 5> entryKinds{{
    {0x1D, DecodedFrame::Kind::Switch},
    {0x2D, DecodedFrame::Kind::Toggle},
    {0x3D, DecodedFrame::Kind::Jog},
    {0x4D, DecodedFrame::Kind::Scene},
    {0x5D, DecodedFrame::Kind::Feedback},
}};

bool entryKind(unsigned char byte, DecodedFrame::Kind* kind)
{
    for (const auto& [value, k] : entryKinds) {
        if (value == byte) {
            *kind = k;
            return true;
        }
    }
    return false;
}

} // namespace

DecodedFrame decodeFrame(const QByteArray& frame)
{
    DecodedFrame decoded;
    // The table is written in upper-case hex: a frame is known when its hex is the same.
    const QByteArray hex = frame.toHex().toUpper();
    for (const FixedFrame& fixed : fixedFrames) {
        if (hex == fixed.hex) {
            decoded.type = fixed.type;
            decoded.number = fixed.number;
            return decoded;
        }
    }
    // The address frame carries the address selector's byte between its head and tail; with
    // nothing selected the tool sends it without one.
    const QByteArrayView head(addressHead), tail(addressTail);
    if (frame.startsWith(head) && frame.endsWith(tail)) {
        const qsizetype between = frame.size() - head.size() - tail.size();
        if (between == 0 || between == 1) {
            decoded.type = DecodedFrame::Type::Address;
            decoded.address = between == 1 ? quint8(frame.at(head.size())) : -1;
            return decoded;
        }
    }
    if (frame.size() >= entryHeaderSize && frame.startsWith(QByteArrayView(entryHead)) &&
        entryKind(quint8(frame.at(2)), &decoded.kind)) {
        decoded.type = DecodedFrame::Type::Entry;
        decoded.relay = quint8(frame.at(3));
        decoded.parameter = quint8(frame.at(4));
        decoded.entry = quint8(frame.at(5));
        decoded.data = frame.mid(entryHeaderSize);
        return decoded;
    }
    return decoded;
}

QString frameTypeName(DecodedFrame::Type type)
{
    using T = DecodedFrame::Type;
    switch (type) {
    case T::NetworkConfig:
        return QStringLiteral("network-config");
    case T::SwitchPanel:
        return QStringLiteral("panel");
    case T::Mode:
        return QStringLiteral("mode");
    case T::Address:
        return QStringLiteral("address");
    case T::Erase:
        return QStringLiteral("erase");
    case T::LearningStart:
        return QStringLiteral("learning-start");
    case T::AreaStart:
        return QStringLiteral("area-start");
    case T::AreaEnd:
        return QStringLiteral("area-end");
    case T::LearningEnd:
        return QStringLiteral("learning-end");
    case T::Entry:
        return QStringLiteral("entry");
    case T::Other:
        break;
    }
    return QStringLiteral("other");
}

QString entryKindName(DecodedFrame::Kind kind)
{
    using K = DecodedFrame::Kind;
    switch (kind) {
    case K::Switch:
        return QStringLiteral("switch");
    case K::Toggle:
        return QStringLiteral("toggle");
    case K::Jog:
        return QStringLiteral("jog");
    case K::Scene:
        return QStringLiteral("scene");
    case K::Feedback:
        return QStringLiteral("feedback");
    }
    return {};
}
