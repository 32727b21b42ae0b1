// The scene sequencer and file mode: the extension test and the title, the scene walk with each scene's
// set-up, the per-play reset, LoopPlay passes, stops, failed loads, files that play nothing, and a
// previous playback that is still running.
#include "formats/colour_word.h"
#include "tests/engine_fixture.h"

namespace {

using engine_test::presented;
using engine_test::Start;
using Bytes = std::vector<uint8_t>;

authoring::SceneSource scene_with(Bytes program, int colourShift) {
    authoring::SceneSource s = engine_test::fixture_scene();
    s.program = std::move(program);
    for (int i = 0; i < 64; ++i) s.colours[2 * i + 1] = static_cast<uint8_t>((i + colourShift) & 0x77);
    return s;
}

authoring::BlockSource scene_block(Bytes program, int colourShift = 0) {
    return {0x0, authoring::write_scene_block(scene_with(std::move(program), colourShift)), {}};
}

authoring::BlockSource voice_block() { return {0x8, authoring::earlier_voice_block(Bytes(64, 1), {3, 0, {}}), {}}; }

struct Messages {
    int count = 0;
    int16_t stateAtMessage = 99;
};
Messages messages;
void on_message(uint32_t message) {
    if (message != engine::PlaybackEndedMessage) return;
    ++messages.count;
    messages.stateAtMessage = state::play_state();
}

class Sequencer : public engine_test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        messages = {};
        platform::set_message_handler(on_message);
        state::set_setting(state::LoopPlay, 0);
        platform::set_title("PELORA");
    }
    void TearDown() override {
        platform::set_message_handler(nullptr);
        state::set_setting(state::LoopPlay, 0);
        EngineTest::TearDown();
    }
    std::string file(const std::string& name, const std::vector<authoring::BlockSource>& blocks) {
        return test_support::write_scene_file(dir, name, blocks);
    }
    // The playback is over: Idle, the plain title, Play on and Stop off, and one end message sent once Idle.
    void expect_ended_with_the_window_restored() {
        EXPECT_EQ(state::play_state(), state::Idle);
        EXPECT_STREQ(headless::title(), "PELORA");
        EXPECT_TRUE(headless::menu_item_enabled(engine::PlayCommand));
        EXPECT_FALSE(headless::menu_item_enabled(engine::StopCommand));
        EXPECT_EQ(messages.count, 1);
        EXPECT_EQ(messages.stateAtMessage, state::Idle);
    }
    test_support::TempDir dir;
};

TEST_F(Sequencer, ExtensionTestAndTitle) {
    const std::vector<authoring::BlockSource> blocks = {scene_block({0x80, 0x00})};
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case c : {Case{"C021.DAT", true}, Case{"op.dat", true}, Case{"SCENE.CUT", true}, Case{"x.cut", true},
                         Case{"C021.Dat", false}, Case{"NOEXT", false}, Case{"a.CUt", false}}) {
        SetUp();
        const std::string path = file(c.name, blocks);
        EXPECT_EQ(engine::load_scene_file(path.c_str()), c.accepted ? 0 : -1) << c.name;
        EXPECT_EQ(state::play_state(), state::Loading) << c.name << ": Idle is the thread's last step";
        const std::string name = c.name;
        EXPECT_EQ(std::string(engine::LoadedFileBase), name.substr(0, name.find('.'))) << "stored before the test";
        if (c.accepted) {
            EXPECT_EQ(std::string(headless::title()), "PELORA - " + name);
            EXPECT_TRUE(test_support::info_texts().empty());
        } else {
            EXPECT_EQ(test_support::info_texts(), (std::vector<std::string>{"データファイルが違います."})) << c.name;
        }
    }
    // Outside file mode the title stays; a file the loader refuses leaves the loader's message.
    SetUp();
    state::set_play_mode(state::ScenarioMode);
    EXPECT_EQ(engine::load_scene_file(file("B.DAT", blocks).c_str()), 0);
    EXPECT_STREQ(headless::title(), "PELORA");
    EXPECT_EQ(engine::load_scene_file((dir.path() / "missing.DAT").string().c_str()), -1);
    EXPECT_EQ(state::play_state(), state::Loading);
    EXPECT_EQ(test_support::info_texts().size(), 1u);
}

struct SceneSeen {
    int16_t scene, scrollX;
    uint8_t slot;
    int16_t follow;
};
std::vector<SceneSeen> seen;
void record_scene(const formats::FrameSource&, uint32_t, void*) {
    const video::LayerState& l = video::Layers;
    seen.push_back({state::current_scene(), l.PlaneAScrollX, l.PlaneAMapSlot, l.CameraFollow});
}

