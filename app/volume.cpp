// The volume's keys and its dialog: two lists of 0 to 100 % in steps of 10, a mute box and "閉じる".
#include "app/volume.h"

#include <algorithm>
#include <cstdio>

#include "app/control_texts.h"
#include "platform/dialog_model.h"
#include "platform/mix_volume.h"
#include "platform/notices.h"

namespace app {

namespace {

constexpr int ListEntries = 100 / VolumeStep + 1;

// The nearest step at or below `percent`.
int16_t entry_of(int percent) { return static_cast<int16_t>(std::clamp(percent, 0, 100) / VolumeStep); }

void fill_list(platform::DialogControl* list, int percent) {
    if (list == nullptr) return;
    int at = 0;
    for (int i = 0; i < ListEntries; ++i) {
        at += std::snprintf(list->text + at, sizeof list->text - static_cast<size_t>(at), "%d %%\n", i * VolumeStep);
    }
    list->selected = entry_of(percent);
}

void show_volume(platform::DialogModel& model) {
    const platform::Volume v = platform::volume();
    if (platform::DialogControl* list = platform::find_control(model, VolumeVoiceList)) list->selected = entry_of(v.voicePercent);
    if (platform::DialogControl* list = platform::find_control(model, VolumeMusicList)) list->selected = entry_of(v.musicPercent);
    if (platform::DialogControl* box = platform::find_control(model, VolumeMute)) box->checked = v.muted;
}

}  // namespace

void load_volume_settings() { platform::load_volume(); }

bool volume_key(KeyAction action) {
    platform::Volume v = platform::volume();
    switch (action) {
    case KeyAction::VoiceDown: v.voicePercent -= VolumeStep; break;
    case KeyAction::VoiceUp: v.voicePercent += VolumeStep; break;
    case KeyAction::MusicDown: v.musicPercent -= VolumeStep; break;
    case KeyAction::MusicUp: v.musicPercent += VolumeStep; break;
    case KeyAction::Mute: v.muted = !v.muted; break;
    default: return false;
    }
    platform::set_volume(v);
    platform::save_volume();
    const platform::Volume now = platform::volume();
    platform::notice_volume(now.voicePercent, now.musicPercent, now.muted);
    return true;
}

void fill_volume_dialog(platform::DialogModel& model) {
    model = platform::DialogModel{};
    model.title = volume_title_text();
    model.width = 150;
    model.height = 70;
    platform::add_control(model, 0, platform::ControlKind::Label, voice_volume_text(), 7, 9, 40, 10);
    fill_list(platform::add_control(model, VolumeVoiceList, platform::ControlKind::DropDown, "", 50, 7, 60, 12),
              platform::volume().voicePercent);
    platform::add_control(model, 0, platform::ControlKind::Label, music_volume_text(), 7, 25, 40, 10);
    fill_list(platform::add_control(model, VolumeMusicList, platform::ControlKind::DropDown, "", 50, 23, 60, 12),
              platform::volume().musicPercent);
    platform::add_control(model, VolumeMute, platform::ControlKind::CheckBox, mute_text(), 7, 41, 60, 10);
    if (platform::DialogControl* close =
            platform::add_control(model, VolumeClose, platform::ControlKind::Button, volume_close_text(), 95, 50, 48, 14)) {
        close->checked = true;  // the default button
    }
    show_volume(model);
    model.press = press_volume_dialog;
}

bool press_volume_dialog(platform::DialogModel& model, int16_t id, void*) {
    platform::Volume v = platform::volume();
    const platform::DialogControl* control = platform::find_control(model, id);
    switch (id) {
    case VolumeVoiceList:
        if (control != nullptr) v.voicePercent = std::clamp<int>(control->selected, 0, ListEntries - 1) * VolumeStep;
        break;
    case VolumeMusicList:
        if (control != nullptr) v.musicPercent = std::clamp<int>(control->selected, 0, ListEntries - 1) * VolumeStep;
        break;
    case VolumeMute: v.muted = !v.muted; break;
    case VolumeClose: platform::save_volume(); return true;
    default: return false;
    }
    platform::set_volume(v);
    show_volume(model);
    return false;
}

int16_t run_volume_dialog() {
    const platform::Volume opened = platform::volume();
    platform::DialogModel model;
    fill_volume_dialog(model);
    const int16_t closedBy = platform::run_dialog(model);
    if (closedBy != VolumeClose) platform::set_volume(opened);
    return closedBy;
}

}  // namespace app
