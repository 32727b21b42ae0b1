// The frame buffer's header, the palette in both copies, frame pacing on the virtual clock, and the
// picture a presented frame becomes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/bytes.h"
#include "state/setting_words.h"
#include "state/play_state.h"
#include "platform/headless/headless.h"
#include "formats/picture.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

// Checks the video module from its raw header and palette bytes up to the finished picture, on the
// headless platform and its virtual clock. The fixture resets the shared buffers, clock, settings
// and play state before each test, because the video calls work on global state. Palette tests
// write an entry and read it back from both copies. Timing tests hand a SleepLog to log_sleep
// through the sleep hook, which records each wake and can oversleep or request a stop. Picture
// tests convert a FrameSource directly, without presenting.
class Display : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        // Clearing comes first: the header and palette calls below write into these two buffers,
        // and zeroing afterwards would wipe what they set.
        std::memset(video::FrameBuffer, 0, video::FrameBufferSize);
        std::memset(video::PaletteWorkingCopy, 0, video::PaletteWorkingCopySize);
        video::init_frame_header();
        video::create_display_palette();
        video::reset_draw_origin();
        video::Layers = {};
        headless::use_virtual_clock(true);
        headless::set_virtual_time(5000);
        state::set_play_state(state::Running);
        state::set_setting(state::Large, 1);
    }
    void TearDown() override {
        // The hook's context is a SleepLog local to a test body and already destroyed here, so no
        // later wait may find the hook still set.
        headless::set_sleep_hook(nullptr, nullptr);
        state::set_play_state(state::Idle);
        state::set_setting(state::Large, 1);
    }
    static const uint8_t* shown(int index) { return video::colour_table() + 4 * index; }        // b, g, r, 0
    // Skips a 4-byte head, two little-endian words for version and entry count, so entry 5 starts
    // at byte 24.
    static const uint8_t* realised(int index) { return video::PaletteWorkingCopy + 4 + 4 * index; }  // r, g, b, 5
};

TEST_F(Display, FrameHeaderAndDisplayPalette) {
    const uint8_t expected[40] = {40, 0, 0, 0, 0x50, 1, 0, 0, 0x10, 0xFF, 0xFF, 0xFF, 1, 0, 8, 0};
    EXPECT_EQ(std::memcmp(video::FrameBuffer + 14, expected, 40), 0);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(video::FrameBuffer[i], 0) << "reserved byte " << i;
    EXPECT_EQ(formats::le16(video::PaletteWorkingCopy), 0x300);
    EXPECT_EQ(formats::le16(video::PaletteWorkingCopy + 2), 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(realised(i)[3], 5) << i;
    EXPECT_EQ(video::DrawOrigin, video::frame_pixels() + 8 * 336 + 8);
    EXPECT_EQ(video::RowStride, 336);
}

TEST_F(Display, LevelsAndEntry32) {
    // Level * 255 / 7 rounded down: level 2 is 72.86, giving 72, and level 5 is 182.14, giving
    // 182.
    const int values[8] = {0, 36, 72, 109, 145, 182, 218, 255};
    for (int level = 0; level < 8; ++level) {
        // The levels come in the order blue, red, green. Red runs against the other two: at level
        // 1 blue and green are 36 while red is 218.
        video::set_palette_entry(5, level, 7 - level, level);
        EXPECT_EQ(shown(5)[0], values[level]);       // blue
        EXPECT_EQ(shown(5)[1], values[level]);       // green
        EXPECT_EQ(shown(5)[2], values[7 - level]);   // red
        EXPECT_EQ(shown(5)[3], 0);
        EXPECT_EQ(realised(5)[0], values[7 - level]);
        EXPECT_EQ(realised(5)[1], values[level]);
        EXPECT_EQ(realised(5)[2], values[level]);
    }
    video::set_palette_entry(32, 7, 7, 7);
    video::set_palette_entry(33, 7, 7, 7);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(shown(32)[c], 0);
        EXPECT_EQ(realised(32)[c], 0);
        EXPECT_EQ(shown(33)[c], 255);
        EXPECT_EQ(realised(33)[c], 255);
    }
}

