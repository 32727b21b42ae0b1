// request_end against every PlayState value.
#include <gtest/gtest.h>

#include "engine/play_state.h"

namespace {

struct RequestCase {
    int16_t before;
    int kind;
    int16_t after;
};

TEST(RequestEnd, ChangesEveryStateButIdle) {
    const RequestCase cases[] = {
        {engine::Idle, engine::EndStop, engine::Idle},
        {engine::Idle, engine::EndSkip, engine::Idle},
        {engine::Loading, engine::EndStop, engine::StopRequested},
        {engine::Running, engine::EndStop, engine::StopRequested},
        {engine::Running, engine::EndSkip, engine::SkipRequested},
        {engine::AwaitingChoice, engine::EndStop, engine::StopRequested},
        {engine::AwaitingChoice, engine::EndSkip, engine::SkipRequested},
        {engine::Finished, engine::EndSkip, engine::SkipRequested},
        {engine::SkipRequested, engine::EndStop, engine::StopRequested},
        {engine::Running, 7, engine::SkipRequested},  // any kind but a stop is a skip
    };
    for (const RequestCase& c : cases) {
        engine::set_play_state(c.before);
        EXPECT_EQ(engine::request_end(c.kind), 0);
        EXPECT_EQ(engine::play_state(), c.after) << "from " << c.before << " with kind " << c.kind;
    }
    engine::set_play_state(engine::Idle);
}

}  // namespace

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The interface thread keeps requesting stops while the playback thread starts and ends programs: once
// the playback thread has set Idle, no request may turn it into a pending stop that no thread would ever
// answer.
TEST(RequestEnd, NeverLandsOnIdleWhilePlaybackEnds) {
    std::atomic<bool> started{false}, done{false};
    std::thread interface([&] {
        started.store(true);
        for (int i = 0; !done.load(std::memory_order_relaxed); ++i) engine::request_end(i % 2 ? engine::EndStop : engine::EndSkip);
    });
    while (!started.load()) std::this_thread::yield();
    int raced = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        engine::set_play_state(engine::Running);
        engine::set_play_state(engine::Idle);
        const int16_t seen = engine::play_state();
        if (seen != engine::Idle) ++raced;
    }
    done.store(true, std::memory_order_relaxed);
    interface.join();
    EXPECT_EQ(raced, 0) << "requests landed on Idle";
    engine::set_play_state(engine::Idle);
}

}  // namespace
