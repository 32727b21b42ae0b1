// The play-mode thread as the window starts it: on a thread of its own, stopped from the interface
// thread, and of two started together only the newer plays; both report their end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/scenario_fixture.h"

namespace {

using namespace scenario_test;

std::atomic<int> Ended{0};
void count_end(uint32_t message) {
    if (message == engine::PlaybackEndedMessage) Ended.fetch_add(1);
}

class PlayModeThread : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // Only the playback thread runs the platform's hooks here: nothing of the input driver.
        headless::set_sleep_hook(nullptr, nullptr);
        scenario::Observers = {};
        Ended = 0;
        platform::set_message_handler(count_end);
        for (const char* f : {"C100.CUT", "OP_TOVA.DAT"}) write_scenes(f, {"Frame 2\nEnd"});
        write("MSTART.BIN", std::vector<uint8_t>(4012 + 2048, 0xFF));
        write("SSTART.BIN", std::vector<uint8_t>(9764 + 64, 0x0E));
        write_text("SEL_INFO.TXT", "A.DAT $ # %");
        state::set_play_mode(state::FileMode);
    }
    void TearDown() override {
        platform::set_message_handler(nullptr);
        ScenarioTest::TearDown();
    }
    // Waits (real time) until `done` holds, doing `meanwhile` at every poll; false after twenty seconds.
    template <typename Done, typename Meanwhile>
    static bool wait_for(Done done, Meanwhile meanwhile) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            meanwhile();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    template <typename Done>
    static bool wait_for(Done done) {
        return wait_for(done, [] {});
    }
    // The window's stop command, given until the playback has ended: between two files, while the
    // playback thread is Idle for an instant, a request has no effect, as the window's has not.
    static bool stop_until_ended(int ends) {
        return wait_for([ends] { return Ended.load() == ends; }, [] { state::request_end(state::EndStop); });
    }
};

TEST_F(PlayModeThread, StartedAndStoppedFromTheWindow) {
    ASSERT_TRUE(scenario::start_play_mode());
    ASSERT_TRUE(wait_for([] { return state::play_mode() == state::OpeningMode; }));
    ASSERT_TRUE(stop_until_ended(1));
    EXPECT_EQ(state::play_state(), state::Idle);
    EXPECT_STREQ(headless::title(), "PELORA");
}

TEST_F(PlayModeThread, TwoStartedTogetherNeverPlayAtOnceAndBothReportTheirEnd) {
    ASSERT_TRUE(scenario::start_play_mode());
    ASSERT_TRUE(scenario::start_play_mode());
    // One of them gives way (superseded, or after the other has not ended in its waits) and reports its end.
    ASSERT_TRUE(wait_for([] { return Ended.load() >= 1; }));
    ASSERT_TRUE(stop_until_ended(2));
    EXPECT_EQ(state::play_state(), state::Idle);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Ended.load(), 2);
}

}  // namespace