TEST_F(Display, ColourWordsIgnoreTheirSpareBits) {
    uint8_t clean[128], noisy[128];
    for (int i = 0; i < 64; ++i) {
        // Each entry is two bytes: blue in the low 3 bits of the first, green in bits 4 to 6 and
        // red in bits 0 to 2 of the second. Entry 9 is 01 16, so blue 1, green 1, red 6; its noisy
        // form F9 9E must give the same colour.
        clean[2 * i] = static_cast<uint8_t>(i % 8);                       // blue
        clean[2 * i + 1] = static_cast<uint8_t>((i / 8) << 4 | (7 - i % 8));  // green, red
        noisy[2 * i] = static_cast<uint8_t>(clean[2 * i] | 0xF8);          // bits 11 to 15 and 3 of the word
        noisy[2 * i + 1] = static_cast<uint8_t>(clean[2 * i + 1] | 0x88);  // bits 3 and 7
    }
    video::load_palette(clean);
    std::vector<uint8_t> fromClean(video::colour_table(), video::colour_table() + 256);
    EXPECT_EQ(shown(9)[0], 36);   // blue level 1
    EXPECT_EQ(shown(9)[1], 36);   // green level 1
    EXPECT_EQ(shown(9)[2], 218);  // red level 6
    video::load_palette(noisy);
    EXPECT_EQ(std::vector<uint8_t>(video::colour_table(), video::colour_table() + 256), fromClean);
}

TEST_F(Display, IndexOutsideThePaletteChangesNothing) {
    // The last valid entry gets a colour of its own first, so an index wrapped to six bits, such
    // as -1 to 63, would visibly overwrite it.
    video::set_palette_entry(63, 1, 2, 3);
    std::vector<uint8_t> before(video::FrameBuffer, video::FrameBuffer + video::FrameBufferSize);
    std::vector<uint8_t> copyBefore(video::PaletteWorkingCopy, video::PaletteWorkingCopy + 260);
    for (int16_t index : {int16_t(-1), int16_t(64), int16_t(65), int16_t(255), int16_t(-32768), int16_t(32767)}) {
        video::set_palette_entry(index, 7, 7, 7);
    }
    EXPECT_EQ(std::vector<uint8_t>(video::FrameBuffer, video::FrameBuffer + video::FrameBufferSize), before);
    EXPECT_EQ(std::vector<uint8_t>(video::PaletteWorkingCopy, video::PaletteWorkingCopy + 260), copyBefore);
}

// The sleeps a wait makes, and what the virtual clock said after each.
struct SleepLog {
    std::vector<uint32_t> at;
    uint32_t last = 0;
    uint32_t stopAt = 0;      // when non-zero, a stop is requested once the clock reaches it
    uint32_t oversleep = 0;   // added to every sleep, as a loaded machine does
};

// Called after a sleep with the clock already advanced. Oversleep is written back to the clock
// before logging, so the wait under test sees the late time when it works out what is left.
void log_sleep(uint32_t now, void* context) {
    auto* log = static_cast<SleepLog*>(context);
    if (log->oversleep) {
        now += log->oversleep;
        headless::set_virtual_time(now);
    }
    log->at.push_back(now);
    if (log->stopAt && now >= log->stopAt) state::request_end(state::EndStop);
}

// A wait aims at a fixed end, start + 16 * n, and sleeps 16 ms or whatever less is left. For n = 3
// with 20 ms oversleep the end is 5048: the first sleep wakes at 5036, the second asks for the
// remaining 12 and wakes at 5068. Zero or negative n never sleeps.
TEST_F(Display, WaitSleepsInTicksAndExactlyTheRest) {
    struct Case {
        int16_t n;
        uint32_t oversleep;
        std::vector<uint32_t> wakes;  // clock after each sleep, from 5000
    };
    const Case cases[] = {
        {0, 0, {}},
        {-3, 0, {}},
        {1, 0, {5016}},
        {3, 0, {5016, 5032, 5048}},
        {2, 3, {5019, 5035}},         // 16 + 3, then the 13 left + 3
        {2, 20, {5036}},              // one long sleep overshoots: no further sleep
        {3, 20, {5036, 5068}},
    };
    for (const Case& c : cases) {
        headless::set_virtual_time(5000);
        SleepLog log;
        log.oversleep = c.oversleep;
        headless::set_sleep_hook(log_sleep, &log);
        EXPECT_EQ(video::wait_ticks(c.n), 0) << c.n;
        EXPECT_EQ(log.at, c.wakes) << "n " << c.n << " oversleep " << c.oversleep;
    }
}

TEST_F(Display, WaitReturnsARequestAtOnce) {
    for (int16_t request : {state::StopRequested, state::SkipRequested, state::Finished}) {
        state::set_play_state(request);
        for (int16_t n : {int16_t(0), int16_t(-1), int16_t(10)}) {
            EXPECT_EQ(video::wait_ticks(n), request);
            EXPECT_EQ(video::wait_and_present(n), request);
        }
    }
    EXPECT_EQ(platform::now_ms(), 5000u);
    EXPECT_EQ(headless::present_count(), 0);
}

