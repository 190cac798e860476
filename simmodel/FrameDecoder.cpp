#include "simmodel/FrameDecoder.h"

#include "common/HexText.h"
#include "common/LearningAreas.h"
#include "protocol/Frames.h"

#include <array>
#include <vector>

namespace {

struct FixedFrame
{
    QByteArray bytes;
    DecodedFrame::Type type;
    int number;
};

// Every fixed frame with a number of its own, built from the protocol's constants.
const std::vector<FixedFrame>& fixedFrames()
{
    static const std::vector<FixedFrame> table = [] {
        using T = DecodedFrame::Type;
        std::vector<FixedFrame> t{
            {hexTextToBytes(frames::networkConfig), T::NetworkConfig, 0},
            {hexTextToBytes(frames::switchPanel), T::SwitchPanel, 0},
            {hexTextToBytes(frames::learningStart), T::LearningStart, 0},
            {hexTextToBytes(frames::learningEnd), T::LearningEnd, 0},
        };
        for (int mode = 0; !frames::mode(mode).isEmpty(); ++mode)
            t.push_back({hexTextToBytes(frames::mode(mode)), T::Mode, mode});
        for (int area = 1; area <= learning::areaCount; ++area) {
            t.push_back({hexTextToBytes(frames::erase(area)), T::Erase, area});
            t.push_back({hexTextToBytes(frames::areaStart(area)), T::AreaStart, area});
            t.push_back({hexTextToBytes(frames::areaEnd(area)), T::AreaEnd, area});
        }
        return t;
    }();
    return table;
}

// Entry frames: FD DF, then the kind byte.
constexpr char entryHead[] = {char(0xFD), char(0xDF)};
constexpr int entryHeaderSize = 6;

bool entryKind(unsigned char byte, DecodedFrame::Kind* kind)
{
    using K = DecodedFrame::Kind;
    static constexpr std::array<std::pair<unsigned char, K>, 5> kinds{{
        {0x1D, K::Switch},
        {0x2D, K::Toggle},
        {0x3D, K::Jog},
        {0x4D, K::Scene},
        {0x5D, K::Feedback},
    }};
    for (const auto& [value, k] : kinds) {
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
    for (const FixedFrame& fixed : fixedFrames()) {
        if (frame == fixed.bytes) {
            decoded.type = fixed.type;
            decoded.number = fixed.number;
            return decoded;
        }
    }
    // The address frame carries the address selector's byte between its head and tail; with
    // nothing selected the tool sends it without one.
    const QByteArray addressHead = hexTextToBytes(frames::addressHead);
    const QByteArray addressTail = hexTextToBytes(frames::addressTail);
    if (frame.startsWith(addressHead) && frame.endsWith(addressTail)) {
        const qsizetype between = frame.size() - addressHead.size() - addressTail.size();
        if (between == 0 || between == 1) {
            decoded.type = DecodedFrame::Type::Address;
            decoded.address = between == 1 ? quint8(frame.at(addressHead.size())) : -1;
            return decoded;
        }
    }
    if (frame.size() >= entryHeaderSize && frame.startsWith(QByteArrayView(entryHead, 2)) &&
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
