// request_end against every PlayState value.
#include <gtest/gtest.h>

#include "state/play_state.h"

namespace {

struct RequestCase {
    int16_t before;
    int kind;
    int16_t after;
};

TEST(RequestEnd, ChangesEveryStateButIdle) {
    const RequestCase cases[] = {
        {state::Idle, state::EndStop, state::Idle},
        {state::Idle, state::EndSkip, state::Idle},
        {state::Loading, state::EndStop, state::StopRequested},
        {state::Running, state::EndStop, state::StopRequested},
        {state::Running, state::EndSkip, state::SkipRequested},
        {state::AwaitingChoice, state::EndStop, state::StopRequested},
        {state::AwaitingChoice, state::EndSkip, state::SkipRequested},
        {state::Finished, state::EndSkip, state::SkipRequested},
        {state::SkipRequested, state::EndStop, state::StopRequested},
        {state::Running, 7, state::SkipRequested},  // any kind but a stop is a skip
    };
    for (const RequestCase& c : cases) {
        state::set_play_state(c.before);
        EXPECT_EQ(state::request_end(c.kind), 0);
        EXPECT_EQ(state::play_state(), c.after) << "from " << c.before << " with kind " << c.kind;
    }
    state::set_play_state(state::Idle);
}

// The playback thread's own moves never swallow a pending request; a claim of Idle holds only for the
// newest ticket.
TEST(PlayState, OwnMovesKeepRequestsAndClaimsFollowTickets) {
    const int16_t pending[] = {state::StopRequested, state::SkipRequested};
    for (int16_t request : pending) {
        for (int16_t move : {state::Loading, state::Running, state::Finished}) {
            state::set_play_state(request);
            EXPECT_EQ(state::enter_play_state(move), request);
            EXPECT_EQ(state::play_state(), request);
        }
    }
    state::set_play_state(state::Loading);
    EXPECT_EQ(state::enter_play_state(state::Running), state::Running);
    EXPECT_EQ(state::play_state(), state::Running);

    state::set_play_state(state::Idle);
    const int32_t old = state::new_playback_ticket();
    const int32_t newest = state::new_playback_ticket();
    EXPECT_FALSE(state::claim_idle(old));
    EXPECT_EQ(state::play_state(), state::Idle);
    EXPECT_TRUE(state::claim_idle(newest));
    EXPECT_EQ(state::play_state(), state::Loading);
    EXPECT_FALSE(state::claim_idle(newest)) << "claimed already";
    state::set_play_state(state::Idle);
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
        for (int i = 0; !done.load(std::memory_order_relaxed); ++i) state::request_end(i % 2 ? state::EndStop : state::EndSkip);
    });
    while (!started.load()) std::this_thread::yield();
    int raced = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        state::set_play_state(state::Running);
        state::set_play_state(state::Idle);
        const int16_t seen = state::play_state();
        if (seen != state::Idle) ++raced;
    }
    done.store(true, std::memory_order_relaxed);
    interface.join();
    EXPECT_EQ(raced, 0) << "requests landed on Idle";
    state::set_play_state(state::Idle);
}

}  // namespace
