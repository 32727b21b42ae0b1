// Sound: the voices of the loaded scene file, converted into a WAVE image in memory and handed to the
// platform, and the CD audio tracks played through the platform's CD service.
//
// Names in the records: the system's own variables keep their names as they stand (WaveImage, VoiceKind,
// CdDevice); the fields that are ours alone are in camelCase (sampleCountAt, storedSamples).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sound {

// ---- Buffers and records -------------------------------------------------------------------------------
constexpr size_t WaveImageSize = 500000;

// WaveImageSize bytes, allocated with the other shared buffers: the image of the voice last started.
inline uint8_t* WaveImage = nullptr;

// Values of VoiceKind.
enum : int16_t { NoVoice = 0, MainVoice = 1, SecondVoice = 2 };

// The kind of the voice last started and believed to be playing. The interpreter clears it at the start
// of every program without stopping the sound.
inline std::atomic<int16_t> VoiceKind{NoVoice};
// The millisecond clock's value at which the voice last started is estimated to end; 0 after a stop.
inline std::atomic<uint32_t> VoiceEndTime{0};

// The device identifier of the open CD audio device; 0 when none is open.
inline std::atomic<uint32_t> CdDevice{0};

// ---- Voice block layouts ---------------------------------------------------------------------------------
// Offsets of the fields of a voice block, big-endian, by edition (the Remix setting's value).
struct VoiceLayout {
    uint32_t sampleCountAt;
    uint32_t lengthWordAt;
    uint32_t allowanceWordAt;
    uint32_t samplesAt;  // first sample byte; also the head's size
    uint32_t sampleBytes;
};
constexpr VoiceLayout EarlierVoice{0, 16, 12, 20, 1};
constexpr VoiceLayout LaterVoice{20, 24, 28, 32, 2};
inline const VoiceLayout& voice_layout(int16_t remix) { return remix == 1 ? LaterVoice : EarlierVoice; }

// What play_voice reads of a voice block.
struct VoiceFields {
    uint32_t sampleCount;     // as declared by the block
    uint32_t storedSamples;   // how many of them the block as stored in the PcmBank really holds
    uint16_t lengthWord;      // estimated playing time in units of 17 ms
    uint16_t allowanceWord;
    const uint8_t* samples;   // first sample byte in the PcmBank
};

// ---- The later edition's scramble key --------------------------------------------------------------------
// Stand-ins until measured on the game's own voice files with `pelora-tool voicekey`; the store's values
// "VoiceKeyStart" and "VoiceKeyStep" replace them at start-up through set_voice_key.
constexpr uint16_t DefaultVoiceKeyStart = 0x6A5D;
constexpr uint16_t DefaultVoiceKeyStep = 0x3C27;

struct VoiceKey {
    uint16_t start;  // combined with sample 0
    uint16_t step;   // added to the key after every sample, modulo 65,536
};
// The key every later-edition voice is descrambled with. Both halves change in one store, so a reader
// never sees a start of one pair with the step of another.
VoiceKey voice_key();
void set_voice_key(VoiceKey key);

// The sample word a later-edition block stores for `sample` at index i under `key` (the scramble is its
// own inverse: exclusive-or with the same running key).
inline uint16_t scramble_word(uint16_t word, VoiceKey key, uint32_t i) {
    return static_cast<uint16_t>(word ^ static_cast<uint16_t>(key.start + key.step * i));
}

// ---- Allowance and images --------------------------------------------------------------------------------
// Units of 17 ms added to the length estimate: 0, 6 (1 to 35,536) or 25 (35,537 and more).
uint32_t allowance_units(uint16_t allowanceWord);

// Reads the fields of the voice block at `position` of the loaded file for the edition `remix`. False when
// the position holds no voice block of this file, or one too short for its head.
bool voice_fields(int16_t position, int16_t remix, VoiceFields* fields);

// Builds the complete image of the voice at `position` into `image` (`capacity` bytes), exactly as
// play_voice plays it: returns its size; -1 when it does not fit, -2 when the position holds no voice.
// Samples the block declares but does not store play as silence: nothing past the block is read.
int32_t build_voice_image(int16_t position, int16_t remix, uint8_t* image, size_t capacity);

// ---- Voice operations (playback thread; stop_voice also on the interface thread) -------------------------
// Starts the voice at `position` as kind 1 (main) or 2 (second voice). Returns 0, also when a second voice
// is refused; -1 when the voice does not fit the WaveImage or the position holds no voice.
int play_voice(int16_t position, int16_t kind);
// Silences any voice and clears the record. Returns 0.
int stop_voice();
// The kind of the voice still believed to be playing, or 0 (which also clears the record after the end).
int16_t voice_playing();

// ---- CD audio --------------------------------------------------------------------------------------------
// Plays `track` once, from its start to its end, in the background. Returns 0 in every case.
int play_track(uint8_t track);
// Stops and closes the open device, if any. Returns 0.
int stop_cd();
// The window's handling of the end notice of the play of `device` (interface thread).
void cd_notice(uint32_t device);

}  // namespace sound
