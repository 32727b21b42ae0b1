// The choice menu: the menu files of both editions, the menu palette, and choices answered by scripted
// keys, pointer moves and clicks, replayed from a history, recorded, and followed to a variable or label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/directives.h"
#include "tests/scenario_fixture.h"

namespace {

using namespace scenario_test;

// The menu of the test scene: cells (4, 4) to (13, 9), three items of 16 rows.
constexpr const char* ChoiceProgram = "Extended 0 Choice 0 0 4 4 10 6\nSetVariable 20 7\nEnd";
constexpr int MenuX = 32, MenuY = 32;

std::vector<int>& cursor_rows() {
    static std::vector<int> rows;
    return rows;
}
// Which item the cursor stands beside in a presented frame (-1: none drawn).
void record_cursor(const formats::FrameSource& frame, uint32_t, void*) {
    int row = -1;
    for (int i = 0; i < 16 && row < 0; ++i) {
        const int y = 8 + MenuY + 16 * i, x = 8 + MenuX;
        if (y >= 240) break;
        const uint8_t p = frame.pixels[y * 336 + x];
        if (p == 63 || p == 62) row = i;
    }
    cursor_rows().push_back(row);
}

class Choice : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        cursor_rows().clear();
        headless::set_present_hook(record_cursor, nullptr);
    }
    // Plays one scene with `program` (the choice program by default) answered by `actions`.
    int choose(std::vector<Action> actions, const std::string& script = "N0N1AB rest #AB after ",
               const std::string& program = ChoiceProgram, const std::string& file = "CHOICE.DAT") {
        write_scenes(file, {program});
        set_script(script);
        input.actions.assign(actions.begin(), actions.end());
        engine::Engine.WorkVariables[15] = -5;
        state::set_word(state::MouseX, int16_t{-1});
        state::set_word(state::MouseY, int16_t{-1});
        engine::Engine.WorkVariables[20] = 0;
        return play(file);
    }
    static int16_t var(int n) { return engine::Engine.WorkVariables[n]; }
    static int16_t item_y(int i) { return static_cast<int16_t>(MenuY + 16 * i + 3); }
};

TEST_F(Choice, KeysMoveAndEnterConfirms) {
    struct Case {
        std::vector<int16_t> keys;
        int answer;
    };
    const std::vector<Case> cases = {
        {{Enter}, 0},
        {{Down, Enter}, 1},
        {{Down, Down, Down, Down, Enter}, 2},   // not beyond the last
        {{Up, Enter}, 0},                       // not before the first
        {{Down, Down, Up, Enter}, 1},
        {{'2', '2', '8', Enter}, 1},            // the digits 2 and 8 as down and up
        {{Space, Space, Enter}, 2},
        {{Space, Space, Space, Enter}, 0},      // space wraps from the last to the first
        {{65, 'X', 39, Enter}, 0},              // other keys do nothing
    };
    for (const Case& c : cases) {
        engine::reset_play_data();
        std::vector<Action> actions;
        for (int16_t k : c.keys) actions.push_back(key(k));
        EXPECT_EQ(choose(actions), 0);
        EXPECT_EQ(scenario::Saves.ChoiceHistory[0], c.answer);
        EXPECT_EQ(scenario::Saves.HistoryIndex, 1);
        EXPECT_TRUE(input.actions.empty());
        if (c.answer < 2) {
            EXPECT_EQ(var(15), c.answer) << "an N entry stores the answer";
            EXPECT_EQ(var(20), 7) << "and the scene goes on";
        } else {
            EXPECT_EQ(var(15), -5);
            EXPECT_EQ(var(20), 0) << "a label jump ends the scene";
            char name[scenario::SceneNameBufferSize];
            EXPECT_EQ(scenario::next_word(name), 0);
            EXPECT_STREQ(name, "after");
        }
    }
}

TEST_F(Choice, CursorFollowsKeysAndPointer) {
    // Down twice, then the pointer comes to rest on item 1: the next poll highlights it; down moves on to
    // item 2 only until the next poll, which takes the highlight back to the pointer's item.
    EXPECT_EQ(choose({key(Down), key(Down), move(MenuX + 4, item_y(1)), key(Down), key(Enter)}), 0);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 1, 2, 1}), cursor_rows());
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 1);
}

