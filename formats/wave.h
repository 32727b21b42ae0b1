// The fields of a RIFF WAVE header, read from bytes already in hand: the 12-byte head, each chunk's 8-byte
// head and the 16-byte format body. The voice player, the disc's track files, the authoring tools and the
// mixer each walk the chunks in their own way (from memory or from a file), with these as the one reading;
// and the one writer of the canonical header that every WAVE file and image of ours starts with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

constexpr size_t WaveHeadBytes = 12;
constexpr size_t WaveChunkHeadBytes = 8;
constexpr size_t WaveFormatBytes = 16;
constexpr uint16_t WavePcm = 1;
constexpr uint16_t WaveExtensible = 0xFFFE;
// The canonical header that every WAVE file and image of ours starts with: the 12-byte head, a 16-byte
// "fmt " chunk and the "data" chunk's head, the samples right after it.
constexpr size_t WaveHeaderBytes = 44;
// CD audio as PCM: 44,100 frames a second of 16-bit stereo, 4 bytes a frame.
constexpr uint32_t CdAudioRate = 44100;
constexpr uint16_t CdAudioChannels = 2;
constexpr uint16_t CdAudioBits = 16;
constexpr uint32_t CdAudioFrameBytes = 4;

struct WaveChunk {
    char id[4];
    uint32_t length;  // of the body, without the pad byte that follows an odd body
};

struct WaveFormat {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint32_t byteRate;
    uint16_t bits;
};

// True when the first `size` bytes start with "RIFF", a length and "WAVE".
bool is_wave_head(const uint8_t* bytes, size_t size);
// Reads the chunk head at bytes[0..8); false when fewer than 8 bytes are there.
bool read_wave_chunk(const uint8_t* bytes, size_t size, WaveChunk* chunk);
// True when the chunk's id is the four characters of `id`.
bool wave_chunk_is(const WaveChunk& chunk, const char* id);
// The offset of the next chunk's head, for a chunk whose head is at `at`: its body padded to even length.
inline uint64_t next_wave_chunk(uint64_t at, const WaveChunk& chunk) {
    return at + WaveChunkHeadBytes + chunk.length + (chunk.length & 1);
}
// Reads a "fmt " body's first 16 bytes; false when fewer are there.
bool read_wave_format(const uint8_t* bytes, size_t size, WaveFormat* format);

// Writes the canonical header (WaveHeaderBytes) of `dataBytes` bytes of PCM samples, `channels` of `bits`
// bits at `rate` frames a second.
void write_wave_header(uint8_t* out, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes);

}  // namespace formats
