// The play-mode thread on a small game disc: the repeating opening and its skip, the scenario walk with
// choices and jumps, the save point, a load continuing at the restored position, a replay passing the
// save point, failures, and the window restored at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/bytes.h"
#include "sound/sound.h"
#include "tests/scenario_fixture.h"

namespace {

using namespace scenario_test;
using Files = std::vector<std::string>;

int Ended = 0;
void count_end(uint32_t message) {
    if (message == engine::PlaybackEndedMessage) ++Ended;
}

// "021." stands ten bytes behind ">S1", which a game loaded at the save point reads first, so that it
// goes on behind the save point; the walk itself reaches "021." by the jump to S0.
constexpr const char* GameScript =
    "S1.DAT N0AB >S0 >S1____#S0021. #S1 S2.DAT N0N1 C021.DAT S4.DAT $ #AB S3.DAT $ # %OPA.DAT $";

class PlayMode : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        Ended = 0;
        platform::set_message_handler(count_end);
        const std::string shown = "Frame 2\nEnd";
        const std::string choice = "Frame 70\nExtended 0 Choice 0 0 4 4 10 4\nFrame 1\nEnd";
        for (const char* f : {"C100.CUT", "OPA.DAT", "OP_TOVA.DAT", "C021.DAT", "S3.DAT", "S4.DAT"}) write_scenes(f, {shown});
        write_scenes("S1.DAT", {choice});
        write_scenes("S2.DAT", {choice});
        write("MSTART.BIN", std::vector<uint8_t>(4012 + 2048, 0xFF));
        write("SSTART.BIN", std::vector<uint8_t>(9764 + 64, 0x0E));
        write("KOTANIME.BIN", std::vector<uint8_t>(55546 + 2048, 0xFF));
        write_text("SEL_INFO.TXT", GameScript);
        state::set_play_mode(state::FileMode);
    }
    void TearDown() override {
        platform::set_message_handler(nullptr);
        ScenarioTest::TearDown();
    }
    // Plays the game with the window's part scripted; what was loaded, from the first scenario file on.
    Files game(std::vector<Action> actions) {
        input.files.clear();
        input.skipPending = input.stopPending = false;
        input.dialogs.clear();
        input.dialogModes.clear();
        input.dialogActions.clear();
        input.actions.assign(actions.begin(), actions.end());
        scenario::play_mode_thread();
        EXPECT_EQ(state::play_state(), state::Idle);
        EXPECT_EQ(Ended, 1);
        Ended = 0;
        EXPECT_STREQ(headless::title(), "PELORA");
        EXPECT_TRUE(headless::menu_item_enabled(engine::PlayCommand));
        EXPECT_FALSE(headless::menu_item_enabled(engine::StopCommand));
        Files scenario;
        bool in = false;
        for (const std::string& f : input.files) {
            in = in || (f != "C100.CUT" && f != "OPA.DAT" && f != "OP_TOVA.DAT");
            if (in) scenario.push_back(f);
        }
        return scenario;
    }
    static uint32_t number(const char* name) {
        uint8_t b[4] = {};
        EXPECT_EQ(platform::read_value(name, b, 4), 0) << name;
        return formats::le32(b);
    }
};

TEST_F(PlayMode, OpeningRepeatsUntilStopped) {
    struct Case {
        int16_t remix;
        Files files;
    };
    const std::vector<Case> cases = {
        {0, {"C100.CUT", "OPA.DAT", "OP_TOVA.DAT", "C100.CUT", "OPA.DAT", "OP_TOVA.DAT", "C100.CUT"}},
        {1, {"C100.CUT", "OPA.DAT", "C100.CUT", "OPA.DAT", "C100.CUT"}},
    };
    for (const Case& c : cases) {
        state::set_setting(state::Remix, c.remix);
        input.stopFile = "C100.CUT";
        input.stopCount = 3;
        EXPECT_TRUE(game({}).empty());
        EXPECT_EQ(input.files, c.files) << c.remix;
        EXPECT_EQ(state::play_mode(), state::OpeningMode) << "a stop in the opening never reaches the scenario";
        EXPECT_TRUE(input.dialogs.empty());
    }
}

