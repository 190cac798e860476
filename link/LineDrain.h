#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

// Waits until every byte written to an open serial device has left it (the last stop bit is
// on the wire), or until the deadline. A write is done only then: entry frames carry no
// length, so modules that frame by the idle gap would merge a frame with the next one sent
// while it is still going out. Answers false when the line did not drain in time; what was
// left is then discarded.
bool drainLine(qintptr deviceHandle, QDeadlineTimer deadline);
