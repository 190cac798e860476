#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Every fixed frame the tool sends, as the hex text that goes through the hex transmit. Nine
// bytes each: FD, a four-byte prefix, three command bytes, DF (the address frame ends in CF).
// Commands reach every module (or panel) on the bus at once, so each is confirmed first; its
// confirmation text stands beside its frame.
namespace frames {

// Every module on the bus resets and enters network-configuration mode.
inline const QByteArray networkConfig = "FD66666666FF00FFDF";
inline const QString networkConfigConfirmation = QStringLiteral("总线上_所有_模块将进入配网状态；");

// The modules generate a switch panel; every click generates another, hence the warning.
inline const QByteArray switchPanel = "FD66666666FF01FFDF";
inline const QString switchPanelConfirmation = QStringLiteral("尽量避免多次点击生成面板");

// Dry-contact mode of every module: the last command byte is C0 plus the mode's index, which
// is its place in the mode selector.
inline const QByteArray modeResetSwitch = "FD66666667AAC9C0DF";
inline const QByteArray modeRockerSwitch = "FD66666667AAC9C1DF";
inline const QByteArray modeSensor = "FD66666667AAC9C2DF";
inline const QString modeConfirmation =
    QStringLiteral("即将对总线上_所有_模块进行干接点模式设置；");
inline const QStringList modeNames = {QStringLiteral("复位开关"), QStringLiteral("船型开关"),
                                      QStringLiteral("传感器")};
constexpr int modeCount = 3;

// An address written into every panel: the address selector's two digits go between these.
inline const QByteArray addressHead = "FD66666688DDFF";
inline const QByteArray addressTail = "CF";
inline const QString addressConfirmation = QStringLiteral("即将对总线上_所有_面板进行写地址操作；");

// A learning session: the start frame, then an area's start frame, its entry frames, its end
// frame, and the end frame. The page write is confirmed once the session is open.
inline const QByteArray learningStart = "FD66666666AAAAAADF";
inline const QByteArray learningEnd = "FD66666666AAAABBDF";
inline const QString writeConfirmation = QStringLiteral("确认写入");

// Erasing an area is confirmed, and its completion announced, with these texts as both the
// text and the caption of their boxes.
inline const QString eraseConfirmation = QStringLiteral("确认擦除");
inline const QString eraseDone = QStringLiteral("完成擦除");

// Area frames carry the area number (1..3) in the low half of their eighth byte.
inline QByteArray erase(int area)
{
    return "FD66666666AABBF" + QByteArray::number(area) + "DF";
}
inline QByteArray areaStart(int area)
{
    return "FD66666666AAABA" + QByteArray::number(area) + "DF";
}
inline QByteArray areaEnd(int area)
{
    return "FD66666666AAABB" + QByteArray::number(area) + "DF";
}

// Mode frame for a mode selector index; empty for anything but 0..2 (nothing is sent).
inline QByteArray mode(int index)
{
    switch (index) {
    case 0:
        return modeResetSwitch;
    case 1:
        return modeRockerSwitch;
    case 2:
        return modeSensor;
    default:
        return {};
    }
}

// Address frame for the address selector's text ("00".."FE", empty when nothing is selected).
inline QByteArray address(const QString& selectedText)
{
    return addressHead + selectedText.toLatin1() + addressTail;
}

} // namespace frames
