// The disc chooser's seam: a platform-neutral model of a list of places (this folder, the folder above,
// the CD drives, sub-folders, disc images) that the window draws as a modal list, and the CD drives the
// system has. What opening an entry does is the model's `open` function (app/disc_choice.cpp); a
// platform only draws the model, moves the selection and reports which entry was opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/result.h"

namespace platform {

enum class ChooserEntryKind : uint8_t { ThisFolder, Parent, Drive, Folder, Image };

struct ChooserEntry {
    ChooserEntryKind kind;
    char path[4096];  // what opening the entry reads: a folder, an image, a device
    char shown[320];  // UTF-8, as listed
};

struct ChooserModel {
    static constexpr int MaxEntries = 256;
    const char* title;       // UTF-8
    const char* openText;    // the button that opens the selected entry
    const char* cancelText;  // the button that closes without a choice
    char folder[4096];       // the folder listed, shown above the list
    char note[1024];         // a line below the list (why the last choice was refused); "" none
    int16_t entryCount;
    int16_t selected;        // the highlighted entry
    ChooserEntry entries[MaxEntries];
    // Opens entry `index` (Enter, a double click, the open button; Backspace opens the Parent entry). It
    // may refill the model (another folder). Returns true when the chooser is to close with a choice.
    bool (*open)(ChooserModel& model, int index, void* context);
    void* context;
};

// Runs the chooser modally on the interface thread; true when `open` returned true, false when it was
// cancelled (Escape, the cancel button, the window closed, a headless script ran out).
bool run_chooser(ChooserModel& model);

// ---- CD drives -----------------------------------------------------------------------------------------
constexpr int MaxCdDrives = 8;
struct CdDriveName {
    char device[256];  // /dev/sr0
    char name[160];    // the drive's vendor and model as it reports them, "" when it does not
};
// The CD drives the system has (through libcdio), at most `capacity`; returns how many.
int list_cd_drives(CdDriveName* out, int capacity);
// Tests only: list_cd_drives reports these paths (CUE sheets open as drives through libcdio's image driver)
// instead of the system's drives; count < 0 goes back to the system's.
void use_cd_drives_for_testing(const char* const* paths, int count);
struct Disc;
// Opens the drive `device` of list_cd_drives as a disc (a stand-in sheet through libcdio's image driver), or
// refuses with the reason. Close it with close_disc.
formats::Result<> open_cd_drive(Disc* disc, const char* device);

}  // namespace platform
