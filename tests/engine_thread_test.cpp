// The engine against other threads, on the real clock: a stop from the interface thread ends file-mode
// playback at once, and hostile programs (random bytes over a loaded scene) end by themselves or on a
// stop, without a fault.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/engine_fixture.h"

namespace {

using engine_test::EngineTest;

std::atomic<int> ended{0};
void on_message(uint32_t message) {
    if (message == engine::PlaybackEndedMessage) ended.fetch_add(1);
}

// Waits (on the real clock, at most a few seconds however busy the machine) until `holds` holds.
template <typename Holds>
bool eventually(Holds holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Stops whatever plays until `thread` has ended, and joins it: a stop made before a waiting playback
// claimed Idle would be lost, and the join would wait for ever.
void stop_and_join(std::thread& thread, const std::atomic<bool>& done) {
    while (!done.load()) {
        state::request_end(state::EndStop);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.join();
}

TEST_F(EngineTest, StopFromTheInterfaceThreadEndsFileMode) {
    test_support::TempDir dir;
    authoring::SceneSource s = engine_test::fixture_scene();
    s.program = {0x80, 0x14, 0x00, 0x80, 0x03, 0x02, 0x80, 0x1B, 0x00, 0x10, 0, 0, 0, 0, 0x80, 0x00};
    const std::string path = test_support::write_scene_file(dir, "LONG.DAT", {{0x0, authoring::write_scene_block(s), {}}});
    headless::use_virtual_clock(false);
    headless::set_present_hook(nullptr, nullptr);
    platform::set_message_handler(on_message);
    state::set_setting(state::LoopPlay, 1);
    ended = 0;
    engine::Engine.TimeBase = platform::now_ms();
    std::atomic<bool> done{false};
    std::thread playback([&] {
        engine::file_mode_thread(path.c_str());
        done = true;
    });
    EXPECT_TRUE(eventually([] { return state::play_state() == state::Running; }));
    const auto asked = std::chrono::steady_clock::now();
    state::request_end(state::EndStop);
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    const auto took = std::chrono::steady_clock::now() - asked;
    stop_and_join(playback, done);
    // A tick, and on a machine busier than its cores the wake-ups of two threads (the storm test holds
    // the answer times of many requests to a tick).
    EXPECT_LT(took, std::chrono::milliseconds(500)) << "a stop is answered within a tick or so";
    EXPECT_EQ(state::play_state(), state::Idle);
    EXPECT_EQ(ended.load(), 1);
    state::set_setting(state::LoopPlay, 0);
    platform::set_message_handler(nullptr);
    headless::use_virtual_clock(true);
}

// Random programs, biased towards prefixes and defined opcodes so that every directive is met with
// arbitrary operands, in both editions and both modes. A watchdog stops a program that waits on a clock
// that never moves (the virtual one does not advance without a sleep); every run must end.
TEST_F(EngineTest, HostileProgramsEnd) {
    std::atomic<int> generation{0};
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        int seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const int g = generation.load();
            if (g != seen) {
                seen = g;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(200)) {
                state::request_end(state::EndStop);
            }
        }
    });
    headless::set_present_hook(nullptr, nullptr);
    headless::set_sleep_hook([](uint32_t now, void*) {
        if (now - engine_test::Start > 20u * 60u * 1000u) state::request_end(state::EndStop);
    }, nullptr);
    std::mt19937 random(20261220);
    uint8_t* const program = const_cast<uint8_t*>(scene::program_start(0));
    const int32_t room = static_cast<int32_t>(scene::stores.DirectiveBuffer + scene::DirectiveBufferSize - program);
    for (int run = 0; run < 250; ++run) {
        headless::set_virtual_time(engine_test::Start);
        state::set_setting(state::Remix, static_cast<int16_t>(run % 2));
        state::set_setting(state::FrameSkip, static_cast<int16_t>((run / 2) % 2));
        state::set_play_mode(run % 3 == 0 ? state::ScenarioMode : state::FileMode);
        const int length = 64 + static_cast<int>(random() % 4000);
        for (int i = 0; i < room; ++i) {
            const uint32_t r = random();
            uint8_t b = static_cast<uint8_t>(r >> 8);
            if (r % 4 == 0) b = engine::Prefix;
            else if (r % 4 == 1) b = static_cast<uint8_t>((r >> 16) % 0x24);
            // The program proper, then the rest of the buffer as the loader may have left it.
            program[i] = i < length ? b : (i % 7 == 0 ? engine::Prefix : b);
        }
        if (run % 5 == 0) program[room - 1] = engine::Prefix;
        generation.fetch_add(1);
        const int r = engine::run_program(program);
        EXPECT_TRUE(r == 0 || r == -1 || r == -2) << "run " << run << " returned " << r;
        EXPECT_GE(video::Layers.RearCount, 0);
        EXPECT_LE(video::Layers.RearCount, video::MaxListSprites);
        EXPECT_LE(video::Layers.FrontCount, video::MaxListSprites);
        EXPECT_LE(engine::Engine.loopCount, engine::LoopDepth);
        EXPECT_LE(engine::Engine.trajectoryCount, engine::MaxTrajectories);
    }
    finished = true;
    watchdog.join();
}

