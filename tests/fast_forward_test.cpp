// Fast-forward on the virtual clock: the demo show played at 4x presents the very frames of 1x in a
// quarter of the real time, a change of speed midway keeps the show clock continuous, and a waiting
// choice always runs at real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/fast_forward.h"
#include "app/key_map.h"
#include "app/window.h"
#include "engine/engine.h"
#include "platform/headless/headless.h"
#include "platform/show_clock.h"
#include "state/input.h"
#include "state/play_state.h"
#include "state/setting_words.h"
#include "tests/support/test_support.h"

namespace {

struct Shown {
    uint64_t pixelsHash;
    uint32_t showMs;
    uint32_t realMs;
};

std::vector<Shown> shown;
std::function<void(size_t)> atFrame;  // runs at each present, with the number of frames shown before

uint64_t hash(const uint8_t* bytes, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

void on_present(const formats::FrameSource& frame, uint32_t now, void*) {
    if (atFrame) atFrame(shown.size());
    shown.push_back({hash(frame.pixels, formats::FrameWidth * formats::FrameHeight), now, headless::virtual_real_ms()});
}

// Plays the demo show once in file mode from time 0, as the window's playback thread would.
std::vector<Shown> play_demo() {
    shown.clear();
    headless::use_virtual_clock(true);
    headless::set_virtual_time(0);
    headless::set_present_hook(on_present, nullptr);
    state::set_setting(state::LoopPlay, 0);
    state::set_play_mode(state::FileMode);
    state::set_play_state(state::Idle);
    engine::file_mode_thread(PELORA_DEMO);
    headless::set_present_hook(nullptr, nullptr);
    return shown;
}

class FastForward : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        app::reset_key_map();
        app::load_fast_forward();  // the store here has no speed: 4
        // The frame buffer's margins keep what an earlier show left: every play here follows one.
        static const bool warmed = !play_demo().empty();
        ASSERT_TRUE(warmed);
    }
    void TearDown() override {
        atFrame = nullptr;
        platform::set_show_speed(1);
        state::set_play_state(state::Idle);
    }
};

TEST_F(FastForward, AShowAt4xPresentsTheSameFramesInAQuarterOfTheTime) {
    const std::vector<Shown> normal = play_demo();
    ASSERT_GT(normal.size(), 20u);
    ASSERT_GT(normal.back().realMs, 1000u);
    platform::set_show_speed(4);
    const std::vector<Shown> fast = play_demo();
    ASSERT_EQ(fast.size(), normal.size());
    for (size_t i = 0; i < normal.size(); ++i) {
        EXPECT_EQ(fast[i].pixelsHash, normal[i].pixelsHash) << "frame " << i;
        EXPECT_EQ(fast[i].showMs, normal[i].showMs) << "frame " << i;
        // Real time is kept in microseconds: a quarter of it, cut to whole milliseconds.
        EXPECT_NEAR(static_cast<double>(fast[i].realMs), normal[i].realMs / 4.0, 1.0) << "frame " << i;
    }
}

TEST_F(FastForward, TheHeldKeySpeedsUpOnlyTheFramesWhileItIsHeld) {
    const std::vector<Shown> normal = play_demo();
    ASSERT_GT(normal.size(), 30u);
    constexpr size_t Down = 10, Up = 25;
    const int key = app::action_key(app::KeyAction::FastForwardHold);
    atFrame = [&](size_t frame) {
        if (frame == Down) app::on_key_down(key);
        if (frame > Down && frame < Up) app::on_key_down(key, true);  // the key repeats while held
        if (frame == Up) app::on_key_up(key);
    };
    const std::vector<Shown> held = play_demo();
    ASSERT_EQ(held.size(), normal.size());
    for (size_t i = 0; i < normal.size(); ++i) EXPECT_EQ(held[i].pixelsHash, normal[i].pixelsHash) << "frame " << i;
    // Before the key and after it real time runs as the show's; between them at a quarter.
    const auto span = [](const std::vector<Shown>& s, size_t from, size_t to) { return double(s[to].realMs) - s[from].realMs; };
    EXPECT_EQ(held[Down].realMs, normal[Down].realMs);
    EXPECT_NEAR(span(held, Down, Up), span(normal, Down, Up) / 4.0, 2.0);
    EXPECT_NEAR(span(held, Up, held.size() - 1), span(normal, Up, normal.size() - 1), 2.0);
    EXPECT_EQ(platform::show_speed(), 1);
}

TEST_F(FastForward, TheShowClockStaysContinuousAcrossChangesOfSpeed) {
    using namespace std::chrono;
    const auto steady = [] {
        return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    };
    platform::set_show_speed(4);
    const uint64_t at = steady();
    EXPECT_EQ(platform::show_time_us(at + 1000) - platform::show_time_us(at), 4000u);
    const uint64_t before = platform::show_time_us(steady());
    platform::set_show_speed(1);
    const uint64_t after = platform::show_time_us(steady());
    EXPECT_GE(after, before);                        // never back
    EXPECT_LT(after - before, 1000000u);             // and never a jump
    EXPECT_EQ(platform::real_sleep_us(16), 16000u);
    platform::set_show_speed(4);
    EXPECT_EQ(platform::real_sleep_us(16), 4000u);
    EXPECT_EQ(platform::real_sleep_us(3), 750u);
    platform::set_show_speed(99);
    EXPECT_EQ(platform::show_speed(), platform::MaxShowSpeed);
    platform::set_show_speed(0);
    EXPECT_EQ(platform::show_speed(), 1);
}

TEST_F(FastForward, AToggleRunsFastUntilPressedAgainAndAChoiceWaitsAtRealTime) {
    const int toggle = app::action_key(app::KeyAction::FastForwardToggle);
    state::set_play_state(state::Running);
    app::on_key_down(toggle);
    EXPECT_EQ(platform::show_speed(), 4);
    app::on_key_down(toggle, true);  // a repeat of the held toggle changes nothing
    EXPECT_EQ(platform::show_speed(), 4);
    state::set_play_state(state::AwaitingChoice);
    app::update_fast_forward();
    EXPECT_EQ(platform::show_speed(), 1);
    // The key of our own never reaches the choice.
    EXPECT_EQ(state::word(state::PendingKey), 0);
    state::set_play_state(state::Running);
    app::update_fast_forward();
    EXPECT_EQ(platform::show_speed(), 4);
    app::on_key_up(toggle);
    EXPECT_EQ(platform::show_speed(), 4);
    app::on_key_down(toggle);
    EXPECT_EQ(platform::show_speed(), 1);
}

}  // namespace
