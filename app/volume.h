// The volume of voices and music, and the mute (platform/mix_volume.h): changed by the keys of our own
// (app/key_map.h) and by the volume dialog of our own under the options menu, stored at once as values of
// our own. The dialog's rules are platform-neutral, over the platform's dialog model.
#pragma once

#include <cstdint>

#include "app/key_map.h"
#include "platform/platform.h"

namespace app {

// The volume dialog's menu command, after the system's item of the options menu.
constexpr int VolumeCommand = 40101;
// One press of a volume key changes its volume by this many percent.
constexpr int VolumeStep = 10;

// Control ids of the volume dialog.
enum : int16_t {
    VolumeClose = 1,
    VolumeVoiceList = 2001,
    VolumeMusicList = 2002,
    VolumeMute = 2003,
};

// Reads the volume from the store and sets it.
void load_volume_settings();
// Does a volume key's action (VoiceDown ... Mute) and stores the volume; false for any other action.
bool volume_key(KeyAction action);

// Fills `model` with the volume dialog as the volume stands now.
void fill_volume_dialog(platform::DialogModel& model);
// A press in the dialog: a list sets its volume at once (to its entry `selected`, in steps of 10 %), the
// mute box toggles the mute, "閉じる" stores the volume and closes. True when the dialog is to close.
bool press_volume_dialog(platform::DialogModel& model, int16_t id, void* context);
// Runs the dialog (menu command VolumeCommand); dismissed, it puts the volume back as it was.
int16_t run_volume_dialog();

}  // namespace app
