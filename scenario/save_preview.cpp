// Our values beside each saved slot (when it was saved, a picture of the screen) and the dialogs' panel
// that shows them. The system's slot values are untouched by any of it; a slot without ours still loads.
#include "scenario/save_preview.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "formats/bytes.h"
#include "formats/picture.h"
#include "platform/comfort_text.h"
#include "platform/dialog_model.h"
#include "platform/registry.h"
#include "scenario/scenario.h"
#include "video/video.h"

namespace scenario {

namespace {

constexpr int16_t PanelPictureId = 2201, PanelTextId = 2202;
constexpr int16_t PanelWidth = 86;  // dialog units

PreviewValues made;
uint8_t picture[formats::VisibleWidth * formats::VisibleHeight];  // the screen as indices, scale 1
Preview shown;                                                  // the panel's slot, as read
int (*slotOfControl)(int16_t) = nullptr;

void point_at(platform::DialogModel& model, int16_t id, void*) {
    show_preview(model, slotOfControl != nullptr && id >= 0 ? slotOfControl(id) : -1);
}

}  // namespace

PreviewNames preview_names(int k) {
    PreviewNames n;
    std::snprintf(n.time, sizeof n.time, "PeloraSaveTime%d", k);
    std::snprintf(n.shot, sizeof n.shot, "PeloraSaveShot%d", k);
    return n;
}

const PreviewValues& make_preview(int64_t seconds) {
    for (int i = 0; i < 8; ++i) made.time[i] = static_cast<uint8_t>(static_cast<uint64_t>(seconds) >> (8 * i));
    made.hasShot = video::FrameBuffer != nullptr;
    if (!made.hasShot) return made;
    const formats::FrameSource frame{video::frame_pixels(), video::colour_table(), video::Layers.NarrowScreen == 1, 1};
    formats::picture_indices(frame, picture);
    uint8_t* out = made.shot;
    formats::put_le16(out, PreviewWidth);
    formats::put_le16(out + 2, PreviewHeight);
    const uint8_t* table = video::colour_table();  // blue, green, red, 0
    for (int c = 0; c < 256; ++c) {
        out[4 + 3 * c] = table[4 * c + 2];
        out[4 + 3 * c + 1] = table[4 * c + 1];
        out[4 + 3 * c + 2] = table[4 * c];
    }
    // Every fourth pixel of every fourth row: 320 x 224 becomes 80 x 56.
    uint8_t* indices = out + 4 + 3 * 256;
    for (int y = 0; y < PreviewHeight; ++y) {
        for (int x = 0; x < PreviewWidth; ++x) {
            indices[y * PreviewWidth + x] = picture[(4 * y + 1) * formats::VisibleWidth + 4 * x + 1];
        }
    }
    return made;
}

size_t add_preview_values(const PreviewValues& values, const PreviewNames& names, platform::StoreValue* out) {
    out[0] = platform::StoreValue{platform::BinaryValue, names.time, values.time, PreviewTimeBytes};
    if (!values.hasShot) return 1;
    out[1] = platform::StoreValue{platform::BinaryValue, names.shot, values.shot, PreviewShotBytes};
    return 2;
}

void delete_preview(int k) {
    const PreviewNames n = preview_names(k);
    platform::delete_value(n.time);
    platform::delete_value(n.shot);
}

void read_preview(int k, Preview& out) {
    out.hasTime = out.hasShot = false;
    out.width = out.height = 0;
    if (k < 0 || k >= SlotCount) return;
    const PreviewNames n = preview_names(k);
    uint8_t time[PreviewTimeBytes];
    uint32_t size = 0;
    if (platform::read_value(n.time, time, sizeof time, &size) == 0 && size == PreviewTimeBytes) {
        uint64_t seconds = 0;
        for (int i = 0; i < 8; ++i) seconds |= static_cast<uint64_t>(time[i]) << (8 * i);
        out.seconds = static_cast<int64_t>(seconds);
        out.hasTime = true;
    }
    static uint8_t shot[PreviewShotBytes];
    if (platform::read_value(n.shot, shot, sizeof shot, &size) != 0 || size != PreviewShotBytes) return;
    // Only the size this program writes is shown: anything else is another program's or damaged.
    if (formats::le16(shot) != PreviewWidth || formats::le16(shot + 2) != PreviewHeight) return;
    const uint8_t* palette = shot + 4;
    const uint8_t* indices = palette + 3 * 256;
    for (int i = 0; i < PreviewWidth * PreviewHeight; ++i) {
        const uint8_t* c = palette + 3 * indices[i];
        out.rgb[i] = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
    }
    out.width = PreviewWidth;
    out.height = PreviewHeight;
    out.hasShot = true;
}

void saved_at_text(int64_t seconds, char* out) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr ||
        std::strftime(out, SavedAtTextSize, "%Y/%m/%d %H:%M", &local) == 0) {
        std::snprintf(out, SavedAtTextSize, "?");
    }
}

void add_preview_panel(platform::DialogModel& model, int (*slot_of)(int16_t controlId)) {
    using platform::ControlKind;
    slotOfControl = slot_of;
    model.panelFirst = model.controlCount;
    // 80 x 56 pixels; a unit is about 1.7 pixels across and 1.5 down, so 80 x 62 units keep its shape.
    platform::add_control(model, PanelPictureId, ControlKind::Picture, "", 2, 2, 80, 62);
    platform::add_control(model, PanelTextId, ControlKind::Label, "", 2, 66, PanelWidth - 4, 27);
    model.point = point_at;
    model.pointed = -1;
    show_preview(model, -1);
}

void show_preview(platform::DialogModel& model, int k) {
    platform::DialogControl* text = platform::find_control(model, PanelTextId);
    if (text == nullptr) return;
    int32_t times[SlotCount];
    read_play_times(times);
    const bool used = k >= 0 && k < SlotCount && times[k] != 0;
    if (used) {
        read_preview(k, shown);
    } else {
        shown.hasTime = shown.hasShot = false;
    }
    char when[SavedAtTextSize];
    char playTime[PlayTimeTextSize];
    if (k < 0 || k >= SlotCount) {
        text->text[0] = '\0';
    } else if (!used) {
        std::snprintf(text->text, sizeof text->text, "No.%d  %s", k + 1, comfort_text::save_empty());
    } else if (shown.hasTime) {
        saved_at_text(shown.seconds, when);
        char line[64];
        std::snprintf(line, sizeof line, comfort_text::save_saved_at(), when);
        std::snprintf(text->text, sizeof text->text, "No.%d  %s\n%s", k + 1, play_time_text(times[k], playTime), line);
    } else {
        std::snprintf(text->text, sizeof text->text, "No.%d  %s\n%s", k + 1, play_time_text(times[k], playTime),
                      comfort_text::save_no_date());
    }
    if (shown.hasShot) {
        std::memcpy(model.picture, shown.rgb, sizeof shown.rgb);
        model.pictureW = shown.width;
        model.pictureH = shown.height;
    } else {
        model.pictureW = model.pictureH = 0;
    }
    ++model.pictureSerial;
}

}  // namespace scenario
