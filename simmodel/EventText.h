#pragma once

#include <QJsonObject>
#include <QString>

// The module's events as the lines of its window's log, and the hex of its frames as people
// read it.
namespace eventtext {

// A frame's first bytes shown in the log; a longer one is cut there, with its length.
constexpr int shownFrameBytes = 24;

// `hex` spaced, cut after `shown` bytes with the frame's whole length after it.
QString frameHex(const QString& hex, qint64 length, int shown = shownFrameBytes);
// "closed", "open, no area selected", "open, area 1 (控制学习区1)".
QString sessionText(bool open, int area);
// The log line of an event, without its time; empty for events the log leaves out.
QString logLine(const QJsonObject& event);

} // namespace eventtext
