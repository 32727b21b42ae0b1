// The six settings in the store under their own names as 32-bit numbers, and DIALOG1 over the platform's
// dialog model: the check boxes act at once, only "終了" writes to the store.
#include "app/settings_dialog.h"

#include <cstdio>
#include <cstring>

#include "formats/bytes.h"
#include "platform/dialog_model.h"
#include "platform/registry.h"
#include "sound/sound.h"
#include "state/setting_words.h"

namespace app {

namespace {

constexpr int DriveCount = 26;

// A setting as the store and the dialog know it: its name, its default and the values it may take.
struct SettingRow {
    const char* name;
    std::atomic<int16_t>* value;
    int16_t fallback;
    int16_t lowest;
    int16_t highest;
};

// In the order they are read and written.
const SettingRow Rows[] = {
    {"Remix", &state::Remix, 0, 0, 1},         {"FrameSkip", &state::FrameSkip, 1, 0, 1},
    {"PcmOff", &state::PcmOff, 0, 0, 1},       {"LoopPlay", &state::LoopPlay, 0, 0, 1},
    {"CdDrive", &state::CdDrive, 16, 0, DriveCount - 1}, {"Large", &state::Large, 1, 1, 2},
};

constexpr int RowCount = sizeof Rows / sizeof Rows[0];

// What the store holds of each setting (as last loaded or saved), and each setting as the dialog opened:
// "終了" stores only what the user changed in the dialog, so a setting a command-line flag overrode for this
// run keeps its stored value.
int16_t Stored[RowCount] = {0, 1, 0, 0, 16, 1};
int16_t Opened[RowCount] = {0, 1, 0, 0, 16, 1};

// "Ver" and the six settings as `values` gives them, in one replace of the store, so that a kill never
// leaves them half new. A failure is named on stderr; the settings stay in effect.
void write_settings(const int16_t values[RowCount]) {
    uint8_t bytes[RowCount][4];
    platform::StoreValue batch[RowCount + 1] = {{platform::BinaryValue, "Ver", "0.35", 4}};
    for (int i = 0; i < RowCount; ++i) {
        const int32_t number = values[i];  // sign-extended
        for (int b = 0; b < 4; ++b) bytes[i][b] = static_cast<uint8_t>(static_cast<uint32_t>(number) >> (8 * b));
        batch[i + 1] = {platform::NumberValue, Rows[i].name, bytes[i], 4};
    }
    platform::write_values(batch, RowCount + 1);
}

// The low 16 bits of a stored number of at most 4 bytes, or false.
bool read_word(const char* name, int16_t* word) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (platform::read_value(name, bytes, sizeof bytes) != 0) return false;
    *word = static_cast<int16_t>(formats::le16(bytes));
    return true;
}

int16_t get(const std::atomic<int16_t>& value) { return state::setting(value); }

bool toggled_on(std::atomic<int16_t>& value) {
    const int16_t now = get(value) == 0 ? 1 : 0;
    state::set_setting(value, now);
    return now == 1;
}

void tick(platform::DialogModel& model, int16_t id, bool on) {
    if (platform::DialogControl* control = platform::find_control(model, id)) control->checked = on;
}

// The ticks as the settings stand: FrameSkip is shown inverted, as "do not drop frames".
void show_ticks(platform::DialogModel& model) {
    tick(model, SettingsRemix, get(state::Remix) == 1);
    tick(model, SettingsPcmOff, get(state::PcmOff) == 1);
    tick(model, SettingsLoopPlay, get(state::LoopPlay) == 1);
    tick(model, SettingsFrameSkip, get(state::FrameSkip) == 0);
    tick(model, SettingsLarge, get(state::Large) == 2);
}

}  // namespace

void load_settings() {
    for (int i = 0; i < RowCount; ++i) {
        const SettingRow& row = Rows[i];
        int16_t word = 0;
        // A value outside the setting's range (a file edited by hand, another program's value) would size
        // the window or build drive letters from nonsense: it counts as missing.
        const bool usable = read_word(row.name, &word) && word >= row.lowest && word <= row.highest;
        state::set_setting(*row.value, usable ? word : row.fallback);
        Stored[i] = usable ? word : row.fallback;
    }
    sound::VoiceKey key{sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep};
    int16_t word = 0;
    if (read_word("VoiceKeyStart", &word)) key.start = static_cast<uint16_t>(word);
    if (read_word("VoiceKeyStep", &word)) key.step = static_cast<uint16_t>(word);
    sound::set_voice_key(key);
}

