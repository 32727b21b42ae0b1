// Filling the screen, or leaving it, with or without a window manager to do it (sdl_fill.cpp).
#pragma once

namespace window_detail {

// Makes the open window fill the screen (the picture enlarged by the largest whole number that fits), or
// gives it back the client area of its scale.
void fill_screen(bool on);

}  // namespace window_detail
