#pragma once

#include <QByteArray>
#include <QString>

// What one frame from the bus is, read by the module's own rules: the fixed frames are
// recognised by all of their bytes, entry frames by their head and kind byte; anything else
// is left for the triggers. This is deliberately written apart from the tool's encoder, so
// that a fault in one cannot hide in the other.
struct DecodedFrame
{
    enum class Type {
        NetworkConfig,
        SwitchPanel,
        Mode,    // number = mode 0..2
        Address, // address = the address byte, or -1 when the frame carries none
        Erase,   // number = area
        LearningStart,
        AreaStart, // number = area
        AreaEnd,   // number = area
        LearningEnd,
        Entry,
        Other,
    };
    enum class Kind { Switch, Toggle, Jog, Scene, Feedback };

    Type type = Type::Other;
    int number = 0;
    int address = -1;
    // Entry frames: FD DF, kind, relay, parameter, entry number, data.
    Kind kind = Kind::Switch;
    int relay = 0;
    int parameter = 0;
    int entry = 0;
    QByteArray data;
};

DecodedFrame decodeFrame(const QByteArray& frame);

// Names used in the module's events and window.
QString frameTypeName(DecodedFrame::Type type);
QString entryKindName(DecodedFrame::Kind kind);
