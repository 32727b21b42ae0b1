// Saved games you recognise (ours, beside the system's slot values): the date and time a slot was saved
// and a small picture of the screen then, kept in values of our own next to the slot's, and the panel of
// the save/load and replay/load dialogs that shows them for the slot under the pointer or the focus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/registry.h"

namespace scenario {

// Our values of slot k: "PeloraSaveTime%d", 8 bytes, the seconds since 1970 (UTC) little-endian; and
// "PeloraSaveShot%d", the picture: width and height as 2 bytes each, 256 colours of red, green, blue,
// then width x height colour indices, row by row.
constexpr int PreviewWidth = platform::DialogModel::MaxPictureWidth;    // 80: a quarter of the picture
constexpr int PreviewHeight = platform::DialogModel::MaxPictureHeight;  // 56
constexpr uint32_t PreviewTimeBytes = 8;
constexpr uint32_t PreviewShotBytes = 4 + 3 * 256 + PreviewWidth * PreviewHeight;
struct PreviewNames {
    char time[24], shot[24];
};
PreviewNames preview_names(int k);

// Our values for a save of slot k now: the time `seconds` and the screen as the frame buffer holds it
// (nothing of it when no buffers are allocated). The bytes stay valid until the next call.
struct PreviewValues {
    uint8_t time[PreviewTimeBytes];
    uint8_t shot[PreviewShotBytes];
    bool hasShot;
};
const PreviewValues& make_preview(int64_t seconds);
// Puts make_preview's values of a slot named `names` in `out` (room for two), for the slot's one replace
// of the store; returns how many (the time, and the picture when there is one).
size_t add_preview_values(const PreviewValues& values, const PreviewNames& names, platform::StoreValue* out);
// Deletes slot k's values of ours.
void delete_preview(int k);

// What the store holds of slot k's values of ours: false for each that is missing or malformed.
struct Preview {
    bool hasTime;
    int64_t seconds;
    bool hasShot;
    int16_t width, height;
    uint32_t rgb[PreviewWidth * PreviewHeight];  // 0x00RRGGBB
};
void read_preview(int k, Preview& out);
// "YYYY/MM/DD HH:MM" in local time.
constexpr size_t SavedAtTextSize = 32;
void saved_at_text(int64_t seconds, char* out);

// Adds the panel beside the dialog (its own controls, size and place unchanged), with the slot its point
// function finds for a control id.
void add_preview_panel(platform::DialogModel& model, int (*slot_of)(int16_t controlId));
// Shows slot k (-1: none) in the model's panel.
void show_preview(platform::DialogModel& model, int k);

}  // namespace scenario
