// Saved games: the slot values in the store, load, replay and delete, damaged slots, the play-time text
// and the two dialogs' controls, enabling rules and confirmations.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "tests/scenario_fixture.h"

namespace {

using namespace scenario_test;

// Bytes as a registry export writes them: upper-case pairs, 20 to a line, lines continued by a backslash.
std::string hex_list(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The break is put in before bytes 20, 40 and so on. Byte 0 is excluded because 0 % 20 is
        // also 0 and the list would otherwise open with a comma. The comma stands before the
        // backslash, so 200 bytes give ten lines with no comma after the last pair.
        if (i > 0) s += i % 20 == 0 ? ",\\\r\n  " : ",";
        char b[3];
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        s += b;
    }
    return s;
}

class Saves : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        set_script(std::string(200, ' '));
    }
    static uint32_t number(const char* name) {
        uint8_t b[4] = {};
        EXPECT_EQ(platform::read_value(name, b, 4), 0) << name;
        return formats::le32(b);
    }
    static bool exists(const char* name) {
        uint8_t b[256];
        return platform::read_value(name, b, sizeof b) == 0;
    }
    // A game worth saving: flags, history, a script position and a play time.
    static void some_game(int32_t seconds, int32_t mark) {
        for (int i = 0; i < 100; ++i) engine::Engine.DirectiveFlags[i] = static_cast<int16_t>(i * 300 - 7000);
        for (int i = 0; i < 64; ++i) scenario::Saves.ChoiceHistory[i] = static_cast<int16_t>(i < 5 ? i % 3 : -1);
        scenario::Script.SceneMark = mark;
        scenario::Script.SceneMarkHistoryIndex = 5;
        state::set_word(state::PlaySeconds, seconds);
    }
    static platform::DialogControl* find(platform::DialogModel& m, int16_t id) {
        for (int i = 0; i < m.controlCount; ++i)
            if (m.controls[i].id == id) return &m.controls[i];
        return nullptr;
    }
    // Presses id in the model as the platform would report it; true when the dialog closes.
    // What the user sees of the slots: each slot on a line of its own, in slot order from the top, its label
    // "・DATAn" first and then the controls of `firstIds` (each id the slot's 0 control) from left to right,
    // each on the label's line; every control inside the dialog and none over another.
    static void expect_slot_lines(platform::DialogModel& m, std::initializer_list<int16_t> firstIds) {
        int lineTop = 0;
        for (int k = 0; k < 5; ++k) {
            const std::string name = "・DATA" + std::to_string(k + 1);
            const platform::DialogControl* label = nullptr;
            for (int i = 0; i < m.controlCount; ++i) {
                if (name == m.controls[i].text) label = &m.controls[i];
            }
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->kind, platform::ControlKind::Label);
            int right = label->x + label->width;
            int bottom = label->y + label->height;
            for (const int16_t first : firstIds) {
                const platform::DialogControl* c = find(m, static_cast<int16_t>(first + k));
                ASSERT_NE(c, nullptr) << first + k;
                EXPECT_GE(c->x, right) << c->text << " right of what comes before it on " << name;
                EXPECT_TRUE(c->y < label->y + label->height && label->y < c->y + c->height) << c->text << " on " << name;
                EXPECT_GE(c->y, lineTop) << c->text << " below the line before " << name;
                right = c->x + c->width;
                bottom = std::max(bottom, c->y + c->height);
            }
            lineTop = std::min(bottom, label->y + label->height);
        }
        // The dialog's own controls (a panel of ours beside it has places of its own).
        const int own = m.panelFirst > 0 ? m.panelFirst : m.controlCount;
        for (int i = 0; i < own; ++i) {
            const platform::DialogControl& a = m.controls[i];
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= m.width && a.y + a.height <= m.height) << a.text;
            for (int j = i + 1; j < own; ++j) {
                const platform::DialogControl& b = m.controls[j];
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                   b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << a.text << " and " << b.text;
            }
        }
    }
    static bool press(platform::DialogModel& m, int16_t id, std::vector<bool> answers = {}, void* context = nullptr) {
        bool yes[16];
        for (size_t i = 0; i < answers.size(); ++i) yes[i] = answers[i];
        headless::script_answers(yes, static_cast<int>(answers.size()));
        m.context = context;
        return m.press(m, id, m.context);
    }
};