std::vector<uint32_t>& present_times() {
    static std::vector<uint32_t> times;
    return times;
}

TEST_F(PlayMode, OpeningPacing) {
    // Each opening file shows one frame of 2 ticks. The first file of a pass starts from a fresh reference
    // with a budget of 5 ticks; the later ones are paced by the check, which finds nothing late (the
    // loads take no time), so each waits out the 2 ticks of the frame before it.
    headless::set_present_hook([](const formats::FrameSource&, uint32_t now, void*) { present_times().push_back(now); }, nullptr);
    present_times().clear();
    input.stopFile = "C100.CUT";
    input.stopCount = 3;
    game({});
    std::vector<uint32_t> gaps;
    uint32_t last = 10000;
    for (uint32_t t : present_times()) {
        gaps.push_back(t - last);
        last = t;
    }
    EXPECT_EQ(gaps, (std::vector<uint32_t>{80, 32, 32, 80, 32, 32}));
}

TEST_F(PlayMode, WalkSavePointLoadAndReplay) {
    // First game: the skip comes in the second pass's C100.CUT; S1 answered 0 (N), the save point after
    // the jump to "021." saves to slot 0, S2 answered 1, the second save point closes without saving.
    input.skipFile = "C100.CUT";
    input.skipCount = 2;
    input.pressesPerDialog = {{1011}, {2}};
    input.answersPerDialog = {{true}, {}};
    EXPECT_EQ(game({key(Enter), key(Down), key(Enter)}), (Files{"S1.DAT", "C021.DAT", "S2.DAT", "C021.DAT", "S4.DAT"}));
    EXPECT_EQ(input.files[3], "C100.CUT");
    EXPECT_EQ(input.dialogs, (std::vector<std::pair<int, bool>>{{2, true}, {2, true}})) << "no slot in use: no DIALOG3";
    EXPECT_EQ(input.dialogModes, (std::vector<int16_t>{state::SaveDialogMode, state::SaveDialogMode}));
    EXPECT_EQ(state::play_mode(), state::ScenarioMode);
    const std::string script = GameScript;
    EXPECT_EQ(number("sav_infoadd0"), script.find("021.") - 10) << "SceneMark minus 10 at the save point";
    EXPECT_EQ(number("sav_histptr0"), 1u);
    uint8_t history[128];
    ASSERT_EQ(platform::read_value("sav_hist0", history, 128), 0);
    EXPECT_EQ((std::vector<int>{history[0], history[2], history[4], history[5]}), (std::vector<int>{0, 0, 0xFF, 0xFF}))
        << "the save point's entry 0 at HistoryIndex";
    EXPECT_EQ(scenario::Saves.ChoiceHistory[1], 1);
    EXPECT_EQ(scenario::Saves.ChoiceHistory[2], 0);

    // Second game: DIALOG3 offers slot 0; its load goes on behind the save point.
    input.pressesPerDialog = {{1031}, {2}};
    input.answersPerDialog = {{true}, {}};
    EXPECT_EQ(game({key(Enter)}), (Files{"S2.DAT", "C021.DAT", "S4.DAT"}));
    EXPECT_EQ(input.dialogs, (std::vector<std::pair<int, bool>>{{3, false}, {2, true}}));
    EXPECT_EQ(input.dialogActions.front(), (std::pair<int, std::string>{3, "load:0"}));
    EXPECT_EQ(scenario::Saves.ChoiceHistory[1], 0) << "S2's answer recorded at the restored index";

    // Third game: a replay of slot 0 answers S1 and passes the save point; the save point's entry
    // answers S2, which ends the replay, and the next save point asks again.
    input.pressesPerDialog = {{1026}, {2}};
    EXPECT_EQ(game({}), (Files{"S1.DAT", "C021.DAT", "S2.DAT", "C021.DAT", "S4.DAT"}));
    EXPECT_EQ(input.dialogs, (std::vector<std::pair<int, bool>>{{3, false}, {2, true}}));
    EXPECT_EQ(scenario::Saves.ReplayActive, 0);

    // Fourth game: "最初から" starts from the beginning; S1 answered 1 jumps to AB.
    input.pressesPerDialog = {{2}};
    EXPECT_EQ(game({key(Down), key(Enter)}), (Files{"S1.DAT", "S3.DAT"}));
    EXPECT_EQ(input.dialogActions.front(), (std::pair<int, std::string>{3, "start:-1"}));
}

