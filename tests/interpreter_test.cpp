// The directive interpreter: the scan loop and its encoding, loops and waiting loops with the 48 ms rule,
// variables, sound directives, and the frame step's budget, dropping and stop handling.
#include "tests/engine_fixture.h"

namespace {

using engine_test::EngineTest;
using engine_test::presented;
using engine_test::Start;
using Bytes = std::vector<uint8_t>;

const std::string LoopNest = "ループネストサイズが最大値を越えました";
const std::string NoLoopStart = "ループ開始がありません";
const std::string Index = "インデックスが最大値を越えました";

Bytes nested17() {
    std::string text;
    for (int i = 0; i < 15; ++i) text += "LoopStart 1\n";
    text += "LoopStart 2\nLoopStart 5\nFrame 1\n";
    for (int i = 0; i < 16; ++i) text += "LoopEnd\n";
    return authoring::assemble(text + "End");
}

// The scan's own encoding (prefixes, passed-over bytes, a cut-off end) is written as bytes; the rest as
// assembler text.
struct ScanCase {
    const char* what;
    Bytes program;
    std::vector<uint32_t> presents;  // ms after the start
    std::vector<std::string> infos;
};

TEST_F(EngineTest, ScanLoopTable) {
    const std::vector<ScanCase> cases = {
        {"stop voice, then a frame owed 5 ticks", authoring::assemble("PlayVoice\nFrame 5\nFrame 1\nEnd"), {16, 96}, {}},
        {"doubled prefix costs nothing", {0x80, 0x80, 0x00, 0x80, 0x03, 0x01}, {}, {}},
        {"0x23 skips its following bytes", {0x80, 0x23, 0x05, 0x06, 0x80, 0x03, 0x02, 0x80, 0x03, 0x01, 0x80, 0x00}, {16, 48}, {}},
        {"0x23 before 0x80 0x00 ends", {0x80, 0x23, 0x80, 0x00, 0x80, 0x03, 0x01}, {}, {}},
        {"loop count 0 runs once", authoring::assemble("LoopStart 0\nFrame 1\nLoopEnd\nEnd"), {16}, {}},
        {"loop count 1 runs once", authoring::assemble("LoopStart 1\nFrame 1\nLoopEnd\nEnd"), {16}, {}},
        {"loop count 3 runs three times", authoring::assemble("LoopStart 3\nFrame 1\nLoopEnd\nEnd"), {16, 32, 48}, {}},
        {"17th nested loop is refused, its end closes the 16th", nested17(), {16, 32}, {LoopNest, LoopNest}},
        {"loop end without a start", authoring::assemble("LoopEnd\nFrame 1\nEnd"), {16}, {NoLoopStart}},
        {"a passed time leaves the loop and pops it",
         authoring::assemble("LoopStart 0\nFrame 1\nLoopUntilTime 0 0 0\nLoopEnd\nEnd"), {16}, {NoLoopStart}},
        {"waiting loop without a start", authoring::assemble("LoopUntilTime 1 0 0\nFrame 1\nEnd"), {16}, {NoLoopStart}},
        {"voice stop form above 0x80 consumes nothing", {0x80, 0x1C, 0x81, 0x80, 0x03, 0x01, 0x80, 0x00}, {16}, {}},
        {"without End the end of the bytes ends the program", {0x80, 0x03, 0x01, 0x80, 0x03}, {16, 32}, {}},
        {"a prefix as the last byte", {0x80, 0x03, 0x01, 0x80}, {16}, {}},
    };
    for (const ScanCase& c : cases) {
        SetUp();
        EXPECT_EQ(run(c.program), 0) << c.what;
        EXPECT_EQ(state::play_state(), state::Finished) << c.what;
        EXPECT_EQ(present_times(), c.presents) << c.what;
        EXPECT_EQ(test_support::info_texts(), c.infos) << c.what;
    }
}

TEST_F(EngineTest, StopVoiceThenFrame) {
    run("PlayVoice 2\nPlayVoice\nFrame 5\nEnd");
    bool played = false;
    for (int i = 0; i < headless::event_count(); ++i) played |= headless::event(i).event == headless::Event::WavePlay;
    EXPECT_TRUE(played);
    ASSERT_GE(headless::event_count(), 2);
    EXPECT_EQ(headless::event(headless::event_count() - 1).event, headless::Event::WaveStop);
    EXPECT_EQ(sound::voice_playing(), sound::NoVoice);
    EXPECT_EQ(present_times(), (std::vector<uint32_t>{16}));
}

TEST_F(EngineTest, VoiceDirectivesPlayThePositionBehindTheNumber) {
    // PlayVoice 3 plays the block at position 4; a second voice is refused while the first plays.
    run("PlayVoice 3\nPlaySecondVoice 1\nEnd");
    std::vector<uint8_t> expected(sound::WaveImageSize);
    const int32_t size = sound::build_voice_image(4, 0, expected.data(), expected.size());
    ASSERT_GT(size, 0);
    int plays = 0;
    for (int i = 0; i < headless::event_count(); ++i) plays += headless::event(i).event == headless::Event::WavePlay;
    EXPECT_EQ(plays, 1);
    ASSERT_EQ(headless::last_wave_size(), static_cast<uint32_t>(size));
    EXPECT_EQ(0, std::memcmp(headless::last_wave(), expected.data(), static_cast<size_t>(size)));
}

TEST_F(EngineTest, Variables) {
    engine::Engine.WorkVariables[2] = 5;
    run("SetVariable 99 7\n"
        "SetVariable 100 8 ; refused\n"
        "SetVariable 0 32767\n"
        "AddVariable 0 1 ; wraps\n"
        "SetVariable 1 v0\n"
        "SetVariable 2 v200 ; no variable 200: 0\n"
        "AddVariable 99 -2\n"
        "End");
    const int16_t* v = engine::Engine.WorkVariables;
    EXPECT_EQ(v[99], 5);
    EXPECT_EQ(v[0], -32768);
    EXPECT_EQ(v[1], -32768);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(test_support::info_texts(), (std::vector<std::string>{Index}));
}

// A loop of one Frame closed by LoopUntilTime sleeps 48 ms per pass; one more directive in the body and it
// does not, and each of its passes back to the top is told to OnBusyPass instead. With frame dropping off,
// the presentations show the passes' spacing directly.
int BusyPasses = 0;
void count_busy_pass() { ++BusyPasses; }

TEST_F(EngineTest, WaitingLoopSleepsOnlyWhenItsBodyDidNoWork) {
    engine::OnBusyPass = count_busy_pass;
    state::set_setting(state::FrameSkip, 0);
    const Bytes idle = authoring::assemble("LoopStart 0\nFrame 1\nLoopUntilTime 0 20 0\nEnd");
    const Bytes busy = authoring::assemble("LoopStart 0\nFrame 1\nSetVariable 5 1\nLoopUntilTime 0 20 0\nEnd");
    for (const Bytes* program : {&idle, &busy}) {
        SetUp();
        state::set_setting(state::FrameSkip, 0);
        BusyPasses = 0;
        ASSERT_EQ(run(*program), 0);
        const std::vector<uint32_t> t = present_times();
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(BusyPasses, program == &idle ? 0 : static_cast<int>(t.size()) - 1) << "one pass per frame, the last one ends the loop";
        const uint32_t spacing = program == &idle ? 64 : 16;
        for (size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i] - t[i - 1], spacing) << "pass " << i;
        // Measured from clock time 0, since no track has been played: the loop ends at 20 s.
        EXPECT_LT(Start + t.back(), 20000u + spacing) << "before any PlayTrack the duration counts from 0";
        EXPECT_GE(Start + t.back() + spacing, 20000u);
    }
    engine::OnBusyPass = nullptr;
}

