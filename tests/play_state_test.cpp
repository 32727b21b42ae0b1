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
