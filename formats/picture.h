// The picture the window shows, made from a presented frame: the visible 320 x 224 area of the frame
// buffer (in narrow mode its left 256 columns stretched to the full width), at scale 1 or 2. Platform-
// neutral: the headless platform and the tools keep it as palette indices, the window uploads its colours.
#pragma once

#include <cstdint>


namespace formats {

// The frame buffer's geometry: 336 x 240 pixels, of which the 320 x 224 inside a margin of 8 show (in
// narrow mode the left 256 columns of them, stretched). Whole cells may stick out of the visible area by up
// to 7 pixels, into the margin.
constexpr int FrameWidth = 336;
constexpr int FrameHeight = 240;
constexpr int FrameMargin = 8;
constexpr int VisibleWidth = 320;
constexpr int VisibleHeight = 224;
constexpr int NarrowWidth = 256;

// The frame to present: the 336 x 240 pixels of the frame buffer, its 256-entry colour table
// (blue, green, red, 0) and whether only the narrow 256-column area is shown.
struct FrameSource {
    const uint8_t* pixels;
    const uint8_t* colourTable;
    bool narrow;
    int scale;  // 1 or 2
};

constexpr int PictureMaxWidth = 2 * VisibleWidth;
constexpr int PictureMaxHeight = 2 * VisibleHeight;

// The picture's size for the frame's scale (any scale other than 2 counts as 1).
int picture_width(const FrameSource& frame);
int picture_height(const FrameSource& frame);

// Writes the picture as palette indices, row by row, picture_width x picture_height bytes.
void picture_indices(const FrameSource& frame, uint8_t* out);
// Writes the picture as 0x00RRGGBB pixels coloured through the frame's colour table.
void picture_rgb(const FrameSource& frame, uint32_t* out);

}  // namespace formats