TEST_F(Choice, ClicksChooseAndOpenTheDialog) {
    // A left click on an item chooses it at once, highlighted or not.
    EXPECT_EQ(choose({click(state::LeftClick, MenuX + 70, item_y(2))}), 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 2);
    EXPECT_TRUE(input.dialogActions.empty());
    // A right click outside the menu is consumed and ignored.
    engine::reset_play_data();
    EXPECT_EQ(choose({click(state::RightClick, 5, 5), key(Enter)}), 0);
    EXPECT_EQ(state::word(state::ClickKind), state::NoClick);
    EXPECT_TRUE(input.dialogActions.empty());
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 0);
    // A right click on an item highlights it and opens the save/load dialog (here closed at once).
    engine::reset_play_data();
    EXPECT_EQ(choose({click(state::RightClick, MenuX, item_y(1)), move(-1, -1), key(Enter)}), 0);
    ASSERT_EQ(input.dialogActions.size(), 1u);
    EXPECT_EQ(input.dialogActions[0].second, "close:-1");
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 1);
    // Escape opens it without moving the highlight.
    engine::reset_play_data();
    input.dialogActions.clear();
    EXPECT_EQ(choose({key(Down), key(Escape), key(Enter)}), 0);
    EXPECT_EQ(input.dialogActions.size(), 1u);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 1);
}

TEST_F(Choice, PointerScaledUnderLarge) {
    state::set_setting(state::Large, 2);
    // Client pixel (16X, 16Y) is the menu's top-left pixel; one to the left is outside.
    EXPECT_EQ(choose({click(state::LeftClick, 2 * MenuX - 1, 2 * MenuY), click(state::LeftClick, 2 * MenuX, 2 * (MenuY + 16))}), 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 1);
    state::set_word(state::MouseX, int16_t{2 * MenuX - 1});
    EXPECT_EQ(scenario::menu_hit_test(MenuX, MenuY, 80, 48), -1);
    state::set_word(state::MouseX, int16_t{2 * MenuX});
    state::set_word(state::MouseY, int16_t{2 * MenuY + 2 * 47});
    state::set_word(state::ClickKind, int16_t{state::RightClick});
    EXPECT_EQ(scenario::menu_hit_test(MenuX, MenuY, 80, 48), 2 + 0x40);
    EXPECT_EQ(scenario::menu_hit_test(MenuX, MenuY, 80, 48), 2) << "the click was consumed";
}

TEST_F(Choice, ReplayAnswersWithoutDrawingThenAsks) {
    const std::string three = "Extended 0 Choice 0 0 4 4 10 6\nExtended 0 Choice 0 0 4 4 10 6\n"
                              "Extended 0 Choice 0 0 4 4 10 6\nSetVariable 20 7\nEnd";
    scenario::Saves.ChoiceHistory[0] = 1;
    scenario::Saves.ChoiceHistory[1] = 0;
    scenario::Saves.ReplayActive = 1;
    EXPECT_EQ(choose({key(Down), key(Down), key(Enter)}, "N0N1N2 N0N1N2 N0N1N2 ", three), 0);
    EXPECT_EQ(cursor_rows().front(), 0) << "the first frame drawn is the third choice's";
    EXPECT_EQ(cursor_rows().size(), 3u);
    EXPECT_EQ(scenario::Saves.ReplayActive, 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 1);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[1], 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[2], 2);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 3);
    EXPECT_EQ(var(15), 2);
    // A replay of an empty history asks at once.
    engine::reset_play_data();
    cursor_rows().clear();
    scenario::Saves.ReplayActive = 1;
    EXPECT_EQ(choose({key(Enter)}), 0);
    EXPECT_EQ(scenario::Saves.ReplayActive, 0);
    EXPECT_EQ(cursor_rows().size(), 1u);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 0);
    // A replay that uses all 64 entries leaves HistoryIndex at 64; the next answer replaces entry 63.
    engine::reset_play_data();
    for (int16_t& e : scenario::Saves.ChoiceHistory) e = 1;
    scenario::Saves.HistoryIndex = 63;
    scenario::Saves.ReplayActive = 1;
    EXPECT_EQ(choose({key(Enter)}, "N0N1 N0N1 ", "Extended 0 Choice 0 0 4 4 10 6\nExtended 0 Choice 0 0 4 4 10 6\nEnd"), 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[63], 0);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 63);
    EXPECT_STREQ(headless::last_info(), "選択肢記録エリアが足りません");
}