TEST_F(EngineTest, LoopUntilTimeCountsFromTheLastPlayTrack) {
    headless::set_cd_track_length(2, 0x00000500);
    // PlayTrack, then a loop until 1 s after it; the frames stop at the due time.
    run("PlayTrack 2\nLoopStart 0\nFrame 1\nSetVariable 1 1\nLoopUntilTime 0 1 0\nEnd");
    EXPECT_EQ(engine::Engine.TimeBase, Start);
    ASSERT_FALSE(presented().empty());
    EXPECT_GE(presented().back().timeMs, 1000u);
    EXPECT_LT(presented().back().timeMs, 1016u) << "the first frame presented at or after the due time ends it";
    EXPECT_EQ(engine::Engine.FrameReference, platform::now_ms()) << "the loop's end restarts the frame timing";
}

TEST_F(EngineTest, LoopWhileVoiceWaitsForTheMainVoice) {
    // Voice 0 (position 1) lasts 10 units of 17 ms; the loop of one frame waits for it.
    run("PlayVoice 0\nLoopStart 0\nFrame 1\nLoopWhileVoice\nEnd");
    const uint32_t end = Start + 10 * 17;
    EXPECT_GE(platform::now_ms(), end);
    EXPECT_LT(platform::now_ms(), end + 64) << "left on the first pass after the voice's estimated end";
    EXPECT_GT(presented().size(), 1u);
}

