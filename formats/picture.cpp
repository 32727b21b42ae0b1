// The picture of a presented frame: a nearest-pixel stretch of the visible area, the stand-in for the
// window system's stretch blit.
#include "formats/picture.h"

#include <cstring>

namespace formats {

namespace {

int scale_of(const FrameSource& frame) { return frame.scale == 2 ? 2 : 1; }

// Source column of every picture column: left edge at column 8, `source` columns over the width.
void column_map(const FrameSource& frame, uint16_t* columns) {
    const int width = picture_width(frame);
    const int source = frame.narrow ? NarrowWidth : VisibleWidth;
    for (int x = 0; x < width; ++x) columns[x] = static_cast<uint16_t>(FrameMargin + x * source / width);
}

}  // namespace

int picture_width(const FrameSource& frame) { return VisibleWidth * scale_of(frame); }
int picture_height(const FrameSource& frame) { return VisibleHeight * scale_of(frame); }

void picture_indices(const FrameSource& frame, uint8_t* out) {
    uint16_t columns[PictureMaxWidth];
    column_map(frame, columns);
    const int width = picture_width(frame), height = picture_height(frame), scale = scale_of(frame);
    // The usual picture takes each row's columns in order: whole rows are copied.
    bool inOrder = true;
    for (int x = 1; x < width && inOrder; ++x) inOrder = columns[x] == columns[0] + x;
    for (int y = 0; y < height; ++y, out += width) {
        const uint8_t* row = frame.pixels + (FrameMargin + y / scale) * FrameWidth;
        if (inOrder) {
            std::memcpy(out, row + columns[0], static_cast<size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x) out[x] = row[columns[x]];
    }
}

void picture_rgb(const FrameSource& frame, uint32_t* out) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = frame.colourTable + 4 * i;  // blue, green, red, 0
        colours[i] = static_cast<uint32_t>(entry[2]) << 16 | static_cast<uint32_t>(entry[1]) << 8 | entry[0];
    }
    uint16_t columns[PictureMaxWidth];
    column_map(frame, columns);
    const int width = picture_width(frame), height = picture_height(frame), scale = scale_of(frame);
    for (int y = 0; y < height; ++y, out += width) {
        const uint8_t* row = frame.pixels + (FrameMargin + y / scale) * FrameWidth;
        for (int x = 0; x < width; ++x) out[x] = colours[row[columns[x]]];
    }
}

}  // namespace formats
