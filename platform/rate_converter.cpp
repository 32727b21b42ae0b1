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

// The source of a converted voice: its frames in order, in the voice's own channels.
size_t read_wave_frames(void* context, float* into, size_t maxFrames) {
    auto& stream = *static_cast<VoiceStream*>(context);
    const WaveData& wave = stream.wave;
    size_t count = 0;
    while (count < maxFrames && stream.next < wave.frames) {
        for (int c = 0; c < wave.channels; ++c) into[count * wave.channels + static_cast<size_t>(c)] = sample_of(wave, stream.next, c);
        ++count;
        ++stream.next;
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

bool start_voice(VoiceStream* stream, const WaveData& wave, RateConverter* mono, RateConverter* stereo) {
    stream->wave = wave;
    stream->next = 0;
    stream->converter = nullptr;
    if (wave.frames == 0) return false;
    if (wave.rate == static_cast<uint32_t>(OutputRate)) return true;
    stream->converter = wave.channels == 1 ? mono : stereo;
    return start_conversion(stream->converter, static_cast<int>(wave.rate), OutputRate, read_wave_frames, stream);
}

size_t read_voice(VoiceStream* stream, int16_t* out, size_t frames) {
    const WaveData& wave = stream->wave;
    if (stream->converter == nullptr) {
        // Already at the output rate: the samples as they are.
        size_t count = 0;
        for (; count < frames && stream->next < wave.frames; ++count, ++stream->next) {
            out[2 * count] = exact_sample(wave, stream->next, 0);
            out[2 * count + 1] = exact_sample(wave, stream->next, 1);
        }
        return count;
    }
    size_t written = 0;
    const size_t channels = wave.channels;
    while (written < frames) {
        const size_t want = frames - written < ConverterBlockFrames ? frames - written : ConverterBlockFrames;
        const size_t got = read_converted(stream->converter, stream->block, want);
        if (got == 0) break;
        for (size_t k = 0; k < got; ++k) {
            out[2 * (written + k)] = float_to_sample(stream->block[k * channels]);
            out[2 * (written + k) + 1] = float_to_sample(stream->block[k * channels + channels - 1]);
        }
        written += got;
    }
    return written;
}

uint32_t convert_wave_to_output(const WaveData& wave, RateConverter* mono, RateConverter* stereo, int16_t* out,
                                uint32_t maxFrames) {
    VoiceStream stream;
    if (!start_voice(&stream, wave, mono, stereo)) return 0;
    uint32_t written = 0;
    while (written < maxFrames) {
        const size_t got = read_voice(&stream, out + 2 * static_cast<size_t>(written), maxFrames - written);
        if (got == 0) break;
        written += static_cast<uint32_t>(got);
    }
    if (stream.converter != nullptr) stream.converter->source = nullptr;
    return written;
}

}  // namespace platform
