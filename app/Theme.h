#pragma once

// A flat look in the olive-green scheme: control frames in RGB 164, 185, 127, for every
// window and box of the program.
void applyOliveTheme();
