// Every change of sample rate the system makes, through libsamplerate: a voice's WAVE image to the sound
// output's 16-bit stereo at 44.1 kHz (the window plays it, render --audio mixes it, so both hear the same
// samples), a track file of another rate, a voice imported at another rate. Platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/wave.h"

struct SRC_STATE_tag;

namespace platform {

// The sound output's form is CD audio's own, so a track plays as it is stored.
constexpr int OutputRate = formats::CdAudioRate;
constexpr int OutputChannels = formats::CdAudioChannels;
// The frames a converter takes from its source, or gives, at a time.
constexpr size_t ConverterBlockFrames = 2048;

// The samples of a PCM WAVE image, as found in it (pointing into the image).
struct WaveData {
    uint32_t rate;
    uint16_t channels;  // 1 or 2
    uint16_t bits;      // 8 or 16
    const uint8_t* samples;
    uint32_t frames;
};

// Finds the format and data chunks of a canonical or chunked RIFF WAVE image of 8- or 16-bit PCM, mono or
// stereo, never reading past `size`. False when it is none.
bool parse_wave_image(const uint8_t* image, size_t size, WaveData* wave);

// Where a converter's input comes from: writes up to `maxFrames` interleaved frames (samples from -1 to
// 1) into `into` and returns how many; 0 ends the stream.
using SampleSource = size_t (*)(void* context, float* into, size_t maxFrames);

// One libsamplerate converter of one or two channels, pulling its input from a source: allocated once
// by open_converter, then used without allocating.
struct RateConverter {
    SRC_STATE_tag* state;
    int channels;
    double ratio;  // output rate over input rate
    SampleSource source;
    void* context;
    float in[ConverterBlockFrames * 2];
};

// Allocates the converter's state for `channels` (1 or 2). False when libsamplerate cannot.
bool open_converter(RateConverter* converter, int channels);
void close_converter(RateConverter* converter);
// Starts a new stream from `fromRate` to `toRate` (both above 0, their ratio within libsamplerate's
// 1/256 to 256), its input pulled from `source`. False when the ratio is out of range.
bool start_conversion(RateConverter* converter, int fromRate, int toRate, SampleSource source, void* context);
// Writes up to `frames` converted frames into `out`; fewer only at the stream's end, 0 after it.
size_t read_converted(RateConverter* converter, float* out, size_t frames);

// A float sample of libsamplerate's range (-1 to 1) as a 16-bit sample, rounded and clipped.
int16_t float_to_sample(float value);

// A voice being converted to 16-bit stereo frames at the output rate (a mono voice on both sides), as it
// plays: its samples as they are when its rate is the output's, else through an open converter of its
// channels. The window pulls it block by block on the audio thread; the mix pulls it whole.
struct VoiceStream {
    WaveData wave;
    uint32_t next;               // the next source frame
    RateConverter* converter;    // nullptr: at the output rate already
    float block[ConverterBlockFrames * 2];
};

// Starts `wave` in `stream`; `mono` and `stereo` are open converters of one and two channels. False when
// the voice has no samples or its rate cannot be converted.
bool start_voice(VoiceStream* stream, const WaveData& wave, RateConverter* mono, RateConverter* stereo);
// Writes up to `frames` stereo frames into `out`; fewer only at the voice's end, 0 after it.
size_t read_voice(VoiceStream* stream, int16_t* out, size_t frames);

// The whole voice into `out` (room for `maxFrames`), through start_voice and read_voice. Returns the
// frames written.
uint32_t convert_wave_to_output(const WaveData& wave, RateConverter* mono, RateConverter* stereo, int16_t* out,
                                uint32_t maxFrames);

}  // namespace platform