TEST_F(Saves, SaveWritesTheSlotsValues) {
    some_game(125, 140);
    platform::DialogModel m;
    scenario::fill_save_load_dialog(m);
    EXPECT_FALSE(press(m, 1013, {false})) << "No keeps the dialog open";
    EXPECT_STREQ(headless::last_info(), "No.3にセーブします");
    EXPECT_FALSE(exists("sav_playtm2"));
    EXPECT_TRUE(press(m, 1013, {true}));
    EXPECT_EQ(number("sav_playtm2"), 125u);
    EXPECT_EQ(number("sav_infoadd2"), 140u) << "saved from a choice's dialog: SceneMark unchanged";
    EXPECT_EQ(number("sav_histptr2"), 5u);
    uint8_t ver[4], flags[200], history[128];
    uint32_t size = 0;
    ASSERT_EQ(platform::read_value("Ver", ver, 4, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ver), size), "0.35");
    ASSERT_EQ(platform::read_value("sav_drcflg2", flags, 200, &size), 0);
    EXPECT_EQ(size, 200u);
    EXPECT_EQ(flags[2 * 99], static_cast<uint8_t>(99 * 300 - 7000));
    EXPECT_EQ(flags[1], static_cast<uint8_t>(static_cast<uint16_t>(-7000) >> 8));
    ASSERT_EQ(platform::read_value("sav_hist2", history, 128, &size), 0);
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(history[2 * 4], 1);
    EXPECT_EQ(history[2 * 5], 0xFF);
    EXPECT_EQ(history[2 * 5 + 1], 0xFF);
    EXPECT_FALSE(exists("sav_playtm0")) << "only slot 2's names";
    // At the save point the position is SceneMark minus 10; a negative history index is sign-extended.
    state::set_play_mode(state::SaveDialogMode);
    scenario::Script.SceneMarkHistoryIndex = -1;
    scenario::save_game(0);
    EXPECT_EQ(number("sav_infoadd0"), 130u);
    EXPECT_EQ(number("sav_histptr0"), 0xFFFFFFFFu);
}

TEST_F(Saves, LoadAndReplayRestore) {
    some_game(3725, 150);
    scenario::save_game(4);
    // Clears the flags and the history, so the values found below must have come from the store.
    // The 9 seconds and cursor 3 set next differ from the saved 3725 and 150, which shows whether
    // a replay touches them.
    engine::reset_play_data();
    state::set_word(state::PlaySeconds, int32_t{9});
    scenario::Script.ScriptCursor = 3;
    // A replay restores the history only.
    ASSERT_EQ(scenario::load_game(scenario::ReplayKind, 4), 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[4], 1);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[5], -1);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 0);
    EXPECT_EQ(scenario::Script.ScriptCursor, 3);
    EXPECT_EQ(engine::Engine.DirectiveFlags[0], 0);
    EXPECT_EQ(state::word(state::PlaySeconds), 9);
    // A load restores everything else too.
    ASSERT_EQ(scenario::load_game(scenario::LoadKind, 4), 0);
    // The cursor takes the saved SceneMark, not the cursor's own value at the time of saving.
    EXPECT_EQ(scenario::Script.ScriptCursor, 150);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 5);
    EXPECT_EQ(engine::Engine.DirectiveFlags[99], 99 * 300 - 7000);
    EXPECT_EQ(engine::Engine.DirectiveFlags[0], -7000);
    EXPECT_EQ(state::word(state::PlaySeconds), 3725);
}