// The hook makes the request on the first wake at or after 5040, which is 5048. The wait must look
// at the play state after that sleep; a fourth log entry would mean it slept on.
TEST_F(Display, StopDuringATenTickWaitIsAnsweredWithinOneTick) {
    SleepLog log;
    log.stopAt = 5040;  // during the third slice
    headless::set_sleep_hook(log_sleep, &log);
    EXPECT_EQ(video::wait_and_present(10), state::StopRequested);
    EXPECT_LE(platform::now_ms(), 5040u + 16u);
    EXPECT_EQ(log.at, (std::vector<uint32_t>{5016, 5032, 5048}));
    EXPECT_EQ(headless::present_count(), 0) << "nothing is presented after a request";
}

TEST_F(Display, WaitAndPresentHandsOverTheFrame) {
    video::frame_pixels()[8 * 336 + 8] = 7;
    video::Layers.NarrowScreen = 1;
    state::set_setting(state::Large, 2);
    EXPECT_EQ(video::wait_and_present(2), 0);
    EXPECT_EQ(platform::now_ms(), 5032u);
    ASSERT_EQ(headless::present_count(), 1);
    EXPECT_EQ(headless::presented_pixels()[8 * 336 + 8], 7);
    EXPECT_TRUE(headless::presented_narrow());
    EXPECT_EQ(headless::presented_scale(), 2);
}

// A frame whose neighbouring visible pixels all differ, with a margin of 63 that none of them has: every
// picture pixel tells where it came from, and a margin pixel in the picture shows.
std::vector<uint8_t> telling_frame() {
    std::vector<uint8_t> frame(336 * 240, 63);
    // One column changes the value by 1 and one row by 3, modulo 61, so the margin's 63 cannot
    // occur. Pixel (8, 8) is 32, its right neighbour 33, the one below it 35.
    for (int y = 8; y < 232; ++y)
        for (int x = 8; x < 328; ++x) frame[y * 336 + x] = static_cast<uint8_t>((x + 3 * y) % 61);
    return frame;
}

TEST_F(Display, PictureIsTheVisibleAreaAtEitherScale) {
    const std::vector<uint8_t> frame = telling_frame();
    for (int scale : {1, 2}) {
        const formats::FrameSource source{frame.data(), video::colour_table(), false, scale};
        ASSERT_EQ(formats::picture_width(source), 320 * scale);
        ASSERT_EQ(formats::picture_height(source), 224 * scale);
        std::vector<uint8_t> picture(640 * 448);
        formats::picture_indices(source, picture.data());
        for (int y = 0; y < 224 * scale; ++y)
            for (int x = 0; x < 320 * scale; ++x)
                ASSERT_EQ(picture[y * 320 * scale + x], frame[(8 + y / scale) * 336 + 8 + x / scale]) << x << "," << y;
    }
}

TEST_F(Display, NarrowPictureStretchesTheLeft256Columns) {
    const std::vector<uint8_t> frame = telling_frame();
    for (int scale : {1, 2}) {
        const formats::FrameSource source{frame.data(), video::colour_table(), true, scale};
        const int width = 320 * scale, height = 224 * scale;
        std::vector<uint8_t> picture(640 * 448);
        formats::picture_indices(source, picture.data());
        // Row by row, the picture's columns walk the source columns 8 to 263 in order, each one at least
        // once, none skipped and none beyond.
        for (int y = 0; y < height; ++y) {
            const int sourceRow = 8 + y / scale;
            int column = 8;
            for (int x = 0; x < width; ++x) {
                const uint8_t p = picture[y * width + x];
                if (p != frame[sourceRow * 336 + column]) ++column;
                ASSERT_LE(column, 263) << "scale " << scale << " x " << x;
                ASSERT_EQ(p, frame[sourceRow * 336 + column]) << "scale " << scale << " x " << x << " y " << y;
            }
            ASSERT_EQ(column, 263) << "scale " << scale << " row " << y;
        }
    }
}

TEST_F(Display, PictureColoursComeFromTheColourTable) {
    uint32_t picture[320 * 224];
    const formats::FrameSource source{video::frame_pixels(), video::colour_table(), false, 1};
    formats::picture_rgb(source, picture);
    for (uint32_t p : picture) ASSERT_EQ(p, 0u) << "before any palette the window is black";
    video::set_palette_entry(0, 1, 7, 3);  // blue 36, red 255, green 109
    video::set_palette_entry(5, 7, 0, 0);
    video::frame_pixels()[(8 + 10) * 336 + 8 + 20] = 5;
    formats::picture_rgb(source, picture);
    EXPECT_EQ(picture[0], 0xFF6D24u);
    EXPECT_EQ(picture[10 * 320 + 20], 0x0000FFu);
}

}  // namespace
