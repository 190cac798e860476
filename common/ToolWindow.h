#pragma once

#include <QSize>

// The tool's window as designed, its frame included: it opens this size, centred on the
// screen, and the simulated module's window opens beside it.
constexpr QSize toolWindowSize{1080, 700};
