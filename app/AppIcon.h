#pragma once

#include <QIcon>
#include <QImage>

// The tool's icon: one 256 x 256 picture with 32 bits per pixel, drawn at start.
QImage appIconImage();
// The same picture drawn at the sizes title bars and task bars use, at every scale, so that
// it is never a blurred reduction of the large one.
QIcon appIcon();
