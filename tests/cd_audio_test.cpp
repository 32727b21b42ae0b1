// CD audio over the headless platform's recorded commands: the command sequence of play_track and stop_cd,
// failures that leave no device open, and the end notice, which closes only the device it names.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "sound/sound.h"
#include "tests/support/test_support.h"

namespace {

// Each test starts with no device, an empty record and only tracks 2 and 5 on the disc. Tests then
// compare the whole command text, so an extra, missing or reordered command fails them.
class Cd : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        headless::set_virtual_time(1000);
        headless::cd_available(true);
        // Length 0 stands for a track the disc lacks; track 9 relies on this below.
        for (int track = 0; track < 256; ++track) headless::set_cd_track_length(static_cast<uint8_t>(track), 0);
        // The low byte holds minutes, then seconds, then frames, in plain binary: 0x2D is 45. A
        // play position is this value shifted up one byte with the track in the low byte, so the
        // end of track 2 is 0x2D030102.
        headless::set_cd_track_length(2, 0x2D0301);  // 1:03, 45 frames
        headless::set_cd_track_length(5, 0x000010);  // 16:00
        platform::set_cd_notice_handler(sound::cd_notice);
        sound::CdDevice.store(0);
        headless::clear_records();
    }
    void TearDown() override {
        platform::set_cd_notice_handler(nullptr);
        headless::cd_available(true);
    }

    // The recorded CD commands, with every device number written relative to `first` (d0, d1, ...).
    static std::string commands(uint32_t first) {
        // Indexed by the numeric value of the event, so the order must match the enum; the loop
        // skips the two wave events before the lookup.
        static const char* const names[] = {"", "", "open", "format", "length", "play", "stop", "close", "notice"};
        std::string text;
        for (int i = 0; i < headless::event_count(); ++i) {
            const headless::EventRecord& e = headless::event(i);
            if (e.event == headless::Event::WavePlay || e.event == headless::Event::WaveStop) continue;
            text += names[static_cast<int>(e.event)];
            // The subtraction is unsigned, so `first` must be the lowest device number in the
            // record. Device 0 is a failed open and prints as none.
            text += e.a == 0 ? " none" : " d" + std::to_string(e.a - first);
            char extra[40] = "";
            if (e.event == headless::Event::CdLength) std::snprintf(extra, sizeof extra, " t%u", e.b);
            if (e.event == headless::Event::CdPlay) std::snprintf(extra, sizeof extra, " %08x-%08x", e.b, e.c);
            if (e.event == headless::Event::CdStop) std::snprintf(extra, sizeof extra, e.b ? " wait" : " nowait");
            text += extra;
            text += "; ";
        }
        return text;
    }
    // The device the first recorded open returned.
    static uint32_t first_open() {
        // Call this before clear_records, which discards the open. A result of 0 means either no
        // open or a failed one.
        for (int i = 0; i < headless::event_count(); ++i) {
            if (headless::event(i).event == headless::Event::CdOpen) return headless::event(i).a;
        }
        return 0;
    }
};

TEST_F(Cd, PlayOpensPlaysOnceToTheEndAndANewTrackReplacesTheOld) {
    EXPECT_EQ(sound::play_track(2), 0);
    const uint32_t first = first_open();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(sound::CdDevice.load(), first);
    EXPECT_EQ(commands(first), "open d0; format d0; length d0 t2; play d0 00000002-2d030102; ");

    headless::clear_records();
    EXPECT_EQ(sound::play_track(5), 0);
    // The old device is stopped with wait and closed before the new one opens, whereas stop_cd
    // below does not wait.
    EXPECT_EQ(commands(first), "stop d0 wait; close d0; open d1; format d1; length d1 t5; play d1 00000005-00001005; ");
    EXPECT_EQ(sound::CdDevice.load(), first + 1);

    headless::clear_records();
    EXPECT_EQ(sound::stop_cd(), 0);
    EXPECT_EQ(commands(first), "stop d1 nowait; close d1; ");
    EXPECT_EQ(sound::CdDevice.load(), 0u);
    headless::clear_records();
    EXPECT_EQ(sound::stop_cd(), 0);
    EXPECT_EQ(commands(first), "") << "no device, no command";
}

TEST_F(Cd, FailuresLeaveNoDeviceOpen) {
    headless::cd_available(false);
    // play_track returns 0 even on failure, so only CdDevice and the commands show the outcome.
    EXPECT_EQ(sound::play_track(2), 0);
    EXPECT_EQ(commands(0), "open none; ");
    EXPECT_EQ(sound::CdDevice.load(), 0u);

    headless::cd_available(true);
    headless::clear_records();
    EXPECT_EQ(sound::play_track(9), 0) << "a track the disc does not have";
    const uint32_t device = first_open();
    // The length is only known once the device is open, so a missing track still costs an open and
    // must be closed again without a play.
    EXPECT_EQ(commands(device), "open d0; format d0; length d0 t9; close d0; ");
    EXPECT_EQ(sound::CdDevice.load(), 0u);
    EXPECT_EQ(test_support::info_texts().size(), 0u) << "sound failures are silent";
}

TEST_F(Cd, TheEndNoticeClosesTheDevice) {
    EXPECT_EQ(sound::play_track(5), 0);
    const uint32_t device = first_open();
    // Track 5 lasts 16 minutes, or 960000 ms. Sleeping 959999 ms stops just short of the notice,
    // and the next millisecond delivers it.
    platform::sleep_ms(16 * 60000 - 1);
    EXPECT_EQ(sound::CdDevice.load(), device) << "still playing";
    platform::sleep_ms(1);
    EXPECT_EQ(sound::CdDevice.load(), 0u);
    EXPECT_EQ(commands(device), "open d0; format d0; length d0 t5; play d0 00000005-00001005; notice d0; close d0; ");
}

TEST_F(Cd, ALateNoticeOfAReplacedDeviceDoesNotCloseTheNewOne) {
    EXPECT_EQ(sound::play_track(2), 0);
    const uint32_t old = first_open();
    EXPECT_EQ(sound::play_track(5), 0);
    headless::clear_records();
    sound::cd_notice(old);  // the replaced play's notice, arriving late
    EXPECT_EQ(commands(old), "");
    EXPECT_EQ(sound::CdDevice.load(), old + 1);
    // Zero is the no-device value and must not match a playing device.
    sound::cd_notice(0);
    EXPECT_EQ(sound::CdDevice.load(), old + 1);
    sound::cd_notice(old + 1);  // the current play's own notice still closes it
    // No notice appears here because the handler was called directly, not through the platform.
    EXPECT_EQ(commands(old), "close d1; ");
    EXPECT_EQ(sound::CdDevice.load(), 0u);
}

}  // namespace
