// The headless platform: the virtual clock and its sleep hook, the recorded information box, the CD end
// notice in virtual time, sent messages and scripted dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// Checks the headless platform by driving it through the ordinary platform calls and reading back
// what it recorded. The fixture starts each test with cleared records and a virtual clock at 1000
// ms, so expected times are exact sums from there. The hooks and handlers outlive a single test,
// so TearDown takes them out again.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        headless::set_quiet(true);
        headless::clear_records();
        headless::use_virtual_clock(true);
        headless::set_virtual_time(1000);
    }
    void TearDown() override {
        // The first test's hook holds a pointer to a vector local to that test, so it must be gone
        // before a later sleep could run it.
        headless::set_sleep_hook(nullptr, nullptr);
        platform::set_cd_notice_handler(nullptr);
        platform::set_message_handler(nullptr);
    }
};

TEST_F(Headless, VirtualSleepAdvancesAtOnceAndRunsTheHook) {
    std::vector<uint32_t> seen;
    headless::set_sleep_hook([](uint32_t now, void* context) { static_cast<std::vector<uint32_t>*>(context)->push_back(now); }, &seen);
    platform::sleep_ms(16);
    platform::sleep_ms(5);
    EXPECT_EQ(platform::now_ms(), 1021u);
    // The hook is given the time after the advance: 1000 + 16 = 1016, then 1016 + 5 = 1021.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1016, 1021}));
}

TEST_F(Headless, RealClockMoves) {
    headless::use_virtual_clock(false);
    const uint32_t start = platform::now_ms();
    platform::sleep_ms(20);
    // Only a lower bound holds here, since a real sleep may overrun.
    EXPECT_GE(platform::now_ms() - start, 20u);
    headless::use_virtual_clock(true);
}

TEST_F(Headless, InformationBoxKeepsEveryText) {
    platform::show_info("ファイルリードエラー(loadfile:2)");
    platform::show_info("second");
    EXPECT_EQ(headless::info_count(), 2);
    EXPECT_STREQ(headless::info_text(0), "ファイルリードエラー(loadfile:2)");
    EXPECT_STREQ(headless::last_info(), "second");
    EXPECT_STREQ(headless::info_text(2), "");
    // The last text has i = MaxTexts + 2, so "even" is right only while MaxTexts is even. The last
    // kept slot then holds "odd", which tells the newest text from the last kept one.
    for (int i = 0; i < headless::MaxTexts + 3; ++i) platform::show_info(i % 2 ? "odd" : "even");
    EXPECT_EQ(headless::info_count(), 2 + headless::MaxTexts + 3);
    EXPECT_STREQ(headless::last_info(), "even");
}

// Only the kept records are given: an index before the first, past the last or past the kept ones names
// no event.
TEST_F(Headless, EventsPastTheKeptRecordsAreRefused) {
    const uint8_t image[44] = {};
    platform::play_wave(image, sizeof image);
    platform::stop_wave();
    ASSERT_EQ(headless::event_count(), 2);
    EXPECT_EQ(headless::event(0).event, headless::Event::WavePlay);
    EXPECT_EQ(headless::event(0).a, sizeof image);
    EXPECT_EQ(headless::event(1).event, headless::Event::WaveStop);
    for (int index : {-1, 2, headless::MaxEvents}) EXPECT_EQ(headless::event(index).event, headless::Event::None) << index;
    // Counting starts at 2 for the two events already recorded. The total goes on past MaxEvents,
    // so an index below event_count() can still give None.
    for (int i = 2; i < headless::MaxEvents + 5; ++i) platform::stop_wave();
    EXPECT_EQ(headless::event_count(), headless::MaxEvents + 5);
    EXPECT_EQ(headless::event(headless::MaxEvents - 1).event, headless::Event::WaveStop);
    EXPECT_EQ(headless::event(headless::MaxEvents).event, headless::Event::None);
}

TEST_F(Headless, TrackEndNoticeArrivesAtItsLengthInVirtualTime) {
    // Static, because a lambda without captures can still reach it; it is reset below since it
    // keeps its value if the test is repeated.
    static uint32_t noticed;
    noticed = 0;
    platform::set_cd_notice_handler([](uint32_t device) { noticed = device; });
    headless::set_cd_track_length(2, 0x00000201);  // 1 minute 2 seconds
    const uint32_t device = platform::cd_open();
    ASSERT_NE(device, 0u);
    uint32_t msf = 0;
    ASSERT_TRUE(platform::cd_track_length(device, 2, &msf));
    // The end position holds the track in the low byte and the length above it: 0x02 | 0x000201 <<
    // 8 = 0x00020102.
    ASSERT_TRUE(platform::cd_play(device, 0x02, 0x02 | (msf & 0xFFFFFF) << 8));
    // The track lasts 62 s, or 62000 ms, so this stops 1 ms short of the notice.
    platform::sleep_ms(61999);
    EXPECT_EQ(noticed, 0u);
    platform::sleep_ms(1);
    EXPECT_EQ(noticed, device);
    EXPECT_NE(platform::cd_open(), device) << "every open has a fresh identifier";
    EXPECT_FALSE(platform::cd_track_length(device, 3, &msf)) << "a track the disc lacks";
}

TEST_F(Headless, SentMessagesReachTheHandler) {
    static uint32_t received;
    received = 0;
    platform::send_window_message(40007);  // no handler: dropped
    platform::set_message_handler([](uint32_t message) { received = message; });
    platform::send_window_message(40007);
    EXPECT_EQ(received, 40007u);
}

TEST_F(Headless, DialogsArePressedByTheScript) {
    platform::DialogModel model{};
    model.press = [](platform::DialogModel&, int16_t id, void*) { return id == 1; };  // only OK closes
    const int16_t presses[] = {5, 7, 1, 9};
    headless::script_presses(presses, 4);
    // Presses 5 and 7 are used up without closing, 1 closes and becomes the result, and 9 is left
    // for the next run.
    EXPECT_EQ(platform::run_dialog(model), 1);
    EXPECT_EQ(platform::run_dialog(model), -1) << "9 does not close, and then the script runs out";
}

}  // namespace