TEST_F(Choice, HistoryFull) {
    struct Case {
        int16_t indexBefore;
        int16_t entry;       // where the answer goes
        int16_t indexAfter;
        bool message;
    };
    // The 64th answer fills the last entry, and from then on every answer replaces it, with the message.
    for (const Case& c : std::vector<Case>{{62, 62, 63, false}, {63, 63, 63, true}, {64, 63, 63, true}}) {
        engine::reset_play_data();
        headless::clear_records();
        scenario::Saves.HistoryIndex = c.indexBefore;
        EXPECT_EQ(choose({key(Down), key(Enter)}), 0);
        EXPECT_EQ(scenario::Saves.ChoiceHistory[c.entry], 1);
        EXPECT_EQ(scenario::Saves.HistoryIndex, c.indexAfter);
        EXPECT_EQ(headless::info_count(), c.message ? 1 : 0) << c.indexBefore;
        if (c.message) { EXPECT_STREQ(headless::last_info(), "選択肢記録エリアが足りません"); }
    }
}

TEST_F(Choice, NothingAtAllInTheSavePointFile) {
    EXPECT_EQ(choose({key(Enter)}, "N0N1AB rest ", ChoiceProgram, "C021.DAT"), 0);
    EXPECT_TRUE(cursor_rows().empty());
    EXPECT_EQ(scenario::Saves.HistoryIndex, 0);
    EXPECT_EQ(scenario::Script.ScriptCursor, 0) << "no target word consumed";
    EXPECT_EQ(var(20), 7);
    EXPECT_EQ(input.actions.size(), 1u);
}

TEST_F(Choice, StylesFromFlagTwo) {
    for (int i = 0; i < 32; ++i) scenario::Menu.MenuPalettes[i] = static_cast<uint8_t>(i % 2 ? 0x0E : 0x00);  // red 7
    for (int i = 32; i < 64; ++i) scenario::Menu.MenuPalettes[i] = static_cast<uint8_t>(i % 2 ? 0x00 : 0x0E);  // blue 7
    struct Case {
        int16_t flag;
        int style;
        uint8_t cursorColour;
    };
    // Only the flag's lowest bit counts (a value other than 0 and 1 picks the style of its parity).
    for (const Case& c : std::vector<Case>{{1, 0, 63}, {0, 1, 62}, {3, 0, 63}, {-2, 1, 62}}) {
        engine::reset_play_data();
        engine::Engine.DirectiveFlags[2] = c.flag;
        EXPECT_EQ(scenario::menu_style(), c.style);
        scenario::set_menu_palette();
        const uint8_t* entry = video::colour_table() + 4 * 50;  // blue, green, red
        EXPECT_EQ(entry[2], c.style == 0 ? 255 : 0) << c.flag;
        EXPECT_EQ(entry[0], c.style == 0 ? 0 : 255) << c.flag;
        headless::set_present_hook(nullptr, nullptr);
        EXPECT_EQ(choose({key(Enter)}), 0);
        EXPECT_EQ(headless::presented_pixels()[(8 + MenuY) * 336 + 8 + MenuX], c.cursorColour);
        EXPECT_EQ(headless::presented_pixels()[(8 + MenuY) * 336 + 8 + MenuX + 16], 49) << "the menu body";
    }
}