TEST_F(Saves, DamagedSlotsRestoreNothing) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<uint8_t> value;  // empty: the value is deleted
        // True just for the two cases that damage the history, the one value a replay depends on.
        // Damage to the position, flags, index or play time refuses a load but leaves the replay
        // working.
        bool replayRefused;
    };
    const std::vector<Case> cases = {
        {"no position", "sav_infoadd1", {}, false},
        {"short flags", "sav_drcflg1", std::vector<uint8_t>(199, 0), false},
        {"long flags", "sav_drcflg1", std::vector<uint8_t>(201, 0), false},
        {"short history", "sav_hist1", std::vector<uint8_t>(100, 0), true},
        {"no history", "sav_hist1", {}, true},
        {"position beyond the script", "sav_infoadd1", {201, 0, 0, 0}, false},
        {"negative position", "sav_infoadd1", {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"history index 65", "sav_histptr1", {65, 0, 0, 0}, false},
        {"history index -1", "sav_histptr1", {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"a two-byte history index", "sav_histptr1", {1, 0}, false},
        {"no play time", "sav_playtm1", {}, false},
    };
    for (const Case& c : cases) {
        some_game(100, 50);
        // A good save comes first in each round, so the value changed next is the slot's single
        // fault and nothing carries over from the previous case.
        scenario::save_game(1);
        if (c.value.empty()) {
            platform::delete_value(c.name);
        } else {
            platform::write_value(platform::BinaryValue, c.name, c.value.data(), static_cast<uint32_t>(c.value.size()));
        }
        engine::reset_play_data();
        // 7 is neither the saved position 50 nor a reset value. The checks below run after both
        // attempts, so they also show that a successful replay leaves cursor, index and flags
        // alone.
        scenario::Script.ScriptCursor = 7;
        EXPECT_EQ(scenario::load_game(scenario::LoadKind, 1), -1) << c.what;
        EXPECT_EQ(scenario::load_game(scenario::ReplayKind, 1), c.replayRefused ? -1 : 0) << c.what;
        EXPECT_EQ(scenario::Script.ScriptCursor, 7) << c.what;
        EXPECT_EQ(scenario::Saves.HistoryIndex, 0) << c.what;
        EXPECT_EQ(engine::Engine.DirectiveFlags[0], 0) << c.what;
    }
    // The edges that are in range load: the end of the script, and index 64.
    some_game(100, 200);
    // Must come after some_game, which sets the index to 5. 64 is one past the last history entry
    // and stands for a full history.
    scenario::Script.SceneMarkHistoryIndex = 64;
    scenario::save_game(1);
    EXPECT_EQ(scenario::load_game(scenario::LoadKind, 1), 0);
    EXPECT_EQ(scenario::Script.ScriptCursor, 200);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 64);
    EXPECT_EQ(scenario::load_game(scenario::LoadKind, 5), -1) << "no slot 5";
}

TEST_F(Saves, PlayTimes) {
    struct Case {
        int32_t seconds;
        const char* text;
    };
    // Zero gives dashes, not 00:00:00. Hours are not cut to two digits: 360000 / 3600 is 100. A
    // negative count is read as unsigned, so -1 is 4294967295 seconds, which is 1193046 hours, 28
    // minutes and 15 seconds.
    for (const Case& c : std::vector<Case>{{0, "--------"}, {125, "00:02:05"}, {3599, "00:59:59"}, {86399, "23:59:59"},
                                           {360000, "100:00:00"}, {-1, "1193046:28:15"}}) {
        char text[scenario::PlayTimeTextSize];
        EXPECT_STREQ(scenario::play_time_text(c.seconds, text), c.text);
    }
    some_game(0, 1);
    scenario::save_game(0);
    some_game(77, 1);
    scenario::save_game(3);
    platform::write_value(platform::BinaryValue, "sav_playtm4", "\x05\x00", 2);  // too short to count
    // Left uninitialised on purpose of the check: the zeros expected below have to be written by
    // the call. A slot saved at 0 seconds, one never saved and one with a short value come out the
    // same.
    int32_t times[5];
    EXPECT_EQ(scenario::read_play_times(times), 0);
    EXPECT_EQ((std::vector<int32_t>(times, times + 5)), (std::vector<int32_t>{0, 0, 0, 77, 0}));
}

