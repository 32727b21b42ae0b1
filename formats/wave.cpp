// The fields of a RIFF WAVE header at their named offsets, each read only after its room is checked, and
// the canonical header written.
#include "formats/wave.h"

#include <cstring>

#include "formats/bytes.h"

namespace formats {

bool is_wave_head(const uint8_t* bytes, size_t size) {
    return size >= WaveHeadBytes && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

bool read_wave_chunk(const uint8_t* bytes, size_t size, WaveChunk* chunk) {
    if (size < WaveChunkHeadBytes) return false;
    std::memcpy(chunk->id, bytes, 4);
    chunk->length = le32(bytes + 4);
    return true;
}

bool wave_chunk_is(const WaveChunk& chunk, const char* id) { return std::memcmp(chunk.id, id, 4) == 0; }

bool read_wave_format(const uint8_t* bytes, size_t size, WaveFormat* format) {
    if (size < WaveFormatBytes) return false;
    format->tag = le16(bytes);
    format->channels = le16(bytes + 2);
    format->rate = le32(bytes + 4);
    format->byteRate = le32(bytes + 8);
    format->bits = le16(bytes + 14);
    return true;
}

void write_wave_header(uint8_t* out, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
    const uint16_t frameBytes = static_cast<uint16_t>(channels * bits / 8);
    std::memcpy(out, "RIFF", 4);
    put_le32(out + 4, static_cast<uint32_t>(WaveHeaderBytes - 8 + dataBytes));
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put_le32(out + 16, WaveFormatBytes);
    put_le16(out + 20, WavePcm);
    put_le16(out + 22, channels);
    put_le32(out + 24, rate);
    put_le32(out + 28, rate * frameBytes);
    put_le16(out + 32, frameBytes);
    put_le16(out + 34, bits);
    std::memcpy(out + 36, "data", 4);
    put_le32(out + 40, dataBytes);
}

}  // namespace formats
