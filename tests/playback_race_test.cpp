// The window procedure under a storm of requests on the real clock: stops, skips, drops, play commands
// and window closes (each followed by a fresh window) at random moments of file-mode and play-mode
// playback. Half the requests are answered within a tick and nine in ten within two, even on a loaded
// machine; every playback thread sends message 40007 once as its last act and leaves Idle behind, and
// no two playback threads ever play at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/playback_threads.h"
#include "app/window.h"
#include "tests/scenario_fixture.h"

namespace {

using namespace scenario_test;
using Clock = std::chrono::steady_clock;

std::atomic<int> Sent{0};        // messages 40007, from every playback thread
std::atomic<int> Bodies{0};      // playback bodies started
std::atomic<int> Inside{0};      // playback bodies not yet returned
std::atomic<int> Playing{0};     // threads between their first present and their message 40007
std::atomic<int> MostPlaying{0};
std::atomic<int> BadEnds{0};     // bodies that sent 40007 other than once, or did something after it
thread_local int SentHere = 0;
thread_local bool PlayedHere = false;

void on_sent(uint32_t message) {
    if (message != engine::PlaybackEndedMessage) return;
    if (++SentHere > 1) BadEnds.fetch_add(1);
    if (PlayedHere) {
        PlayedHere = false;
        Playing.fetch_sub(1);
    }
    Sent.fetch_add(1);
}

// Only a thread that has claimed the playback presents; it stops playing when it reports its end.
void on_present(const formats::FrameSource&, uint32_t, void*) {
    if (SentHere != 0) BadEnds.fetch_add(1);  // a present after the end was reported
    if (PlayedHere) return;
    PlayedHere = true;
    const int now = Playing.fetch_add(1) + 1;
    int most = MostPlaying.load();
    while (now > most && !MostPlaying.compare_exchange_weak(most, now)) {
    }
}

template <void (*Body)(const char*, int32_t)>
void counted(const char* path, int32_t ticket) {
    Bodies.fetch_add(1);
    Inside.fetch_add(1);
    SentHere = 0;
    PlayedHere = false;
    Body(path, ticket);
    if (SentHere != 1) BadEnds.fetch_add(1);
    Inside.fetch_sub(1);
}
void play_mode_body(const char*, int32_t ticket) { scenario::play_mode_thread(ticket); }

// The answer times of the requests that met a playback, in microseconds.
struct Answers {
    std::vector<int64_t> us;
    int64_t percentile(double p) {
        if (us.empty()) return 0;
        std::sort(us.begin(), us.end());
        return us[std::min(us.size() - 1, static_cast<size_t>(p * static_cast<double>(us.size())))];
    }
};

class PlaybackRace : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        headless::set_sleep_hook(nullptr, nullptr);
        headless::use_virtual_clock(false);
        headless::set_present_hook(on_present, nullptr);
        scenario::Observers = {};
        platform::set_message_handler(on_sent);
        state::set_setting(state::LoopPlay, 1);
        state::set_word(state::ClosePending, 0);
        Sent = Bodies = Inside = Playing = MostPlaying = BadEnds = 0;
        // The disc: an opening of long scenes (ten seconds of frames, ended by a skip), a menu and its files.
        std::string endless;
        for (int i = 0; i < 300; ++i) endless += "Frame 2\n";
        endless += "End";
        for (const char* f : {"C100.CUT", "OP_TOVA.DAT", "A.DAT"}) write_scenes(f, {endless, "Frame 2\nEnd"});
        write("MSTART.BIN", std::vector<uint8_t>(4012 + 2048, 0xFF));
        write("SSTART.BIN", std::vector<uint8_t>(9764 + 64, 0x0E));
        write_text("SEL_INFO.TXT", "A.DAT $ # %");
        // Files for drops: frames of two ticks, for ever.
        authoring::SceneSource s = test_support::small_scene();
        s.program = {0x80, 0x14, 0x00, 0x80, 0x03, 0x02, 0x80, 0x1B, 0x00, 0x10, 0, 0, 0, 0, 0x80, 0x00};
        for (const char* f : {"FIRST.DAT", "SECOND.DAT"})
            files_.push_back(test_support::write_scene_file(drops_, f, {{0x0, authoring::write_scene_block(s), {}}}));
        app::PlayModeBody = counted<play_mode_body>;
        app::FileModeBody = counted<app::file_mode_body>;
        app::Window = app::WindowLife{};
        ASSERT_EQ(app::on_create(), 0);
    }
    void TearDown() override {
        app::join_playback_threads(true);
        app::PlayModeBody = nullptr;
        app::FileModeBody = app::file_mode_body;
        state::set_setting(state::LoopPlay, 0);
        platform::set_message_handler(nullptr);
        headless::set_present_hook(nullptr, nullptr);
        headless::use_virtual_clock(true);
        ScenarioTest::TearDown();
    }
    // The interface thread's part: handles the sent messages (counted by the playback threads).
    void serve() {
        while (handled_ < Sent.load()) {
            ++handled_;
            app::on_message(engine::PlaybackEndedMessage);
        }
    }
    // Serves until `done` holds; false after `limit`.
    template <typename Done>
    bool serve_until(Done done, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        for (;;) {
            serve();
            if (done()) return true;
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // A request made while something plays is answered once PlayState no longer holds it. Requests follow
    // each other faster than they are answered: one made while the last is pending adds to it, and the
    // answer time runs from the first.
    void request(int kind) {
        ++requests_;
        const int16_t seen = state::play_state();
        if (kind == state::EndStop) app::on_command(app::StopCommand);
        else state::request_end(state::EndSkip);
        if (pending_ != 0 || seen == state::Idle || seen == state::Finished || seen < 0) return;
        pending_ = kind == state::EndStop ? state::StopRequested : state::SkipRequested;
        asked_ = Clock::now();
    }
    // Records the pending request's answer once given; with `wait`, waits for it.
    void check_answer(bool wait) {
        if (pending_ == 0) return;
        const int16_t wanted = pending_;
        if (wait) {
            ASSERT_TRUE(serve_until([wanted] { return state::play_state() != wanted; }, std::chrono::seconds(2)));
        }
        if (state::play_state() == wanted) return;
        answers_.us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked_).count());
        pending_ = 0;
    }
    // Closes the window, waits for it to be destroyed once every playback has ended, and opens a new one.
    void close_and_reopen() {
        app::on_close();
        ASSERT_TRUE(serve_until([] { return app::Window.destroyed && !app::playback_threads_alive(); },
                                std::chrono::seconds(2)));
        app::join_playback_threads(true);
        EXPECT_EQ(state::play_state(), state::Idle);
        EXPECT_EQ(Inside.load(), 0);
        app::finish_destroy();
        app::Window = app::WindowLife{};
        state::set_word(state::ClosePending, 0);
        ASSERT_EQ(app::on_create(), 0);
        ++closes_;
    }

    test_support::TempDir drops_;
    std::vector<std::string> files_;
    int handled_ = 0;
    int closes_ = 0;
    int requests_ = 0;
    int16_t pending_ = 0;
    Clock::time_point asked_;
    Answers answers_;
};

