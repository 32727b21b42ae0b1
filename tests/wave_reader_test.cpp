// The WAVE header reader: each field at its offset, and every read refused when its room is short.
#include <gtest/gtest.h>

#include <cstdint>

#include "formats/wave.h"

namespace {

// "RIFF", 36 + 4, "WAVE", "fmt " of 16 bytes (PCM, stereo, 44100 Hz, 176400 bytes a second, 16 bits),
// then a "data" chunk head of 4 bytes.
const uint8_t Header[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                          1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a',
                          4, 0, 0, 0};

TEST(WaveReader, ReadsTheHeadTheChunksAndTheFormat) {
    EXPECT_TRUE(formats::is_wave_head(Header, sizeof Header));
    formats::WaveChunk chunk;
    ASSERT_TRUE(formats::read_wave_chunk(Header + 12, sizeof Header - 12, &chunk));
    EXPECT_TRUE(formats::wave_chunk_is(chunk, "fmt "));
    EXPECT_FALSE(formats::wave_chunk_is(chunk, "data"));
    EXPECT_EQ(chunk.length, 16u);
    EXPECT_EQ(formats::next_wave_chunk(12, chunk), 36u);
    formats::WaveFormat format;
    ASSERT_TRUE(formats::read_wave_format(Header + 20, 16, &format));
    EXPECT_EQ(format.tag, formats::WavePcm);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.rate, 44100u);
    EXPECT_EQ(format.byteRate, 176400u);
    EXPECT_EQ(format.bits, 16);
    ASSERT_TRUE(formats::read_wave_chunk(Header + 36, 8, &chunk));
    EXPECT_TRUE(formats::wave_chunk_is(chunk, "data"));
}

TEST(WaveReader, AnOddBodyIsFollowedByItsPadByte) {
    const formats::WaveChunk chunk{{'L', 'I', 'S', 'T'}, 5};
    EXPECT_EQ(formats::next_wave_chunk(100, chunk), 114u);
}

TEST(WaveReader, RefusesShortRoomAndOtherHeads) {
    formats::WaveChunk chunk;
    formats::WaveFormat format;
    EXPECT_FALSE(formats::is_wave_head(Header, 11));
    EXPECT_FALSE(formats::read_wave_chunk(Header + 12, 7, &chunk));
    EXPECT_FALSE(formats::read_wave_format(Header + 20, 15, &format));
    const uint8_t riffOther[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    EXPECT_FALSE(formats::is_wave_head(riffOther, sizeof riffOther));
    const uint8_t rifx[] = {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_FALSE(formats::is_wave_head(rifx, sizeof rifx));
}

}  // namespace
