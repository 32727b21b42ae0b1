// RIFF WAVE reading and writing with explicit little-endian helpers; chunks other than "fmt " and "data"
// are passed over, as editors write all sorts of them.
#include "authoring/wave_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "authoring/file_read.h"
#include "formats/wave.h"
#include "platform/rate_converter.h"
#include "formats/bytes.h"

namespace authoring {

namespace {

// A converter's source over whole frames of floats in memory.
struct FloatReading {
    const float* samples;
    size_t frames;
    size_t next;
    size_t channels;
};

size_t read_floats(void* context, float* into, size_t maxFrames) {
    auto& r = *static_cast<FloatReading*>(context);
    const size_t count = std::min(maxFrames, r.frames - r.next);
    std::copy(r.samples + r.next * r.channels, r.samples + (r.next + count) * r.channels, into);
    r.next += count;
    return count;
}

// The file's samples at `rate`, as `outChannels` channels (1: the channels averaged; 2: left and right
// interleaved, a mono file on both).
formats::Result<std::vector<int16_t>> read_channels(const std::string& path, int rate, int outChannels) {
    std::vector<int16_t> samples;
    std::string bytes;
    if (std::string error = read_regular_file(path, NamedFileLimit, bytes, path); !error.empty()) return formats::refuse_with(error);
    const std::vector<uint8_t> b(bytes.begin(), bytes.end());
    if (!formats::is_wave_head(b.data(), b.size())) return formats::refuse_with(path + " is not a WAVE file");
    int channels = 0, bits = 0;
    uint32_t sourceRate = 0;
    size_t dataAt = 0, dataSize = 0;
    bool haveData = false;
    formats::WaveChunk chunk;
    for (size_t at = formats::WaveHeadBytes;
         at + formats::WaveChunkHeadBytes <= b.size() && formats::read_wave_chunk(b.data() + at, b.size() - at, &chunk);) {
        const size_t size = chunk.length;
        const size_t body = at + formats::WaveChunkHeadBytes;
        if (size > b.size() - body) {
            return formats::refuse_with(path + ": the chunk \"" + std::string(chunk.id, 4) + "\" runs past the end of the file");
        }
        formats::WaveFormat format;
        if (formats::wave_chunk_is(chunk, "fmt ") && formats::read_wave_format(b.data() + body, size, &format)) {
            if (format.tag != formats::WavePcm) return formats::refuse_with(path + " is not plain PCM");
            channels = format.channels;
            sourceRate = format.rate;
            bits = format.bits;
        } else if (formats::wave_chunk_is(chunk, "data")) {
            dataAt = body;
            dataSize = size;
            haveData = true;
        }
        at = static_cast<size_t>(formats::next_wave_chunk(at, chunk));
    }
    if (channels == 0 || !haveData) return formats::refuse_with(path + " has no format or no data chunk");
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || sourceRate == 0) {
        return formats::refuse_with(path + ": only mono or stereo PCM of 8 or 16 bits is read");
    }
    const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
    const size_t frames = dataSize / frameBytes;
    auto one = [&](size_t frame, int c) {
        const size_t at = dataAt + frame * frameBytes + static_cast<size_t>(c) * (bits / 8);
        return bits == 8 ? (b[at] - 128) * 256 : static_cast<int16_t>(formats::le16(b.data() + at));
    };
    int channel = 0;  // of the output
    auto sample = [&](size_t frame) {
        if (outChannels == 2) return static_cast<double>(one(frame, std::min(channel, channels - 1)));
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += one(frame, c);
        return static_cast<double>(sum) / channels;
    };
    if (frames == 0) return samples;
    std::vector<float> source(frames * static_cast<size_t>(outChannels));
    for (size_t i = 0; i < frames; ++i) {
        for (channel = 0; channel < outChannels; ++channel) {
            source[i * static_cast<size_t>(outChannels) + static_cast<size_t>(channel)] = static_cast<float>(sample(i) / 32768.0);
        }
    }
    if (static_cast<int>(sourceRate) == rate) {
        for (const float v : source) samples.push_back(platform::float_to_sample(v));
        return samples;
    }
    // Another rate: through the band-limited converter, so that nothing above the new rate's half folds
    // back into what is kept.
    platform::RateConverter converter;
    if (!platform::open_converter(&converter, outChannels)) return formats::refuse_with("cannot set up the rate converter");
    FloatReading reading{source.data(), frames, 0, static_cast<size_t>(outChannels)};
    if (!platform::start_conversion(&converter, static_cast<int>(sourceRate), rate, read_floats, &reading)) {
        platform::close_converter(&converter);
        return formats::refuse_with(path + ": cannot convert from " + std::to_string(sourceRate) + " Hz to " +
                                    std::to_string(rate) + " Hz");
    }
    std::vector<float> block(platform::ConverterBlockFrames * static_cast<size_t>(outChannels));
    while (const size_t got = platform::read_converted(&converter, block.data(), platform::ConverterBlockFrames)) {
        for (size_t k = 0; k < got * static_cast<size_t>(outChannels); ++k) samples.push_back(platform::float_to_sample(block[k]));
    }
    platform::close_converter(&converter);
    return samples;
}

}  // namespace

formats::Result<std::vector<int16_t>> read_wave(const std::string& path, int rate) { return read_channels(path, rate, 1); }

formats::Result<> write_wave(const std::string& path, int rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(formats::WaveHeaderBytes);
    formats::write_wave_header(b.data(), 1, static_cast<uint32_t>(rate), 16, static_cast<uint32_t>(2 * samples.size()));
    for (const int16_t s : samples) formats::append_le16(b, static_cast<uint16_t>(s));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out) return formats::refuse_with("cannot write " + path);
    return {};
}

}  // namespace authoring