TEST_F(Choice, TargetWordsAndLabels) {
    struct Case {
        std::string script;
        std::vector<Action> actions;
        int16_t var15;
        int16_t var20;
        const char* next;  // the word the script reads next
    };
    const std::vector<Case> cases = {
        {"nxN1AB x #AB y ", {key(Enter)}, 0, 7, "x"},                      // lower-case n
        {"N0N1ZZ x ", {key(Down), key(Down), key(Enter)}, -5, 0, "x"},     // a missing label still ends the scene
        {"N0 x ", {key(Down), key(Down), key(Enter)}, -5, 7, "x"},         // an entry beyond the word: no effect
        {"N0N x ", {key(Down), key(Enter)}, 1, 7, "x"},                    // an N alone is enough
        {std::string(33, 'N') + " x ", {key(Down), key(Enter)}, -5, 7, "x"},  // too long: recorded, no effect
    };
    for (const Case& c : cases) {
        engine::reset_play_data();
        EXPECT_EQ(choose(c.actions, c.script), 0);
        EXPECT_EQ(var(15), c.var15) << c.script;
        EXPECT_EQ(var(20), c.var20) << c.script;
        EXPECT_EQ(scenario::Saves.HistoryIndex, 1);
        char word[scenario::WordBufferSize];
        ASSERT_EQ(scenario::next_word(word), 0);
        EXPECT_STREQ(word, c.next) << c.script;
    }
}

TEST_F(Choice, StopWhileWaiting) {
    // The driver stops a choice that has no action left: nothing recorded, the scene ends.
    EXPECT_EQ(choose({key(Down)}), -2);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 0);
    EXPECT_EQ(var(20), 0);
    EXPECT_EQ(scenario::Script.ScriptCursor, 0);
}

TEST_F(Choice, OddMenusStayInsideTheFrameBuffer) {
    struct Case {
        const char* program;
        std::vector<Action> actions;
        int answer;
    };
    const std::vector<Case> cases = {
        {"Extended 0 Choice 0 0 38 26 10 6\nEnd", {key(Down), key(Enter)}, 1},        // past the right and bottom
        {"Extended 0 Choice 0 0 0xFFFD 0xFFFE 10 6\nEnd", {key(Enter)}, 0},                   // past the left and top
        {"Extended 0 Choice 0 0 0 0 0 0\nEnd", {key(Down), key(Space), key(Enter)}, 0},  // no items at all
        {"Extended 0 Choice 0 0 0 0 90 80\nEnd", {key(Down), key(Enter)}, 1},          // larger than the frame
        {"Extended 0 Choice 0 0 0x8000 0x8000 0x7FFF 0x7FFF\nEnd", {key(Down), key(Enter)}, 1},  // far off, huge
        {"Extended 0 Choice 0 0 0 0 0x7FFF 0x7FFF\nEnd", {key(Up), key(Enter)}, 0},    // huge, from the corner
        {"Extended 0 Choice 0 0 0 0 4 40\nEnd", std::vector<Action>(25, key(Down)), 15},  // 20 items: 16 offered
        {"Extended 0 Choice 0 30 0 0 4 4\nEnd", {key(Enter)}, 0},                      // no such frame map
        {"Extended 0 Choice 0 0x85 0 0 4 4\nEnd", {key(Enter)}, 0},                    // map from variable 5
    };
    for (const Case& c : cases) {
        engine::reset_play_data();
        std::vector<Action> actions = c.actions;
        if (actions.back().a != Enter) actions.push_back(key(Enter));
        EXPECT_EQ(choose(actions, "N0N1N2 ", c.program), 0) << c.program;
        EXPECT_EQ(scenario::Saves.ChoiceHistory[0], c.answer) << c.program;
    }
    // Clicks on the half item of an odd height, or on the 17th item, choose nothing.
    engine::reset_play_data();
    EXPECT_EQ(choose({click(state::LeftClick, 1, 16 * 16 + 2), key(Enter)},
                     "N0 ", "Extended 0 Choice 0 0 0 0 4 40\nEnd"), 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 0);
    engine::reset_play_data();
    EXPECT_EQ(choose({click(state::LeftClick, MenuX + 1, MenuY + 48 + 2), key(Enter)}, "N0 ", "Extended 0 Choice 0 0 4 4 10 7\nEnd"), 0);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[0], 0);
}

TEST_F(Choice, FileModeShowsNoMenu) {
    state::set_play_mode(state::FileMode);
    EXPECT_EQ(choose({key(Enter)}), 0);
    EXPECT_TRUE(cursor_rows().empty());
    EXPECT_EQ(var(20), 7);
    EXPECT_EQ(scenario::Saves.HistoryIndex, 0);
}

// ---- Menu files ----------------------------------------------------------------------------------------

