// The display dialog of our own (under the options menu, after the system's item) and the display mode's
// place in the store: how the picture fills the window, 4:3, smoothing, the window's size, and whether
// messages show on screen. Its rules run over the platform's dialog model, so they are tested without a
// window.
#pragma once

#include <cstdint>

#include "platform/display_placement.h"
#include "platform/platform.h"

namespace app {

// The menu command of the display dialog (after the system's 40002 to 40006 and our 40011).
constexpr int DisplayCommand = 40012;

// Our own values in the store (32-bit numbers), named apart from the system's.
inline constexpr const char* DisplayFitValue = "PeloraDisplayFit";        // 0 fixed, 1 whole number, 2 stretch
inline constexpr const char* DisplayAspectValue = "PeloraDisplayAspect";  // 1: 4:3
inline constexpr const char* DisplaySmoothValue = "PeloraDisplaySmooth";  // 1: sharp-bilinear
inline constexpr const char* WindowWidthValue = "PeloraWindowWidth";      // points, the menu bar included
inline constexpr const char* WindowHeightValue = "PeloraWindowHeight";
inline constexpr const char* NoticesValue = "PeloraNotices";              // 0: no messages on screen

// Control ids of the display dialog.
enum : int16_t {
    DisplayClose = 1,
    DisplayFixed = 2101,
    DisplayWholeNumber = 2102,
    DisplayStretch = 2103,
    DisplayAspect = 2104,
    DisplaySmooth = 2105,
    DisplayNotices = 2106,
};

struct DisplaySettings {
    platform::DisplayMode mode;
    int windowW = 0, windowH = 0;  // 0: none remembered
    bool notices = true;
};

// What the store holds (a value missing or out of range gives its default: the system's fixed window,
// messages on).
DisplaySettings load_display_settings();
// Writes every value of `settings` to the store.
void save_display_settings(const DisplaySettings& settings);
// At start-up, after the window opened: the stored mode, size and messages applied to the window.
void apply_stored_display();
// Before the window closes: a resizable window's size is remembered.
void remember_window_size();

// Fills `model` with the display dialog as `settings` stand.
void fill_display_dialog(platform::DialogModel& model, DisplaySettings& settings);
// A press: the choice applies to the window at once and is stored; "閉じる" closes the dialog. 4:3 and
// smoothing are greyed in the fixed window, which keeps the system's own picture.
bool press_display_dialog(platform::DialogModel& model, int16_t id, void* context);
// Runs the display dialog modally (menu command DisplayCommand).
int16_t run_display_dialog();

}  // namespace app