TEST_F(Saves, SaveLoadDialog) {
    some_game(0, 20);
    scenario::save_game(0);  // saved at 0 seconds: shown as not in use
    some_game(125, 20);
    scenario::save_game(1);
    platform::DialogModel m;
    scenario::fill_save_load_dialog(m);
    EXPECT_STREQ(m.title, "PELORA - セーブ/ロード");
    const platform::DialogControl* cancel = find(m, 2);
    ASSERT_NE(cancel, nullptr);
    EXPECT_STREQ(cancel->text, "ｷｬﾝｾﾙ");
    EXPECT_TRUE(cancel->checked) << "the default button";
    expect_slot_lines(m, {1011, 1016, 1021});
    EXPECT_GE(cancel->y, find(m, 1025)->y + find(m, 1025)->height) << "below the slots";
    for (int k = 0; k < 5; ++k) {
        const platform::DialogControl* save = find(m, static_cast<int16_t>(1011 + k));
        const platform::DialogControl* load = find(m, static_cast<int16_t>(1016 + k));
        const platform::DialogControl* field = find(m, static_cast<int16_t>(1021 + k));
        ASSERT_TRUE(save && load && field);
        EXPECT_STREQ(save->text, "SAVE");
        EXPECT_TRUE(save->enabled);
        EXPECT_STREQ(load->text, "LOAD");
        EXPECT_EQ(load->enabled, k == 1) << k;
        EXPECT_EQ(field->kind, platform::ControlKind::Field);
        EXPECT_STREQ(field->text, k == 1 ? "00:02:05" : "--------");
    }
    // LOAD of a slot not in use is no press; of one in use it asks, loads and finishes the scene.
    EXPECT_FALSE(press(m, 1016, {true}));
    state::set_play_state(state::AwaitingChoice);
    scenario::Script.ScriptCursor = 0;
    EXPECT_FALSE(press(m, 1017, {false}));
    EXPECT_STREQ(headless::last_info(), "No.2をロードします");
    EXPECT_EQ(state::play_state(), state::AwaitingChoice);
    EXPECT_TRUE(press(m, 1017, {true}));
    EXPECT_EQ(state::play_state(), state::Finished);
    EXPECT_EQ(scenario::Script.ScriptCursor, 20);
    // A stop requested meanwhile is kept.
    state::set_play_state(state::StopRequested);
    EXPECT_TRUE(press(m, 1017, {true}));
    EXPECT_EQ(state::play_state(), state::StopRequested);
    EXPECT_TRUE(press(m, 2));
    EXPECT_FALSE(press(m, 1030)) << "other commands do nothing";
}