// FrameSkip 1: a frame step D ticks late shows its frame after one tick, and the following steps are
// dropped while the T of the late frame and of the dropped ones add up to D or less. FrameSkip 0: all shown.
TEST_F(EngineTest, FrameDroppingUnderBothSettings) {
    for (int skip : {1, 0}) {
        SetUp();
        state::set_setting(state::FrameSkip, static_cast<int16_t>(skip));
        state::set_play_state(state::Running);
        ASSERT_EQ(engine::frame_step(2), 0);
        ASSERT_EQ(present_times(), (std::vector<uint32_t>{16}));
        // The frame on screen is owed 2 ticks; the next step comes 5 ticks after that.
        headless::set_virtual_time(Start + 16 + (2 + 5) * 16);
        ASSERT_EQ(engine::frame_step(2), 0);
        EXPECT_EQ(presented().back().timeMs, 16u + 7 * 16 + 16) << "the late frame is shown after one tick";
        for (int i = 0; i < 3; ++i) engine::frame_step(2);
        if (skip == 1) {
            EXPECT_EQ(presented().size(), 3u) << "2 + 2 <= 5 dropped, then 2 + 2 + 2 > 5 shown";
            EXPECT_LT(engine::Engine.FrameBudget, 3);
        } else {
            EXPECT_EQ(presented().size(), 5u);
            const std::vector<uint32_t> t = present_times();
            EXPECT_EQ(t[2] - t[1], 16u) << "the debt is forgiven: the late frame is owed nothing";
            EXPECT_EQ(t[3] - t[2], 16u) << "its one extra tick is charged to the next";
            EXPECT_EQ(t[4] - t[3], 32u);
            EXPECT_GE(engine::Engine.FrameBudget, 0);
        }
    }
}

void stop_at_300(uint32_t now, void*) {
    if (now >= Start + 300) state::request_end(state::EndStop);
}

TEST_F(EngineTest, StopDuringAFrameWait) {
    headless::set_sleep_hook(stop_at_300, nullptr);
    const int r = run("Frame 80\nFrame 1\nSetVariable 0 9\nEnd");
    EXPECT_EQ(r, -2);
    EXPECT_EQ(present_times(), (std::vector<uint32_t>{16})) << "nothing is presented after the request";
    EXPECT_LE(platform::now_ms(), Start + 300 + 16);
    EXPECT_EQ(engine::Engine.WorkVariables[0], 0) << "the program ends right after the interrupted directive";
}

TEST_F(EngineTest, SkipEndsWithMinusOne) {
    headless::set_sleep_hook([](uint32_t now, void*) {
        if (now >= Start + 40) state::request_end(state::EndSkip);
    }, nullptr);
    EXPECT_EQ(run("LoopStart 0\nFrame 1\nLoopEnd\nFrame 64\nFrame 1\nEnd"), -1);
    EXPECT_EQ(present_times(), (std::vector<uint32_t>{16, 32}));
}

}  // namespace