TEST_F(PlaybackRace, RequestsAtRandomMomentsAreAnsweredWithinATick) {
    std::mt19937 random(20261220);
    const auto until = Clock::now() + std::chrono::milliseconds(4000);
    int actions = 0;
    while (Clock::now() < until && actions < 6000) {
        const uint32_t r = random() % 1000;
        if (r >= 940) check_answer(true);
        if (r < 200) {
            request(state::EndStop);
        } else if (r < 940) {
            request(state::EndSkip);
        } else if (r < 970) {
            app::on_files_dropped(files_[random() % 2].c_str());
        } else if (r < 996) {
            app::on_command(app::PlayCommand);
        } else {
            close_and_reopen();
        }
        if (testing::Test::HasFatalFailure()) return;
        ++actions;
        serve();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        check_answer(false);
    }
    // The last playback is stopped and the window closed for good.
    check_answer(true);
    close_and_reopen();
    const int64_t median = answers_.percentile(0.5), p90 = answers_.percentile(0.9), p99 = answers_.percentile(0.99);
    const int64_t most = answers_.us.empty() ? 0 : answers_.us.back();
    std::printf("%d stop and skip requests, %zu of them met a playback: answered in median %.2f ms, 90th percentile %.2f ms, 99th %.2f ms, most %.2f ms; "
                "%d actions, %d playback threads, %d window closes\n",
                requests_, answers_.us.size(), median / 1000.0, p90 / 1000.0, p99 / 1000.0, most / 1000.0, actions,
                Bodies.load(), closes_);
    EXPECT_GT(requests_, 1000);
    EXPECT_GT(answers_.us.size(), 50u) << "too few requests met a playback";
    EXPECT_GT(closes_, 5);
    // The playback thread looks at PlayState at the end of every 16 ms slice of its frame waits, so a
    // request waits at most a tick plus the wake-up of the sleeping playback thread and of this one's
    // 0.2 ms polls. On a loaded two-core machine, or under ThreadSanitizer, a wake-up can come late by a
    // good part of a tick: a second tick holds that slack for nine requests in ten, and half of them
    // must meet no slack. A machine busier than its cores can hold a thread off for a good part of a
    // second, so the slowest answer is held only to that (a request never answered fails above).
    EXPECT_LE(median, video::TickMs * 1000) << "requests are answered within a tick";
    EXPECT_LE(p90, 2 * video::TickMs * 1000) << "requests waited more than a tick and its slack";
    EXPECT_LE(most, 1000 * 1000) << "a request waited for a second";
    EXPECT_EQ(MostPlaying.load(), 1) << "two playback threads played at once";
    EXPECT_EQ(BadEnds.load(), 0) << "a playback thread did not end with exactly one message 40007";
    EXPECT_EQ(Sent.load(), Bodies.load()) << "every playback thread reports its end";
    EXPECT_EQ(Inside.load(), 0);
    EXPECT_EQ(state::play_state(), state::Idle);
}

}  // namespace