TEST_F(Sequencer, ScenesRunInBlockOrderEachFromItsOwnSetUp) {
    const std::string path = file("WALK.DAT", {scene_block({0x80, 0x0C, 0, 5, 0, 5, 0x80, 0x01, 0x00, 0x80, 0x08, 0x01,
                                                            0x80, 0x03, 0x01, 0x80, 0x00}),
                                               voice_block(),
                                               scene_block({0x80, 0x03, 0x01, 0x80, 0x00}, 1),
                                               scene_block({}, 2)});
    ASSERT_EQ(engine::load_scene_file(path.c_str()), 0);
    seen.clear();
    headless::set_present_hook(record_scene, nullptr);
    EXPECT_EQ(engine::run_scenes(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].scene, 0);
    EXPECT_EQ(seen[0].scrollX, 5);
    EXPECT_EQ(seen[0].slot, 2);
    EXPECT_EQ(seen[0].follow, 0);
    EXPECT_EQ(seen[1].scene, 2) << "the voice block at position 1 is passed over";
    EXPECT_EQ(seen[1].scrollX, 0);
    EXPECT_EQ(seen[1].slot, 255);
    EXPECT_EQ(seen[1].follow, 1);
    // The scene with an empty program still loads its palette: its colours are the current ones.
    const uint8_t* colours = scene::Load.scenes[3].colours;
    EXPECT_EQ(scene::Load.scenes[3].programLength, 0);
    EXPECT_EQ(video::colour_table()[4 * 5 + 2], formats::level_value(colours[2 * 5 + 1] & 7));
    EXPECT_EQ(video::Layers.PatternBase, scene::Load.scenes[3].patternStart);
}

TEST_F(Sequencer, ResetPlayData) {
    engine::Engine.WorkVariables[99] = 4;
    engine::Engine.DirectiveFlags[0] = 4;
    engine::reset_play_data();
    for (int i = 0; i < engine::WorkVariableCount; ++i) EXPECT_EQ(engine::Engine.WorkVariables[i], 0);
    for (int i = 0; i < engine::FlagCount; ++i) EXPECT_EQ(engine::Engine.DirectiveFlags[i], i == 2 ? 1 : 0);
    EXPECT_EQ(video::DrawOrigin, video::frame_pixels() + 8 * formats::FrameWidth + 8);
}

struct PassSeen {
    uint32_t timeMs;
    bool playEnabled, stopEnabled;
};
std::vector<PassSeen> passes;
void stop_at_third(const formats::FrameSource&, uint32_t now, void*) {
    passes.push_back({now - Start, headless::menu_item_enabled(engine::PlayCommand),
                      headless::menu_item_enabled(engine::StopCommand)});
    if (passes.size() == 3) state::request_end(state::EndStop);
}

TEST_F(Sequencer, LoopPlayPassesUntilAStop) {
    state::set_setting(state::LoopPlay, 1);
    // Each pass adds 1 to variable 0 and shows one frame; variables survive the passes.
    const std::string path = file("LOOP.CUT", {scene_block({0x80, 0x1F, 0, 0, 1, 0x80, 0x03, 0x01, 0x80, 0x00})});
    passes.clear();
    headless::set_present_hook(stop_at_third, nullptr);
    engine::Engine.WorkVariables[0] = 50;
    static int historyResets;
    historyResets = 0;
    engine::ResetChoiceHistory = [] { ++historyResets; };
    engine::file_mode_thread(path.c_str());
    engine::ResetChoiceHistory = nullptr;
    EXPECT_EQ(historyResets, 1) << "the choice history is reset once per playback, not per pass";
    ASSERT_EQ(passes.size(), 3u) << "no pass after the stop";
    // Every pass starts with FrameBudget 5 and a fresh FrameReference: its frame comes 5 ticks after.
    EXPECT_EQ(passes[0].timeMs, 80u);
    EXPECT_EQ(passes[1].timeMs, 160u);
    EXPECT_EQ(passes[2].timeMs, 240u);
    EXPECT_FALSE(passes[0].playEnabled);
    EXPECT_TRUE(passes[0].stopEnabled);
    EXPECT_EQ(engine::Engine.WorkVariables[0], 3) << "reset once per playback, kept between passes";
    expect_ended_with_the_window_restored();
}

TEST_F(Sequencer, WithoutLoopPlayOnePass) {
    const std::string path = file("ONCE.DAT", {scene_block({0x80, 0x03, 0x01, 0x80, 0x00})});
    engine::file_mode_thread(path.c_str());
    EXPECT_EQ(presented().size(), 1u);
    EXPECT_EQ(messages.count, 1);
    EXPECT_EQ(state::play_mode(), state::FileMode);
}

TEST_F(Sequencer, FailedLoadRestoresTheWindow) {
    platform::set_menu_item_enabled(engine::PlayCommand, false);
    platform::set_menu_item_enabled(engine::StopCommand, true);
    engine::file_mode_thread(file("WRONG.txt", {scene_block({0x80, 0x00})}).c_str());
    EXPECT_EQ(test_support::info_texts(), (std::vector<std::string>{"データファイルが違います."}));
    expect_ended_with_the_window_restored();
}