TEST_F(PlayMode, SkipAndStopAnywhere) {
    struct Case {
        const char* what;
        std::string skipFile, stopFile;
        Files files;
        std::vector<std::pair<int, bool>> dialogs;
        std::vector<Action> actions;  // none: the first choice is answered by a stop
    };
    const std::vector<Case> cases = {
        {"a skip in the opening list", "OPA.DAT", "", {"C100.CUT", "OPA.DAT", "S1.DAT"}, {}, {}},
        {"a skip in the last opening file", "OP_TOVA.DAT", "", {"C100.CUT", "OPA.DAT", "OP_TOVA.DAT", "S1.DAT"}, {}, {}},
        {"a stop in the first scenario file", "C100.CUT", "S1.DAT", {"C100.CUT", "S1.DAT"}, {}, {key(Enter)}},
        // The save point opens even after a stop, and play mode ends when it closes.
        {"a stop in the save point file", "C100.CUT", "C021.DAT", {"C100.CUT", "S1.DAT", "C021.DAT"}, {{2, true}}, {key(Enter)}},
    };
    for (const Case& c : cases) {
        input.skipFile = c.skipFile;
        input.stopFile = c.stopFile;
        input.pressesPerDialog = {{2}};
        game(c.actions);
        EXPECT_EQ(input.files, c.files) << c.what;
        EXPECT_EQ(input.dialogs, c.dialogs) << c.what;
    }
}

TEST_F(PlayMode, WindowEndsPlayModeWhileTheReplayDialogIsOpen) {
    // A game in slot 0, so that DIALOG3 opens; while it is open the window asks for a stop, or closes
    // (taking a new ticket): no scenario file is played after the dialog.
    scenario::Script.SceneMark = 0;
    state::set_word(state::PlaySeconds, int32_t{30});
    scenario::save_game(0);
    using Request = void (*)();
    for (Request request : {Request{[] { state::request_end(state::EndStop); }}, Request{[] { state::new_playback_ticket(); }}}) {
        static Request pending;
        pending = request;
        scenario::Observers.dialogOpening = [](int dialog, bool) {
            if (dialog == scenario::ReplayLoadDialog) pending();
        };
        input.skipFile = "C100.CUT";
        EXPECT_TRUE(game({}).empty());
        EXPECT_EQ(input.files, (Files{"C100.CUT"}));
    }
}

TEST_F(PlayMode, FailuresEndPlayMode) {
    struct Case {
        const char* what;
        const char* removed;
        const char* text;
        Files files;
    };
    const std::vector<Case> cases = {
        {"no menu patterns", "MSTART.BIN", "ぺろらでぃすくCD-ROMがみつかりません", {}},
        {"no menu palettes", "SSTART.BIN", "ぺろらでぃすくCD-ROMがみつかりません", {}},
        {"no script", "SEL_INFO.TXT", "ぺろらでぃすくCD-ROMがみつかりません", {}},
        {"no opening", "C100.CUT", "ファイルオープンエラー(loadfile:1[Q:\\C100.CUT])", {"C100.CUT"}},
        {"a scenario file missing", "S1.DAT", "ファイルオープンエラー(loadfile:1[Q:\\S1.DAT])", {"C100.CUT", "S1.DAT"}},
    };
    // The thread's end stops the CD while the playback is still its own: Idle, which lets a waiting
    // playback take over, comes after.
    static int16_t stateAtLastTrackStop;
    engine::OnSoundEvent = [](engine::SoundEvent event, int, int) {
        if (event == engine::SoundEvent::TrackStopped) stateAtLastTrackStop = state::play_state();
    };
    for (const Case& c : cases) {
        SetUp();
        std::filesystem::remove(disc.path() / c.removed);
        input.skipFile = "C100.CUT";
        stateAtLastTrackStop = 99;
        sound::CdDevice.store(1, std::memory_order_relaxed);  // a track is open
        game({});
        EXPECT_EQ(input.files, c.files) << c.what;
        EXPECT_STREQ(headless::last_info(), c.text) << c.what;
        EXPECT_NE(stateAtLastTrackStop, state::Idle) << c.what;
    }
    engine::OnSoundEvent = nullptr;
    sound::CdDevice.store(0, std::memory_order_relaxed);
}

