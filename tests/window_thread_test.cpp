// The window procedure against real playback threads on the real clock: a second drop stops the first
// file and plays the second, and closing during playback destroys the window only after the thread has
// reported its end. The test thread plays the interface thread: sent messages are counted by the
// playback thread and handled here, as the window's loop would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/playback_threads.h"
#include "app/window.h"
#include "authoring/scene_writer.h"
#include "engine/engine.h"
#include "platform/headless/headless.h"
#include "sound/sound.h"
#include "state/input.h"
#include "state/play_state.h"
#include "state/setting_words.h"
#include "tests/support/test_support.h"

namespace {

std::atomic<int> sent{0};
void count_sent(uint32_t message) {
    if (message == engine::PlaybackEndedMessage) sent.fetch_add(1);
}

// Serves the sent messages as the interface thread does, until `done` or the deadline.
template <typename Done>
bool serve_until(Done done, std::chrono::milliseconds limit, int& handled) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        while (handled < sent.load()) {
            ++handled;
            app::on_message(engine::PlaybackEndedMessage);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class WindowThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        app::Window = app::WindowLife{};
        state::set_play_state(state::Idle);
        state::set_word(state::ClosePending, 0);
        headless::use_virtual_clock(false);
        headless::set_present_hook(nullptr, nullptr);
        platform::set_message_handler(count_sent);
        state::set_setting(state::LoopPlay, 1);
        sent = 0;
        authoring::SceneSource s = test_support::small_scene();
        // Frames of two ticks, for ever: the file plays until it is stopped.
        s.program = {0x80, 0x14, 0x00, 0x80, 0x03, 0x02, 0x80, 0x1B, 0x00, 0x10, 0, 0, 0, 0, 0x80, 0x00};
        first_ = test_support::write_scene_file(dir_, "FIRST.DAT", {{0x0, authoring::write_scene_block(s), {}}});
        second_ = test_support::write_scene_file(dir_, "SECOND.DAT", {{0x0, authoring::write_scene_block(s), {}}});
        ASSERT_EQ(app::on_create(), 0);
    }
    void TearDown() override {
        app::join_playback_threads(true);
        state::set_setting(state::LoopPlay, 0);
        platform::set_message_handler(nullptr);
        headless::use_virtual_clock(true);
        state::set_play_state(state::Idle);
    }
    // The title is the playing file's own (the loaded-file words are the playback thread's).
    static bool playing(const char* base) {
        return state::play_state() == state::Running &&
               std::string(headless::title()) == std::string("PELORA - ") + base + ".DAT";
    }

    test_support::TempDir dir_;
    std::string first_, second_;
};

TEST_F(WindowThreadTest, ASecondDropStopsTheFirstAndPlaysTheSecond) {
    int handled = 0;
    app::on_files_dropped(first_.c_str());
    ASSERT_TRUE(serve_until([] { return playing("FIRST"); }, std::chrono::seconds(5), handled));
    app::on_files_dropped(second_.c_str());
    ASSERT_TRUE(serve_until([] { return playing("SECOND"); }, std::chrono::seconds(5), handled));
    EXPECT_STREQ(app::DroppedPath, second_.c_str());
    EXPECT_EQ(headless::raise_count(), 2);
    EXPECT_FALSE(headless::menu_item_enabled(app::PlayCommand));
    EXPECT_TRUE(headless::menu_item_enabled(app::StopCommand));

    const auto asked = std::chrono::steady_clock::now();
    app::on_close();
    EXPECT_FALSE(app::Window.destroyed) << "the window waits for the playback's end";
    ASSERT_TRUE(serve_until([] { return app::Window.destroyed && !app::playback_threads_alive(); },
                            std::chrono::seconds(1), handled));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    EXPECT_EQ(state::play_state(), state::Idle);
    EXPECT_EQ(sent.load(), 2) << "each thread reports its end once";
    EXPECT_TRUE(headless::menu_item_enabled(app::PlayCommand));
}

// The first playback is held in its end (its sound stop) until the window has been closed, so that the
// second thread is still waiting however long a busy machine keeps this one from closing.
std::atomic<bool> closed{false};
void hold_until_closed(engine::SoundEvent event, int, int) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (event == engine::SoundEvent::TrackStopped && !closed.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(WindowThreadTest, CloseRightAfterADropEndsTheWaitingThreadUnplayed) {
    int handled = 0;
    app::on_files_dropped(first_.c_str());
    ASSERT_TRUE(serve_until([] { return playing("FIRST"); }, std::chrono::seconds(5), handled));
    closed = false;
    engine::OnSoundEvent = hold_until_closed;
    sound::CdDevice.store(1, std::memory_order_relaxed);  // a track is open: its stop is held
    // The second thread is still waiting for the first to reach Idle when the window is closed. Its file
    // is gone at once: had it tried to load it, its open error would show.
    app::on_files_dropped(second_.c_str());
    std::filesystem::remove(second_);
    app::on_close();
    closed = true;
    ASSERT_TRUE(serve_until([] { return app::Window.destroyed && !app::playback_threads_alive(); },
                            std::chrono::seconds(2), handled));
    EXPECT_EQ(headless::info_count(), 0) << "the superseded drop never loaded: " << headless::last_info();
    EXPECT_EQ(state::play_state(), state::Idle);
    engine::OnSoundEvent = nullptr;
    sound::CdDevice.store(0, std::memory_order_relaxed);
}

// Threads that are still ending: they hold their slots, never claim the playback, and end when let go.
std::atomic<bool> letGo{false};
void still_ending(const char*, int32_t) {
    while (!letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform::send_window_message(engine::PlaybackEndedMessage);
}

TEST_F(WindowThreadTest, ADropOrPlayRefusedForWantOfASlotLeavesTheShowPlaying) {
    int handled = 0;
    letGo = false;
    app::FileModeBody = still_ending;
    for (int i = 1; i < app::MaxPlaybackThreads; ++i) app::on_files_dropped(second_.c_str());
    app::FileModeBody = app::file_mode_body;
    app::on_files_dropped(first_.c_str());
    ASSERT_TRUE(serve_until([] { return playing("FIRST"); }, std::chrono::seconds(5), handled));
    app::PlayModeBody = still_ending;
    // Every slot is taken: the second file and the play command are refused, and FIRST plays on.
    app::on_files_dropped(second_.c_str());
    EXPECT_TRUE(playing("FIRST")) << "play state " << state::play_state();
    EXPECT_STREQ(app::DroppedPath, first_.c_str());
    app::on_command(app::PlayCommand);
    EXPECT_TRUE(playing("FIRST")) << "play state " << state::play_state();
    app::PlayModeBody = nullptr;
    letGo = true;
    app::on_close();
    ASSERT_TRUE(serve_until([] { return app::Window.destroyed && !app::playback_threads_alive(); },
                            std::chrono::seconds(2), handled));
    EXPECT_EQ(sent.load(), app::MaxPlaybackThreads);
}

}  // namespace