// Three drops in quick succession while a file plays: each asks the one before to stop, and of the two
// threads that then wait for Idle only the newest may play; the older one ends unplayed, and every
// thread reports its end. A playback whose ticket is superseded before it claims Idle never plays.
TEST_F(EngineTest, OnlyTheNewestWaitingPlaybackPlays) {
    test_support::TempDir dir;
    authoring::SceneSource s = engine_test::fixture_scene();
    s.program = {0x80, 0x14, 0x00, 0x80, 0x03, 0x02, 0x80, 0x1B, 0x00, 0x10, 0, 0, 0, 0, 0x80, 0x00};
    const std::string first = test_support::write_scene_file(dir, "FIRST.DAT", {{0x0, authoring::write_scene_block(s), {}}});
    const std::string second = test_support::write_scene_file(dir, "SECOND.DAT", {{0x0, authoring::write_scene_block(s), {}}});
    const std::string third = test_support::write_scene_file(dir, "THIRD.DAT", {{0x0, authoring::write_scene_block(s), {}}});
    headless::use_virtual_clock(false);
    headless::set_present_hook(nullptr, nullptr);
    platform::set_message_handler(on_message);
    state::set_setting(state::LoopPlay, 1);
    ended = 0;
    engine::Engine.TimeBase = platform::now_ms();
    std::atomic<bool> done[3] = {false, false, false};
    auto start = [&done](const std::string& path, int index) {
        const int32_t ticket = state::new_playback_ticket();
        state::request_end(state::EndStop);
        return std::thread([path, ticket, index, &done] {
            engine::file_mode_thread(path.c_str(), ticket);
            done[index] = true;
        });
    };
    std::thread a = start(first, 0);
    EXPECT_TRUE(eventually([] { return state::play_state() == state::Running; }));
    std::thread b = start(second, 1);
    std::thread c = start(third, 2);
    b.join();  // superseded by the third before it could claim Idle
    a.join();
    EXPECT_TRUE(eventually([] {
        return state::play_state() == state::Running && std::string(headless::title()) == "PELORA - THIRD.DAT";
    })) << "the third plays";
    stop_and_join(c, done[2]);
    EXPECT_EQ(state::play_state(), state::Idle);
    EXPECT_EQ(ended.load(), 3);
    state::set_setting(state::LoopPlay, 0);
    platform::set_message_handler(nullptr);
    headless::use_virtual_clock(true);
}

// A refused file hands the playback over only once its thread has ended: the playback waiting for it
// starts after the refused one has stopped its sound and restored the window, so nothing of that touches
// the new show. The refused thread is held in its sound stop for longer than a poll of the waiting one.
std::atomic<bool> heldOnce{false};
void hold_the_first_track_stop(engine::SoundEvent event, int, int) {
    if (event == engine::SoundEvent::TrackStopped && !heldOnce.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * engine::PreviousPlaybackPollMs));
    }
}

TEST_F(EngineTest, ARefusedFileHandsOverOnlyAtItsEnd) {
    test_support::TempDir dir;
    authoring::SceneSource s = engine_test::fixture_scene();
    s.program = {0x80, 0x14, 0x00, 0x80, 0x03, 0x02, 0x80, 0x1B, 0x00, 0x10, 0, 0, 0, 0, 0x80, 0x00};
    const std::string good = test_support::write_scene_file(dir, "GOOD.DAT", {{0x0, authoring::write_scene_block(s), {}}});
    const std::string refused = (dir.path() / "MISSING.DAT").string();
    headless::use_virtual_clock(false);
    headless::set_present_hook(nullptr, nullptr);
    headless::set_quiet(true);
    platform::set_message_handler(on_message);
    state::set_setting(state::LoopPlay, 1);
    ended = 0;
    heldOnce = false;
    engine::OnSoundEvent = hold_the_first_track_stop;
    sound::CdDevice.store(1, std::memory_order_relaxed);  // a track is open: its stop is held
    engine::Engine.TimeBase = platform::now_ms();
    const int32_t first = state::new_playback_ticket();
    std::thread a([&] { engine::file_mode_thread(refused.c_str(), first); });
    while (!heldOnce.load()) std::this_thread::yield();  // the refused one is stopping its sound
    const int32_t second = state::new_playback_ticket();
    std::atomic<bool> done{false};
    std::thread b([&] {
        engine::file_mode_thread(good.c_str(), second);
        done = true;
    });
    a.join();
    EXPECT_TRUE(eventually([] { return state::play_state() == state::Running; }));
    EXPECT_STREQ(headless::title(), "PELORA - GOOD.DAT");
    EXPECT_TRUE(headless::menu_item_enabled(engine::StopCommand));
    EXPECT_FALSE(headless::menu_item_enabled(engine::PlayCommand));
    stop_and_join(b, done);
    EXPECT_EQ(state::play_state(), state::Idle);
    EXPECT_EQ(ended.load(), 2);
    engine::OnSoundEvent = nullptr;
    sound::CdDevice.store(0, std::memory_order_relaxed);
    headless::set_quiet(false);
    state::set_setting(state::LoopPlay, 0);
    platform::set_message_handler(nullptr);
    headless::use_virtual_clock(true);
}

}  // namespace
