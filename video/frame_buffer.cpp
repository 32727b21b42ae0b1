// The frame buffer's bitmap header, the drawing origin, and the palette in both of its copies: the
// display palette's working copy (red, green, blue, flags) and the colour table (blue, green, red, 0).
#include <cstring>

#include "formats/bytes.h"
#include "formats/colour_word.h"
#include "video/video.h"

namespace video {

namespace {

constexpr uint8_t PaletteFlags = 5;  // reserved and no-collapse
constexpr int WorkingCopyHead = 4;   // version and entry count, 16 bits each

}  // namespace

void reset_draw_origin() {
    DrawOrigin = FrameBuffer == nullptr ? nullptr : frame_pixels() + formats::FrameMargin * formats::FrameWidth + formats::FrameMargin;
    RowStride = formats::FrameWidth;
}

int init_frame_header() {
    uint8_t* h = FrameBuffer + BitmapHeaderOffset;
    formats::put_le32(h + 0, 40);                                 // header size
    formats::put_le32(h + 4, formats::FrameWidth);                         // width
    formats::put_le32(h + 8, static_cast<uint32_t>(-formats::FrameHeight));  // top row first
    formats::put_le16(h + 12, 1);                                 // planes
    formats::put_le16(h + 14, 8);                                 // bits per pixel
    std::memset(h + 16, 0, 24);                          // compression, image size, resolutions, colours
    return 0;
}

void create_display_palette() {
    uint8_t* copy = PaletteWorkingCopy;
    if (copy == nullptr || (copy[0] == 0x00 && copy[1] == 0x03)) return;
    formats::put_le16(copy, 0x300);
    formats::put_le16(copy + 2, PaletteEntries);
    for (int i = 0; i < PaletteEntries; ++i) copy[WorkingCopyHead + 4 * i + 3] = PaletteFlags;
}

void set_palette_entry(int16_t index, int blue, int red, int green) {
    // The colour directive does not bound its running index: both tables hold 64 entries only.
    if (index < 0 || index >= PaletteEntries) return;
    uint8_t r = 0, g = 0, b = 0;
    if (index != PlaneBBlack) {
        r = formats::level_value(red);
        g = formats::level_value(green);
        b = formats::level_value(blue);
    }
    // The display palette stands for what a 256-colour screen realises; the colour table is what is shown.
    uint8_t* entry = PaletteWorkingCopy + WorkingCopyHead + 4 * index;
    entry[0] = r;
    entry[1] = g;
    entry[2] = b;
    entry[3] = PaletteFlags;
    uint8_t* shown = colour_table() + 4 * index;
    shown[0] = b;
    shown[1] = g;
    shown[2] = r;
    shown[3] = 0;
}

int load_palette(const uint8_t* colours) {
    for (int i = 0; i < PaletteEntries; ++i) {
        const formats::ColourLevels level = formats::scene_colour_levels(formats::be16(colours + 2 * i));
        set_palette_entry(static_cast<int16_t>(i), level.blue, level.red, level.green);
    }
    return 0;
}

}  // namespace video
