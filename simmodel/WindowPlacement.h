#pragma once

#include <QRect>
#include <QSize>
#include <QString>

// Where the module's window opens: beside the tool's window where the screen leaves room, and
// always inside the screen's available area, each further module a step from the one before.
namespace placement {

// Each further module opens this far left of and below the one before.
constexpr int cascadeStep = 32;

// The frame of the module's window on a screen whose available area is `available`: at the
// right edge of the area, as wide as `preferred` allows (only as wide as the room beside
// the tool where that room holds `minimum`; otherwise over the tool's right side) and as
// high as the area lets it be. Module `index` (from 0) opens `index` steps further in; when
// the steps run out of room they start again.
QRect moduleWindow(const QRect& available, const QSize& preferred, const QSize& minimum, int index);

// The module's place in the cascade, from its link: COM1 is 0, COM2 is 1; 0 without a number.
int indexOfLink(const QString& linkPath);

} // namespace placement