// A disc whose file is there but empty, or cannot be read (a folder stands in its place): the same end
// as a missing file, with the message of what failed, and nothing played past it.
TEST_F(PlayMode, EmptyAndUnreadableFilesEndPlayMode) {
    struct Case {
        const char* what;
        const char* file;
        bool folder;
        const char* text;
        Files files;
    };
    const std::vector<Case> cases = {
        {"empty menu patterns", "MSTART.BIN", false, "ファイルリードエラー(load_mchr)", {}},
        {"empty menu palettes", "SSTART.BIN", false, "ファイルリードエラー(load_mpalette)", {}},
        // A script with nothing in it: the opening plays, and the walk ends at once.
        {"empty script", "SEL_INFO.TXT", false, "", {"C100.CUT"}},
        {"empty opening", "C100.CUT", false, "ファイルリードエラー(loadfile:2)", {"C100.CUT"}},
        {"empty scenario file", "S1.DAT", false, "ファイルリードエラー(loadfile:2)", {"C100.CUT", "S1.DAT"}},
        {"unreadable menu patterns", "MSTART.BIN", true, "ぺろらでぃすくCD-ROMがみつかりません", {}},
        {"unreadable menu palettes", "SSTART.BIN", true, "ぺろらでぃすくCD-ROMがみつかりません", {}},
        {"unreadable script", "SEL_INFO.TXT", true, "ぺろらでぃすくCD-ROMがみつかりません", {}},
        // The loader opens only regular files: a folder is refused at its open.
        {"unreadable opening", "C100.CUT", true, "ファイルオープンエラー(loadfile:1[Q:\\C100.CUT])", {"C100.CUT"}},
        {"unreadable scenario file", "S1.DAT", true, "ファイルオープンエラー(loadfile:1[Q:\\S1.DAT])", {"C100.CUT", "S1.DAT"}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::filesystem::remove(disc.path() / c.file);
        if (c.folder) std::filesystem::create_directory(disc.path() / c.file);
        else write(c.file, {});
        input.skipFile = "C100.CUT";
        game({});
        EXPECT_EQ(input.files, c.files) << c.what;
        EXPECT_STREQ(headless::last_info(), c.text) << c.what;
        EXPECT_EQ(state::play_state(), state::Idle) << c.what;
        std::filesystem::remove_all(disc.path() / c.file);
    }
}

TEST_F(PlayMode, TitleAndMenuWhilePlaying) {
    struct Seen {
        std::string title;
        bool play, stop;
        int16_t mode;
    };
    static Seen seen;
    scenario::Observers.sceneFile = [](const char*) {
        seen = {headless::title(), headless::menu_item_enabled(engine::PlayCommand),
                headless::menu_item_enabled(engine::StopCommand), state::play_mode()};
        state::request_end(state::EndStop);
    };
    scenario::play_mode_thread();
    EXPECT_EQ(seen.title, "PELORA - PlayMode");
    EXPECT_FALSE(seen.play);
    EXPECT_TRUE(seen.stop);
    EXPECT_EQ(seen.mode, state::OpeningMode);
    EXPECT_STREQ(headless::title(), "PELORA");
    EXPECT_EQ(Ended, 1);
}

}  // namespace
