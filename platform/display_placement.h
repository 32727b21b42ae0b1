// Where the picture stands in the window, for each display mode: one pure function from the mode, the
// window's drawable size and the menu bar to the destination rectangle, and its inverse for clicks.
// Platform-neutral, so every mode and size is tested without a window.
#pragma once

#include <cstdint>

namespace platform {

// How the picture fills the window. Fixed is the system's own window (the size of "拡大表示", fixed;
// fullscreen or a scaled desktop enlarge by whole numbers); the others make the window resizable.
enum class DisplayFit : uint8_t { Fixed = 0, WholeNumber = 1, Stretch = 2 };
constexpr int DisplayFitCount = 3;

struct DisplayMode {
    DisplayFit fit = DisplayFit::Fixed;
    bool aspect4x3 = false;  // shown at a 4:3 display aspect (its pixels taller than wide); not in Fixed
    bool smooth = false;     // sharp-bilinear: enlarged by a whole number, then smoothed to the last pixel
};

struct PlaceRect {
    int x, y, w, h;
};

// The picture's place, in drawable pixels, for a client of clientW x clientH picture pixels (320 x 224
// times the scale) in a drawable area of drawW x drawH whose top menuPixels belong to the menu bar.
// Fixed and WholeNumber: the largest whole number (at least 1) that fits, centred on black; Stretch: as
// large as fits with the aspect kept. Always at least one pixel across and down.
PlaceRect place_picture(const DisplayMode& mode, int drawW, int drawH, int menuPixels, int clientW, int clientH);

// A drawable pixel (x, y) as a client pixel of the picture, the inverse of place_picture; false outside.
bool picture_point(const PlaceRect& place, int clientW, int clientH, int x, int y, int* cx, int* cy);

// The whole-number enlargement that sharp-bilinear draws first (the largest that fits inside `place`).
int sharp_prescale(const PlaceRect& place, int clientW, int clientH);

}  // namespace platform