// A refused file's thread stops the CD and restores the window while it still owns the playback: Idle,
// which lets a waiting playback take over, comes only after that.
int16_t stateAtTrackStop = 99;
void track_stopped(engine::SoundEvent event, int, int) {
    if (event == engine::SoundEvent::TrackStopped) stateAtTrackStop = state::play_state();
}

TEST_F(Sequencer, ARefusedFileIsIdleOnlyAfterItsEnd) {
    engine::OnSoundEvent = track_stopped;
    for (const char* name : {"WRONG.txt", "MISSING.DAT"}) {
        SetUp();
        stateAtTrackStop = 99;
        sound::CdDevice.store(1, std::memory_order_relaxed);  // a track is open
        const std::string path = std::string(name) == "WRONG.txt" ? file(name, {scene_block({0x80, 0x00})})
                                                                    : (dir.path() / name).string();
        engine::file_mode_thread(path.c_str());
        EXPECT_EQ(stateAtTrackStop, state::Loading) << name;
        expect_ended_with_the_window_restored();
    }
    engine::OnSoundEvent = nullptr;
    sound::CdDevice.store(0, std::memory_order_relaxed);
}

void stop_after_a_second(uint32_t now, void*) {
    if (now >= Start + 1000) state::request_end(state::EndStop);
}

// Under LoopPlay a file that shows nothing (voices only, or programs without a frame) neither spins nor
// ignores a stop: each empty pass waits 100 ms, and a request made meanwhile ends the playback.
TEST_F(Sequencer, LoopPlayOverAFileThatShowsNothing) {
    state::set_setting(state::LoopPlay, 1);
    for (const auto& blocks : {std::vector<authoring::BlockSource>{voice_block(), voice_block()},
                               std::vector<authoring::BlockSource>{scene_block({0x80, 0x00})}}) {
        SetUp();
        state::set_setting(state::LoopPlay, 1);
        headless::set_sleep_hook(stop_after_a_second, nullptr);
        engine::file_mode_thread(file("EMPTY.DAT", blocks).c_str());
        EXPECT_GE(platform::now_ms(), Start + 1000);
        EXPECT_LE(platform::now_ms(), Start + 1000 + engine::EmptyPassSleepMs);
        EXPECT_EQ(state::play_state(), state::Idle);
        EXPECT_EQ(messages.count, 1);
    }
}

// The previous playback answers a stop by reaching Idle.
void old_playback_answers(uint32_t, void*) {
    if (state::play_state() == state::StopRequested) state::set_play_state(state::Idle);
}

TEST_F(Sequencer, PreviousPlaybackStillRunningAfterTheWaits) {
    const std::string path = file("NEXT.DAT", {scene_block({0x80, 0x03, 0x01, 0x80, 0x00})});
    // It ends when asked to stop: this playback then goes ahead, after the 31 polls and one more.
    state::set_play_state(state::Running);
    headless::set_sleep_hook(old_playback_answers, nullptr);
    engine::file_mode_thread(path.c_str());
    EXPECT_EQ(presented().size(), 1u);
    EXPECT_EQ(presented()[0].timeMs, 3100u + 100 + 80);
    EXPECT_EQ(messages.count, 1);
    // It never ends: this playback gives up without touching anything the other one uses.
    SetUp();
    state::set_play_state(state::Running);
    platform::set_title("PELORA - OLD.DAT");
    engine::file_mode_thread(path.c_str());
    EXPECT_TRUE(presented().empty());
    EXPECT_STREQ(headless::title(), "PELORA - OLD.DAT");
    EXPECT_EQ(state::play_state(), state::StopRequested);
    EXPECT_EQ(messages.count, 1);
}

// A newer playback (a newer drop, or the window closing) supersedes one that waits for the previous to
// end: it ends unplayed within a look, not at its next poll, so that a close in a hand-over is not held.
bool newerTaken = false;
void newer_ticket_at_250(uint32_t now, void*) {
    if (now < Start + 250 || newerTaken) return;
    newerTaken = true;
    state::new_playback_ticket();
}

TEST_F(Sequencer, SupersededWhileWaitingEndsWithinALook) {
    const std::string path = file("NEXT.DAT", {scene_block({0x80, 0x03, 0x01, 0x80, 0x00})});
    state::set_play_state(state::Running);
    newerTaken = false;
    headless::set_sleep_hook(newer_ticket_at_250, nullptr);
    engine::file_mode_thread(path.c_str(), state::new_playback_ticket());
    EXPECT_EQ(platform::now_ms(), Start + 250) << "not at the next poll, 300";
    EXPECT_TRUE(presented().empty());
    EXPECT_EQ(state::play_state(), state::Running) << "the previous playback's state is not touched";
    EXPECT_EQ(messages.count, 1);
}

}  // namespace