std::vector<uint8_t> counting(size_t size, size_t start) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i - start) / 32 + 1);
    return b;
}

TEST_F(Choice, MenuFilesOfBothEditions) {
    // Earlier edition: 2,048 pattern bytes at 4,012 of MSTART.BIN, 64 palette bytes at 9,764 of SSTART.BIN.
    write("mstart.bin", counting(4012 + 2048, 4012));
    std::vector<uint8_t> palettes(9764 + 64, 0);
    for (int i = 0; i < 64; ++i) palettes[9764 + i] = static_cast<uint8_t>(100 + i);
    write("SSTART.BIN", palettes);
    EXPECT_EQ(scenario::load_mchr(), 0);
    EXPECT_EQ(scenario::load_mpalette(), 0);
    for (int p = 0; p < 64; ++p) EXPECT_EQ(scenario::Menu.MenuPatterns[32 * p], p + 1);
    EXPECT_EQ(scenario::Menu.MenuPalettes[0], 100);
    EXPECT_EQ(scenario::Menu.MenuPalettes[63], 163);
    // Later edition: KOTANIME.BIN, palettes at 55,482, then four reads of 14 patterns and four of 2.
    state::set_setting(state::Remix, 1);
    std::vector<uint8_t> kot(55546 + 2048, 0);
    for (int i = 0; i < 64; ++i) kot[55482 + i] = static_cast<uint8_t>(200 - i);
    for (int i = 0; i < 2048; ++i) kot[55546 + i] = static_cast<uint8_t>(i / 32 + 1);
    write("KOTANIME.BIN", kot);
    EXPECT_EQ(scenario::load_mchr(), 0);
    EXPECT_EQ(scenario::load_mpalette(), 0);
    EXPECT_EQ(scenario::Menu.MenuPalettes[0], 200);
    // Record n of the file (n = 0 to 63): the first 56 are patterns 16g to 16g+13, the last 8 the pairs.
    std::vector<int> where(64);
    int n = 0;
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 14; ++i) where[n++] = 16 * g + i;
    for (int g = 0; g < 4; ++g)
        for (int i = 14; i < 16; ++i) where[n++] = 16 * g + i;
    for (int r = 0; r < 64; ++r) EXPECT_EQ(scenario::Menu.MenuPatterns[32 * where[r]], r + 1) << r;
}

TEST_F(Choice, MenuFileFailures) {
    struct Case {
        int16_t remix;
        std::vector<std::pair<std::string, size_t>> files;
        int patterns, palettes;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, {}, -1, -1, "ぺろらでぃすくCD-ROMがみつかりません"},
        {0, {{"MSTART.BIN", 4012 + 2047}, {"SSTART.BIN", 9764 + 63}}, -2, -2, nullptr},
        {0, {{"MSTART.BIN", 100}, {"SSTART.BIN", 100}}, -2, -2, nullptr},  // the seek goes past the end
        {1, {{"KOTANIME.BIN", 55546 + 2047}}, -2, 0, "ファイルリードエラー(load_mchr)"},
        {1, {{"KOTANIME.BIN", 55546 + 447}}, -2, 0, "ファイルリードエラー(load_mchr)"},
        {1, {{"KOTANIME.BIN", 55500}}, -2, -2, nullptr},
    };
    for (const Case& c : cases) {
        for (const char* f : {"MSTART.BIN", "SSTART.BIN", "KOTANIME.BIN"}) std::filesystem::remove(disc.path() / f);
        for (const auto& [name, size] : c.files) write(name, std::vector<uint8_t>(size, 1));
        state::set_setting(state::Remix, c.remix);
        headless::clear_records();
        EXPECT_EQ(scenario::load_mchr(), c.patterns);
        if (c.patterns == -2) { EXPECT_STREQ(headless::info_text(0), "ファイルリードエラー(load_mchr)"); }
        EXPECT_EQ(scenario::load_mpalette(), c.palettes);
        if (c.palettes == -2) { EXPECT_STREQ(headless::last_info(), "ファイルリードエラー(load_mpalette)"); }
        if (c.text != nullptr) { EXPECT_STREQ(headless::info_text(0), c.text); }
    }
}

}  // namespace
