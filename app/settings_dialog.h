// The settings dialog (the resource DIALOG1) and the settings' place in the store: loading the setting
// words (state/setting_words.h) at start-up, saving them on "終了", and the dialog's model and rules,
// which every platform draws the same way.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace app {

// Control ids of DIALOG1.
enum : int16_t {
    SettingsClose = 1,
    SettingsDrive = 1001,
    SettingsRemix = 1003,
    SettingsPcmOff = 1004,
    SettingsLoopPlay = 1005,
    SettingsFrameSkip = 1006,
    SettingsLarge = 1007,
};

// Reads the six settings from the store (a missing value, one that does not fit 4 bytes, or one outside
// the setting's values gives the default), and the later edition's voice key "VoiceKeyStart" and
// "VoiceKeyStep" (each missing half keeps its built-in value).
void load_settings();
// Writes "Ver" and the six settings as they stand to the store.
void save_settings();
// Writes "Ver" and the six settings, each as the store had it unless it differs from its value when the
// settings dialog was last filled: the settings dialog's "終了", which stores only what the user changed.
void save_changed_settings();

// Fills `model` with DIALOG1 as the settings stand now.
void fill_settings_dialog(platform::DialogModel& model);
// The dialog's rules for a press of control `id`: a check box changes its setting at once, "終了" takes
// the drive, saves what the user changed (save_changed_settings) and resizes the window. Returns true when the dialog is to close.
bool press_settings_dialog(platform::DialogModel& model, int16_t id, void* context);
// Runs DIALOG1 modally (menu command 40005); returns what platform::run_dialog returned.
int16_t run_settings_dialog();

}  // namespace app