TEST_F(Saves, ReplayLoadDialog) {
    some_game(61, 30);
    scenario::save_game(0);
    scenario::save_game(2);
    platform::DialogModel m;
    scenario::fill_replay_load_dialog(m);
    EXPECT_STREQ(m.title, "PELORA - リプレイ/ロード");
    const platform::DialogControl* start = find(m, 2);
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start->text, "最初から");
    EXPECT_TRUE(start->checked) << "the default button";
    expect_slot_lines(m, {1026, 1031, 1036, 1041});
    EXPECT_LE(start->y + start->height, find(m, 1026)->y) << "above the slots";
    auto enabled = [&](int k) {
        return std::vector<bool>{find(m, static_cast<int16_t>(1026 + k))->enabled, find(m, static_cast<int16_t>(1031 + k))->enabled,
                                 find(m, static_cast<int16_t>(1041 + k))->enabled};
    };
    for (int k = 0; k < 5; ++k) {
        const bool used = k == 0 || k == 2;
        EXPECT_EQ(enabled(k), std::vector<bool>(3, used)) << k;
        EXPECT_STREQ(find(m, static_cast<int16_t>(1036 + k))->text, used ? "00:01:01" : "--------");
        EXPECT_STREQ(find(m, static_cast<int16_t>(1026 + k))->text, "REPLAY");
        EXPECT_STREQ(find(m, static_cast<int16_t>(1031 + k))->text, "LOAD");
        EXPECT_STREQ(find(m, static_cast<int16_t>(1041 + k))->text, "DEL");
    }
    int result = -7;
    // DEL asks, removes only sav_playtm, refreshes and stays open.
    EXPECT_FALSE(press(m, 1041, {true}, &result));
    EXPECT_STREQ(headless::last_info(), "No.1を削除します");
    EXPECT_FALSE(exists("sav_playtm0"));
    EXPECT_TRUE(exists("sav_infoadd0") && exists("sav_drcflg0") && exists("sav_histptr0") && exists("sav_hist0"));
    EXPECT_EQ(enabled(0), std::vector<bool>(3, false));
    EXPECT_STREQ(find(m, 1036)->text, "--------");
    // REPLAY asks and closes with result 1.
    EXPECT_FALSE(press(m, 1028, {false}, &result));
    EXPECT_STREQ(headless::last_info(), "No.3をリプレイします");
    EXPECT_TRUE(press(m, 1028, {true}, &result));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(press(m, 1033, {true}, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(scenario::Script.ScriptCursor, 30);
    // Deleting the last slot in use leaves only the start button.
    EXPECT_FALSE(press(m, 1043, {true}, &result));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(enabled(k), std::vector<bool>(3, false));
    EXPECT_TRUE(find(m, 2)->enabled);
    EXPECT_TRUE(press(m, 2, {}, &result));
    EXPECT_EQ(result, 0);
    // The next save to a deleted slot overwrites its values.
    some_game(5, 31);
    scenario::save_game(0);
    EXPECT_EQ(number("sav_infoadd0"), 31u);
}

TEST_F(Saves, DialogsRunThroughThePlatform) {
    some_game(10, 40);
    scenario::save_game(3);
    // The replay dialog, pressed by the script: a replay of slot 3.
    const int16_t presses[] = {1029};
    const bool yes[] = {true};
    headless::script_presses(presses, 1);
    headless::script_answers(yes, 1);
    EXPECT_EQ(scenario::open_replay_load_dialog(), 1);
    // A dialog that cannot be shown (here: the script runs out) is no replay.
    EXPECT_EQ(scenario::open_replay_load_dialog(), 0);
    EXPECT_EQ(input.dialogActions.back().second, "close:-1");
    const int16_t save[] = {1011};
    headless::script_presses(save, 1);
    headless::script_answers(yes, 1);
    scenario::open_save_load_dialog();
    EXPECT_EQ(input.dialogActions.back(), (std::pair<int, std::string>{2, "save:0"}));
    EXPECT_EQ(number("sav_playtm0"), 10u);
}

TEST_F(Saves, StoreExportedFromWindowsLoads) {
    // The same key as a Windows registry export writes it: CRLF lines, upper-case hex, continued lines.
    std::vector<uint8_t> flagBytes(200, 0), historyBytes(128, 0xFF);
    // Byte 4 is the low byte of flag 2. The history starts with the choices 2 and 0, and the
    // remaining FF pairs read as -1.
    flagBytes[4] = 7;
    historyBytes[0] = 2;
    historyBytes[1] = 0;
    historyBytes[2] = historyBytes[3] = 0;
    const std::string flags = hex_list(flagBytes), history = hex_list(historyBytes);
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\r\n"
                             "\"Ver\"=hex:30,2E,33,35\r\n\"sav_playtm1\"=dword:0000007D\r\n\"sav_infoadd1\"=dword:0000000C\r\n"
                             "\"sav_drcflg1\"=hex:" + flags + "\r\n\"sav_histptr1\"=dword:00000001\r\n\"sav_hist1\"=hex:" + history + "\r\n\r\n";
    write_text("exported.reg", text);
    // The store has to point at the exported text before the first read. There 7D is 125 seconds
    // and 0C is position 12, which lies within the 200-character script.
    platform::set_store_path((disc.path() / "exported.reg").c_str());
    int32_t times[5];
    scenario::read_play_times(times);
    EXPECT_EQ(times[1], 125);
    ASSERT_EQ(scenario::load_game(scenario::LoadKind, 1), 0);
    EXPECT_EQ(scenario::Script.ScriptCursor, 12);
    EXPECT_EQ(engine::Engine.DirectiveFlags[2], 7);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 1);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 2);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[1], 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[2], -1);
}

}  // namespace