void save_settings() {
    for (int i = 0; i < RowCount; ++i) Stored[i] = get(*Rows[i].value);
    write_settings(Stored);
}

void save_changed_settings() {
    for (int i = 0; i < RowCount; ++i) {
        const int16_t now = get(*Rows[i].value);
        if (now != Opened[i]) Stored[i] = now;
    }
    write_settings(Stored);
}

void fill_settings_dialog(platform::DialogModel& model) {
    using platform::ControlKind;
    model = platform::DialogModel{};
    model.title = "PELORA - 設定";
    model.width = 220;
    model.height = 120;
    model.press = press_settings_dialog;
    platform::add_control(model, -1, ControlKind::GroupBox, "プレイモード設定", 5, 5, 100, 35);
    platform::add_control(model, -1, ControlKind::GroupBox, "ファイルモード設定", 110, 5, 100, 35);
    platform::add_control(model, -1, ControlKind::GroupBox, "共通設定", 5, 45, 205, 50);
    platform::add_control(model, SettingsClose, ControlKind::Button, "終了", 160, 100, 50, 15);
    model.controls[model.controlCount - 1].checked = true;  // the default button
    platform::add_control(model, -1, ControlKind::Label, "CD-ROMドライブ", 10, 20, 57, 15);
    char letters[DriveCount * 2 + 1];
    for (int i = 0; i < DriveCount; ++i) {
        letters[2 * i] = static_cast<char>('A' + i);
        letters[2 * i + 1] = '\n';
    }
    letters[DriveCount * 2] = '\0';
    platform::add_control(model, SettingsDrive, ControlKind::DropDown, letters, 70, 20, 25, 90);
    model.controls[model.controlCount - 1].selected = get(state::CdDrive);
    platform::add_control(model, SettingsLoopPlay, ControlKind::CheckBox, "くり返し再生", 115, 20, 80, 15);
    platform::add_control(model, SettingsRemix, ControlKind::CheckBox, "REMIXデータ", 15, 55, 80, 15);
    platform::add_control(model, SettingsPcmOff, ControlKind::CheckBox, "Soundオフ", 15, 70, 80, 15);
    platform::add_control(model, SettingsFrameSkip, ControlKind::CheckBox, "コマ落ちさせない", 115, 70, 80, 15);
    platform::add_control(model, SettingsLarge, ControlKind::CheckBox, "拡大表示", 115, 55, 80, 15);
    show_ticks(model);
    for (int i = 0; i < RowCount; ++i) Opened[i] = get(*Rows[i].value);
}

bool press_settings_dialog(platform::DialogModel& model, int16_t id, void*) {
    switch (id) {
        case SettingsRemix:
            toggled_on(state::Remix);
            break;
        case SettingsPcmOff:
            // Silenced now, not at the next voice: the user asked for quiet.
            if (toggled_on(state::PcmOff)) sound::stop_voice();
            break;
        case SettingsLoopPlay:
            toggled_on(state::LoopPlay);
            break;
        case SettingsFrameSkip:
            toggled_on(state::FrameSkip);
            break;
        case SettingsLarge:
            state::set_setting(state::Large, get(state::Large) == 1 ? 2 : 1);
            break;
        case SettingsClose: {
            const platform::DialogControl* drive = platform::find_control(model, SettingsDrive);
            if (drive != nullptr && drive->selected >= 0 && drive->selected < DriveCount)
                state::set_setting(state::CdDrive, drive->selected);
            save_changed_settings();
            platform::set_window_scale(get(state::Large) == 2 ? 2 : 1);
            return true;
        }
        default:
            return false;
    }
    show_ticks(model);
    return false;
}

int16_t run_settings_dialog() {
    static platform::DialogModel model;  // large: kept out of the interface thread's stack
    fill_settings_dialog(model);
    return platform::run_dialog(model);
}

}  // namespace app
