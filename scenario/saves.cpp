// Saved games: the choice history, the five slots of values in the store, and the save/load dialog
// DIALOG2 and the replay/load dialog DIALOG3 as models of their controls with what each press does.
// Values are written and read byte by byte, little-endian, as the registry holds them.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/engine.h"
#include "formats/bytes.h"
#include "platform/dialog_model.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "scenario/save_preview.h"
#include "scenario/scenario.h"
#include "state/input.h"

namespace scenario {

namespace {

// Sizes of the stored values: 4 bytes for a number and 2 for each flag or history entry.
// read_exact compares against them on a load, so changing FlagCount or HistoryEntries makes slots
// saved before the change unloadable.
constexpr uint32_t NumberBytes = 4;
constexpr uint32_t FlagBytes = 2 * engine::FlagCount;   // 200
constexpr uint32_t HistoryBytes = 2 * HistoryEntries;  // 128

// The longest name, such as "sav_histptr0", takes 13 bytes with its terminator, so 16 suffice for
// a one-digit slot.
struct SlotNames {
    char playTime[16], position[16], flags[16], historyIndex[16], history[16];
};
// Slots count from 0 in the store but from 1 on the screen: the row "DATA1" is k = 0 and uses
// "sav_playtm0".
SlotNames names_of(int k) {
    SlotNames n;
    std::snprintf(n.playTime, sizeof n.playTime, "sav_playtm%d", k);
    std::snprintf(n.position, sizeof n.position, "sav_infoadd%d", k);
    std::snprintf(n.flags, sizeof n.flags, "sav_drcflg%d", k);
    std::snprintf(n.historyIndex, sizeof n.historyIndex, "sav_histptr%d", k);
    std::snprintf(n.history, sizeof n.history, "sav_hist%d", k);
    return n;
}

// The saved values are little-endian: numbers of 4 bytes, and arrays of 2-byte words.
void put32(uint8_t* p, int32_t v) { formats::put_le32(p, static_cast<uint32_t>(v)); }
int32_t get32(const uint8_t* p) { return static_cast<int32_t>(formats::le32(p)); }
void put16s(uint8_t* p, const int16_t* v, int count) {
    for (int i = 0; i < count; ++i) formats::put_le16(p + 2 * i, static_cast<uint16_t>(v[i]));
}
void get16s(const uint8_t* p, int16_t* v, int count) {
    for (int i = 0; i < count; ++i) v[i] = static_cast<int16_t>(formats::le16(p + 2 * i));
}

// The values of slot k that a load needs, read from one state of the store (another program may save
// between two reads): true when each is there with exactly its size.
struct SlotBytes {
    uint8_t playTime[NumberBytes], position[NumberBytes], flags[FlagBytes], historyIndex[NumberBytes],
        history[HistoryBytes];
};
bool read_slot(const SlotNames& n, SlotBytes& b, bool historyOnly) {
    platform::StoreRead reads[] = {
        {n.history, b.history, HistoryBytes, 0, false},
        {n.playTime, b.playTime, NumberBytes, 0, false},
        {n.position, b.position, NumberBytes, 0, false},
        {n.flags, b.flags, FlagBytes, 0, false},
        {n.historyIndex, b.historyIndex, NumberBytes, 0, false},
    };
    const size_t count = historyOnly ? 1 : sizeof reads / sizeof reads[0];
    platform::read_values(reads, count);
    for (size_t i = 0; i < count; ++i) {
        if (!reads[i].found || reads[i].size != reads[i].capacity) return false;
    }
    return true;
}

// A save that failed in the save/load dialog, told in a box of our own once the dialog has closed.
struct SaveFailure {
    int slot = -1;
    char why[SaveReasonSize] = {};
};
SaveFailure PendingFailure;

bool valid_slot(int k) { return k >= 0 && k < SlotCount; }

// PlayState becomes Finished (the running scene ends) unless the window asked for a stop meanwhile.
void finish_scene() { state::enter_play_state(state::Finished); }

// Reports an action to the observer if one is set; slot is -1 for actions that concern no slot.
void tell(int dialog, const char* action, int slot) {
    if (Observers.dialogAction != nullptr) Observers.dialogAction(dialog, action, slot);
}

bool confirm(const char* format, int k) {
    char text[128];
    std::snprintf(text, sizeof text, platform::ui_text(format), k + 1);
    return platform::ask_yes_no(text);
}

void add(platform::DialogModel& m, int16_t id, platform::ControlKind kind, const char* text, int16_t x, int16_t y,
         int16_t width, int16_t height, bool enabled = true, bool isDefault = false) {
    // The caller gets no sign of a control that could not be added; later lookups by its id then
    // find nothing.
    if (platform::DialogControl* c = platform::add_control(m, id, kind, text, x, y, width, height)) {
        c->enabled = enabled;
        c->checked = isDefault;
    }
}

platform::DialogControl* control(platform::DialogModel& m, int16_t id) { return platform::find_control(m, id); }

// An id that the dialog does not have counts as disabled, so the press handlers drop it in their
// first test.
bool enabled(platform::DialogModel& m, int16_t id) {
    const platform::DialogControl* c = control(m, id);
    return c != nullptr && c->enabled;
}

// ---- DIALOG2 -----------------------------------------------------------------------------------------
constexpr int16_t CancelId = 2;
// Each id is the base of a run of SlotCount ids, with k added: SAVE is 1011 to 1015, LOAD 1016 to
// 1020, the times 1021 to 1025. The runs touch, so a sixth slot would make them overlap.
constexpr int16_t SaveId = 1011, LoadId = 1016, SaveTimeId = 1021;

// The slot of a control of DIALOG2's rows, for the panel of ours; -1 for the others.
int save_load_slot(int16_t id) {
    for (const int16_t first : {SaveId, LoadId, SaveTimeId}) {
        if (id >= first && id < first + SlotCount) return id - first;
    }
    return -1;
}

void refresh_save_load_dialog(platform::DialogModel& m) {
    int32_t times[SlotCount];
    read_play_times(times);
    for (int k = 0; k < SlotCount; ++k) {
        control(m, static_cast<int16_t>(LoadId + k))->enabled = times[k] != 0;
        play_time_text(times[k], control(m, static_cast<int16_t>(SaveTimeId + k))->text);
    }
}

bool press_save_load_dialog(platform::DialogModel& m, int16_t id, void*) {
    // A press of a greyed button is not a press (a script, or a platform that reports one, may send it).
    if (!enabled(m, id)) return false;
    if (id == CancelId) {
        tell(SaveLoadDialog, "close", -1);
        return true;
    }
    if (id >= SaveId && id < SaveId + SlotCount) {
        const int k = id - SaveId;
        if (!confirm(platform::ui_mark("No.%dにセーブします"), k)) return false;
        // The dialog closes as after any save; a failure is told after it, and the slot stays as it was.
        if (save_game(k, PendingFailure.why) == 0) {
            tell(SaveLoadDialog, "save", k);
        } else {
            PendingFailure.slot = k;
            tell(SaveLoadDialog, "save failed", k);
        }
        return true;
    }
    if (id >= LoadId && id < LoadId + SlotCount) {
        const int k = id - LoadId;
        if (!confirm(platform::ui_mark("No.%dをロードします"), k)) return false;
        // A slot that cannot be restored whole is left alone: the dialog stays as after No.
        if (load_game(LoadKind, k) < 0) return false;
        tell(SaveLoadDialog, "load", k);
        finish_scene();
        return true;
    }
    return false;
}

// ---- DIALOG3 -----------------------------------------------------------------------------------------
constexpr int16_t StartId = 2;
// These runs of five ids also lie end to end: 1026 to 1030, 1031 to 1035, 1036 to 1040 and 1041 to
// 1045.
constexpr int16_t ReplayId = 1026, ReplayLoadId = 1031, ReplayTimeId = 1036, DeleteId = 1041;

// The slot of a control of DIALOG3's rows, for the panel of ours; -1 for the others.
int replay_load_slot(int16_t id) {
    for (const int16_t first : {ReplayId, ReplayLoadId, ReplayTimeId, DeleteId}) {
        if (id >= first && id < first + SlotCount) return id - first;
    }
    return -1;
}

void refresh_replay_load_dialog(platform::DialogModel& m) {
    int32_t times[SlotCount];
    read_play_times(times);
    for (int k = 0; k < SlotCount; ++k) {
        const bool used = times[k] != 0;
        control(m, static_cast<int16_t>(ReplayId + k))->enabled = used;
        control(m, static_cast<int16_t>(ReplayLoadId + k))->enabled = used;
        control(m, static_cast<int16_t>(DeleteId + k))->enabled = used;
        play_time_text(times[k], control(m, static_cast<int16_t>(ReplayTimeId + k))->text);
    }
}

bool press_replay_load_dialog(platform::DialogModel& m, int16_t id, void* context) {
    int& result = *static_cast<int*>(context);
    if (!enabled(m, id)) return false;
    if (id == StartId) {
        result = 0;
        tell(ReplayLoadDialog, "start", -1);
        return true;
    }
    if (id >= ReplayId && id < ReplayId + SlotCount) {
        const int k = id - ReplayId;
        if (!confirm(platform::ui_mark("No.%dをリプレイします"), k) || load_game(ReplayKind, k) < 0) return false;
        result = 1;
        tell(ReplayLoadDialog, "replay", k);
        return true;
    }
    if (id >= ReplayLoadId && id < ReplayLoadId + SlotCount) {
        const int k = id - ReplayLoadId;
        if (!confirm(platform::ui_mark("No.%dをロードします"), k) || load_game(LoadKind, k) < 0) return false;
        result = 0;
        tell(ReplayLoadDialog, "load", k);
        return true;
    }
    if (id >= DeleteId && id < DeleteId + SlotCount) {
        const int k = id - DeleteId;
        if (!confirm(platform::ui_mark("No.%dを削除します"), k)) return false;
        delete_game(k);
        tell(ReplayLoadDialog, "delete", k);
        refresh_replay_load_dialog(m);
        show_preview(m, k);
        return false;
    }
    return false;
}

const char* const DataLabels[SlotCount] = {platform::ui_mark("・DATA1"), platform::ui_mark("・DATA2"),
                                           platform::ui_mark("・DATA3"), platform::ui_mark("・DATA4"),
                                           platform::ui_mark("・DATA5")};

}  // namespace

void reset_history() {
    for (int16_t& entry : Saves.ChoiceHistory) entry = -1;
    Saves.HistoryIndex = 0;
}

int read_play_times(int32_t times[SlotCount]) {
    SlotNames names[SlotCount];
    uint8_t bytes[SlotCount][NumberBytes];
    platform::StoreRead reads[SlotCount];
    for (int k = 0; k < SlotCount; ++k) {
        names[k] = names_of(k);
        reads[k] = {names[k].playTime, bytes[k], NumberBytes, 0, false};
    }
    platform::read_values(reads, SlotCount);
    for (int k = 0; k < SlotCount; ++k) times[k] = reads[k].found && reads[k].size == NumberBytes ? get32(bytes[k]) : 0;
    return 0;
}

int save_game(int k, char* why) {
    if (why != nullptr) why[0] = '\0';
    if (!valid_slot(k)) return -1;
    const SlotNames n = names_of(k);
    uint8_t playTime[NumberBytes], position[NumberBytes], flags[FlagBytes], historyIndex[NumberBytes],
        history[HistoryBytes];
    put32(playTime, state::word(state::PlaySeconds));
    put32(position, Script.SceneMark - (state::play_mode() == state::SaveDialogMode ? 10 : 0));
    put16s(flags, engine::Engine.DirectiveFlags, engine::FlagCount);
    put32(historyIndex, Script.SceneMarkHistoryIndex);
    put16s(history, Saves.ChoiceHistory, HistoryEntries);
    // Every value of the save, in the system's order, in one replace of the store: a kill at any moment
    // leaves the old slot or the new one. A value of our own joins this list.
    platform::StoreValue values[] = {
        {platform::BinaryValue, "Ver", "0.35", 4},
        {platform::NumberValue, n.playTime, playTime, NumberBytes},
        {platform::NumberValue, n.position, position, NumberBytes},
        {platform::BinaryValue, n.flags, flags, FlagBytes},
        {platform::NumberValue, n.historyIndex, historyIndex, NumberBytes},
        {platform::BinaryValue, n.history, history, HistoryBytes},
        // Ours, after the system's: when it was saved and a picture of the screen.
        {}, {},
    };
    const PreviewNames ours = preview_names(k);
    const size_t count = 6 + add_preview_values(make_preview(static_cast<int64_t>(std::time(nullptr))), ours, values + 6);
    return platform::write_values(values, count, why, why != nullptr ? SaveReasonSize : 0);
}

int load_game(int kind, int k) {
    if (!valid_slot(k)) return -1;
    const SlotNames n = names_of(k);
    // Everything is read and checked before anything is restored, so a damaged slot changes nothing.
    SlotBytes b;
    if (!read_slot(n, b, kind != LoadKind)) return -1;
    if (kind == LoadKind) {
        const int32_t cursor = get32(b.position);
        const int16_t historyIndex = static_cast<int16_t>(get32(b.historyIndex));
        if (cursor < 0 || cursor > Script.length || historyIndex < 0 || historyIndex > HistoryEntries) return -1;
        state::set_word(state::PlaySeconds, get32(b.playTime));
        Script.ScriptCursor = cursor;
        get16s(b.flags, engine::Engine.DirectiveFlags, engine::FlagCount);
        Saves.HistoryIndex = historyIndex;
    }
    get16s(b.history, Saves.ChoiceHistory, HistoryEntries);
    return 0;
}

int delete_game(int k) {
    if (!valid_slot(k)) return -1;
    platform::delete_value(names_of(k).playTime);
    delete_preview(k);
    return 0;
}

// The out buffer must hold PlayTimeTextSize bytes.
char* play_time_text(int32_t seconds, char* out) {
    if (seconds == 0) {
        std::snprintf(out, PlayTimeTextSize, "--------");
        return out;
    }
    // The store holds an unsigned double word; so is it counted.
    const uint32_t s = static_cast<uint32_t>(seconds);
    // 3725 seconds give 01:02:05. Hours are not wrapped or cut to two digits: the largest value,
    // 4294967295, gives 1193046:28:15, which still fits the buffer.
    std::snprintf(out, PlayTimeTextSize, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return out;
}

void fill_save_load_dialog(platform::DialogModel& m) {
    using platform::ControlKind;
    m = platform::DialogModel{};
    m.title = platform::ui_text("PELORA - セーブ/ロード");
    m.width = 171;
    m.height = 113;
    add(m, CancelId, ControlKind::Button, platform::ui_text("ｷｬﾝｾﾙ"), 112, 91, 50, 14, true, true);
    for (int k = 0; k < SlotCount; ++k) {
        const int16_t y = static_cast<int16_t>(3 + 16 * k);
        add(m, static_cast<int16_t>(SaveId + k), ControlKind::Button, "SAVE", 33, y, 32, 13);
        add(m, static_cast<int16_t>(LoadId + k), ControlKind::Button, "LOAD", 68, y, 32, 13, false);
        add(m, -1, ControlKind::Label, platform::ui_text(DataLabels[k]), 2, static_cast<int16_t>(y + 2), 30, 14);
        add(m, static_cast<int16_t>(SaveTimeId + k), ControlKind::Field, "", 108, y, 54, 13);
    }
    m.press = press_save_load_dialog;
    add_preview_panel(m, save_load_slot);
    refresh_save_load_dialog(m);
}

void fill_replay_load_dialog(platform::DialogModel& m) {
    using platform::ControlKind;
    m = platform::DialogModel{};
    m.title = platform::ui_text("PELORA - リプレイ/ロード");
    m.width = 198;
    m.height = 109;
    add(m, StartId, ControlKind::Button, platform::ui_text("最初から"), 3, 5, 62, 14, true, true);
    for (int k = 0; k < SlotCount; ++k) {
        const int16_t y = static_cast<int16_t>(23 + 16 * k);
        add(m, static_cast<int16_t>(ReplayId + k), ControlKind::Button, "REPLAY", 33, y, 32, 13, false);
        add(m, static_cast<int16_t>(ReplayLoadId + k), ControlKind::Button, "LOAD", 68, y, 32, 13, false);
        add(m, static_cast<int16_t>(DeleteId + k), ControlKind::Button, "DEL", 167, y, 24, 13, false);
        add(m, -1, ControlKind::Label, platform::ui_text(DataLabels[k]), 2, static_cast<int16_t>(y + 2), 30, 14);
        add(m, static_cast<int16_t>(ReplayTimeId + k), ControlKind::Field, "", 108, y, 54, 13);
    }
    m.press = press_replay_load_dialog;
    add_preview_panel(m, replay_load_slot);
    refresh_replay_load_dialog(m);
}

void save_failure_text(int k, const char* why, char* out, size_t size) {
    std::snprintf(out, size, "No.%d was not saved: %s.\nThe store %s is as it was.", k + 1,
                  why != nullptr && why[0] != '\0' ? why : "the store refused it", platform::store_path());
}

void open_save_load_dialog() {
    static platform::DialogModel model;  // a dialog model is large: one, kept, rather than on the stack
    PendingFailure.slot = -1;
    fill_save_load_dialog(model);
    const int16_t closedBy = platform::run_dialog(model);
    if (closedBy < 0) tell(SaveLoadDialog, "close", -1);
    if (PendingFailure.slot >= 0) {
        static char text[SaveReasonSize + platform::MaxStorePath + 64];
        save_failure_text(PendingFailure.slot, PendingFailure.why, text, sizeof text);
        PendingFailure.slot = -1;
        platform::show_info(text);
    }
}

int open_replay_load_dialog() {
    static platform::DialogModel model;
    int result = 0;
    fill_replay_load_dialog(model);
    model.context = &result;
    const int16_t closedBy = platform::run_dialog(model);
    // A dialog that could not be shown, or was dismissed, never counts as a replay.
    if (closedBy < 0) {
        tell(ReplayLoadDialog, "close", -1);
        return 0;
    }
    return result;
}

}  // namespace scenario
