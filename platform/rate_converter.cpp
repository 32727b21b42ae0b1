// libsamplerate's band-limited sinc converter in its pull form: the converter asks its source for input as
// it needs it, so a stream of any length goes through fixed blocks. The medium sinc keeps everything it
// folds back or mirrors more than 120 dB down, and converts many times faster than real time.
#include "platform/rate_converter.h"

#include <samplerate.h>

#include <cmath>
#include <cstring>

#include "formats/bytes.h"
#include "formats/wave.h"

namespace platform {

namespace {

constexpr int ConverterType = SRC_SINC_MEDIUM_QUALITY;

long pull(void* context, float** data) {
    auto* converter = static_cast<RateConverter*>(context);
    *data = converter->in;
    if (converter->source == nullptr) return 0;
    return static_cast<long>(converter->source(converter->context, converter->in, ConverterBlockFrames));
}

float sample_of(const WaveData& wave, uint32_t frame, int channel) {
    const uint32_t index = frame * wave.channels + static_cast<uint32_t>(channel < wave.channels ? channel : 0);
    if (wave.bits == 8) return static_cast<float>((static_cast<int32_t>(wave.samples[index]) - 128) * 256) / 32768.0f;
    return static_cast<float>(static_cast<int16_t>(formats::le16(wave.samples + 2 * index))) / 32768.0f;
}

int16_t exact_sample(const WaveData& wave, uint32_t frame, int channel) {
    const uint32_t index = frame * wave.channels + static_cast<uint32_t>(channel < wave.channels ? channel : 0);
    if (wave.bits == 8) return static_cast<int16_t>((static_cast<int32_t>(wave.samples[index]) - 128) * 256);
    return static_cast<int16_t>(formats::le16(wave.samples + 2 * index));
}

// The source of a voice: its frames in order, in the voice's own channels.
struct WaveReading {
    const WaveData* wave;
    uint32_t next;
};

size_t read_wave_frames(void* context, float* into, size_t maxFrames) {
    auto& reading = *static_cast<WaveReading*>(context);
    const WaveData& wave = *reading.wave;
    size_t count = 0;
    while (count < maxFrames && reading.next < wave.frames) {
        for (int c = 0; c < wave.channels; ++c) into[count * wave.channels + static_cast<size_t>(c)] = sample_of(wave, reading.next, c);
        ++count;
        ++reading.next;
    }
    return count;
}

}  // namespace

bool parse_wave_image(const uint8_t* image, size_t size, WaveData* wave) {
    if (!formats::is_wave_head(image, size)) return false;
    bool haveFormat = false;
    size_t at = formats::WaveHeadBytes;
    formats::WaveChunk chunk;
    while (at + formats::WaveChunkHeadBytes <= size && formats::read_wave_chunk(image + at, size - at, &chunk)) {
        const uint32_t length = chunk.length;
        const uint8_t* body = image + at + formats::WaveChunkHeadBytes;
        const size_t room = size - (at + formats::WaveChunkHeadBytes);
        formats::WaveFormat format;
        if (formats::wave_chunk_is(chunk, "fmt ") && length >= formats::WaveFormatBytes && formats::read_wave_format(body, room, &format)) {
            if (format.tag != formats::WavePcm) return false;
            wave->channels = format.channels;
            wave->rate = format.rate;
            wave->bits = format.bits;
            haveFormat = (wave->channels == 1 || wave->channels == 2) && (wave->bits == 8 || wave->bits == 16) &&
                         wave->rate > 0;
        } else if (formats::wave_chunk_is(chunk, "data")) {
            if (!haveFormat) return false;
            const size_t bytes = length < room ? length : room;
            wave->samples = body;
            wave->frames = static_cast<uint32_t>(bytes / (wave->channels * wave->bits / 8u));
            return true;
        }
        if (length > room) return false;
        at = static_cast<size_t>(formats::next_wave_chunk(at, chunk));
    }
    return false;
}

bool open_converter(RateConverter* converter, int channels) {
    std::memset(converter, 0, sizeof *converter);
    int error = 0;
    converter->channels = channels;
    converter->state = src_callback_new(pull, ConverterType, channels, &error, converter);
    return converter->state != nullptr;
}

void close_converter(RateConverter* converter) {
    if (converter->state != nullptr) src_delete(converter->state);
    converter->state = nullptr;
}

bool start_conversion(RateConverter* converter, int fromRate, int toRate, SampleSource source, void* context) {
    if (converter->state == nullptr || fromRate <= 0 || toRate <= 0) return false;
    const double ratio = static_cast<double>(toRate) / fromRate;
    if (src_is_valid_ratio(ratio) == 0) return false;
    src_reset(converter->state);
    converter->ratio = ratio;
    converter->source = source;
    converter->context = context;
    return true;
}

size_t read_converted(RateConverter* converter, float* out, size_t frames) {
    if (converter->state == nullptr || converter->source == nullptr) return 0;
    const long got = src_callback_read(converter->state, converter->ratio, static_cast<long>(frames), out);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

int16_t float_to_sample(float value) {
    const float scaled = value * 32768.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(std::lrintf(scaled));
}

uint32_t convert_wave_to_output(const WaveData& wave, RateConverter* mono, RateConverter* stereo, int16_t* out,
                                uint32_t maxFrames) {
    if (wave.frames == 0) return 0;
    if (wave.rate == static_cast<uint32_t>(OutputRate)) {
        // Already at the output rate: the samples as they are.
        const uint32_t frames = wave.frames < maxFrames ? wave.frames : maxFrames;
        for (uint32_t j = 0; j < frames; ++j) {
            out[2 * j] = exact_sample(wave, j, 0);
            out[2 * j + 1] = exact_sample(wave, j, 1);
        }
        return frames;
    }
    RateConverter* converter = wave.channels == 1 ? mono : stereo;
    WaveReading reading{&wave, 0};
    if (!start_conversion(converter, static_cast<int>(wave.rate), OutputRate, read_wave_frames, &reading)) return 0;
    // The converter fills its input block meanwhile, so the output goes through a block of its own.
    float block[ConverterBlockFrames * 2];
    uint32_t written = 0;
    while (written < maxFrames) {
        const size_t want = maxFrames - written < ConverterBlockFrames ? maxFrames - written : ConverterBlockFrames;
        const size_t got = read_converted(converter, block, want);
        if (got == 0) break;
        for (size_t k = 0; k < got; ++k) {
            const float left = block[k * static_cast<size_t>(wave.channels)];
            const float right = block[k * static_cast<size_t>(wave.channels) + static_cast<size_t>(wave.channels) - 1];
            out[2 * (written + k)] = float_to_sample(left);
            out[2 * (written + k) + 1] = float_to_sample(right);
        }
        written += static_cast<uint32_t>(got);
    }
    converter->source = nullptr;
    return written;
}

}  // namespace platform
