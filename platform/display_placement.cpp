// The picture's place in the window for each display mode, and clicks mapped back to its pixels.
#include "platform/display_placement.h"

#include <algorithm>
#include <cstdint>

namespace platform {

PlaceRect place_picture(const DisplayMode& mode, int drawW, int drawH, int menuPixels, int clientW, int clientH) {
    clientW = std::max(1, clientW);
    clientH = std::max(1, clientH);
    const int areaW = std::max(0, drawW);
    const int areaH = std::max(0, drawH - std::max(0, menuPixels));
    // The shape the picture is shown at: its own, or 4:3 (the same width, its height three quarters of
    // it). The system's fixed window keeps its own shape.
    const bool tall = mode.aspect4x3 && mode.fit != DisplayFit::Fixed;
    const int64_t shapeW = clientW;
    const int64_t shapeH = tall ? (static_cast<int64_t>(clientW) * 3 + 2) / 4 : clientH;
    int64_t w, h;
    if (mode.fit == DisplayFit::Stretch) {
        // As large as fits: limited by the width or by the height, whichever is tighter.
        if (static_cast<int64_t>(areaW) * shapeH <= static_cast<int64_t>(areaH) * shapeW) {
            w = areaW;
            h = (static_cast<int64_t>(areaW) * shapeH + shapeW / 2) / shapeW;
        } else {
            h = areaH;
            w = (static_cast<int64_t>(areaH) * shapeW + shapeH / 2) / shapeH;
        }
    } else {
        const int64_t k = std::max<int64_t>(1, std::min<int64_t>(areaW / shapeW, areaH / shapeH));
        w = shapeW * k;
        h = shapeH * k;
    }
    w = std::max<int64_t>(1, w);
    h = std::max<int64_t>(1, h);
    PlaceRect place;
    place.w = static_cast<int>(w);
    place.h = static_cast<int>(h);
    place.x = static_cast<int>((areaW - w) / 2);
    place.y = std::max(0, menuPixels) + static_cast<int>(std::max<int64_t>(0, (areaH - h) / 2));
    return place;
}

bool picture_point(const PlaceRect& place, int clientW, int clientH, int x, int y, int* cx, int* cy) {
    if (place.w <= 0 || place.h <= 0) return false;
    if (x < place.x || y < place.y || x >= place.x + place.w || y >= place.y + place.h) return false;
    // A drawable pixel belongs to the picture pixel its centre falls in, as nearest-pixel scaling samples
    // it: exact for a whole-number enlargement, and never outside the picture for a stretch.
    *cx = static_cast<int>((static_cast<int64_t>(x - place.x) * 2 + 1) * clientW / (2 * static_cast<int64_t>(place.w)));
    *cy = static_cast<int>((static_cast<int64_t>(y - place.y) * 2 + 1) * clientH / (2 * static_cast<int64_t>(place.h)));
    return true;
}

int sharp_prescale(const PlaceRect& place, int clientW, int clientH) {
    if (clientW <= 0 || clientH <= 0) return 1;
    return std::max(1, std::min(place.w / clientW, place.h / clientH));
}

}  // namespace platform
