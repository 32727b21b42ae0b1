// CD time: the fields of a count of frames or milliseconds, and the MSF and TMSF words the CD service
// speaks, checked against words written out by hand.
#include <gtest/gtest.h>

#include "formats/cd_time.h"

namespace {

TEST(CdTime, FramesAndMillisecondsPackAsMsf) {
    struct Case {
        uint32_t frames;
        uint32_t msf;
    };
    // 1 frame; 1 second; 1 minute 2 seconds 3 frames; 99:59:74; 300 minutes, held to 255.
    for (const Case c : {Case{1, 0x010000}, Case{75, 0x000100}, Case{(62 * 75) + 3, 0x030201},
                         Case{(99 * 60 + 59) * 75 + 74, 0x4A3B63}, Case{300 * 60 * 75, 0x0000FF}}) {
        EXPECT_EQ(formats::pack_cd_time(formats::cd_time_of_frames(c.frames)), c.msf) << c.frames;
    }
    // 2 minutes 3.5 seconds: 37 frames and a half, rounded down.
    EXPECT_EQ(formats::pack_cd_time(formats::cd_time_of_ms(123500)), 0x250302u);
}

TEST(CdTime, TmsfCarriesTheTrackBelowTheTime) {
    const formats::CdTime time{4, 5, 6};
    const uint32_t tmsf = formats::pack_tmsf(7, time);
    EXPECT_EQ(tmsf, 0x06050407u);
    const formats::CdTime back = formats::unpack_tmsf(tmsf);
    EXPECT_EQ(back.minutes, 4u);
    EXPECT_EQ(back.seconds, 5u);
    EXPECT_EQ(back.frames, 6u);
    EXPECT_EQ(formats::cd_time_ms(back), 4u * 60000 + 5000 + 80);  // 6 frames are 80 ms
    EXPECT_DOUBLE_EQ(formats::cd_time_seconds(back), 245.08);
}

}  // namespace
