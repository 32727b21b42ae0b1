// The SDL audio path for real, through SDL's "disk" audio driver, which writes everything the device plays
// to a file: a voice's samples reach the output (resampled), a new voice replaces the old and a stop
// silences it, a track file plays once and its end notice reaches the interface thread. And the window's
// output against pelora-tool render --audio's mix of the same show: the same samples of a track file of
// every format, the same voice; the voice's conversion leaves no alias.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <unistd.h>

#include "authoring/directive_text.h"
#include "authoring/scene_writer.h"
#include "authoring/voice_writer.h"
#include "authoring/wave_file.h"
#include "platform/disc_source.h"
#include "platform/mix_volume.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/show_clock.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "tests/support/disc_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double Rate = 44100;

class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("pelora-sdl-" + std::to_string(::getpid()) + "-" + std::to_string(serial_++));
        fs::create_directories(folder_);
        output_ = folder_ / "output.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        ASSERT_TRUE(sdl_audio::open()) << SDL_GetError();
        platform::set_cd_notice_handler(sound::cd_notice);
        sound::CdDevice.store(0);
    }
    void TearDown() override {
        sdl_audio::close();
        platform::set_volume(platform::Volume{});
        platform::set_show_speed(1);
        platform::set_cd_notice_handler(nullptr);
        sound::set_voice_key({sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep});
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Closes the output and returns the left channel of everything it played.
    std::vector<int16_t> played() {
        sdl_audio::close();
        std::ifstream in(output_, std::ios::binary);
        std::vector<int16_t> left;
        int16_t frame[2];
        while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
        return left;
    }

    // Pumps events as the window's loop does, until `done` or `seconds` have passed; returns the number
    // of end notices among them.
    template <class Done>
    static int pump(double seconds, Done done) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        int notices = 0;
        while (!done() && Clock::now() < end) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 10) == 1 && sdl_audio::handle_event(event)) ++notices;
        }
        return notices;
    }

    fs::path folder_;
    fs::path output_;
    static inline int serial_ = 0;
    std::vector<uint8_t> block_;
};

std::vector<int16_t> sine(double hz, double seconds, double amplitude, double rate) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return samples;
}

// The amplitude of the component at `hz` in samples[from, from + count) (Goertzel).
double amplitude_at(const std::vector<int16_t>& samples, size_t from, size_t count, double hz) {
    const double w = 2 * std::numbers::pi * hz / Rate;
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i) {
        const double s0 = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(count);
}

// First and one past the last sample louder than `level`.
std::pair<size_t, size_t> sounding(const std::vector<int16_t>& samples, int level = 300) {
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > level) {
            if (first == samples.size()) first = i;
            last = i + 1;
        }
    }
    return {first, last};
}

// Puts one later-edition voice block at position 0 of the loaded state and plays its exact image.
void play_later_voice(std::vector<uint8_t>& block, const std::vector<int16_t>& samples) {
    const sound::VoiceKey key{0x1234, 0x0F0F};
    sound::set_voice_key(key);
    block = authoring::later_voice_block(samples, key, {static_cast<uint16_t>(samples.size() / 272), 0, {}});
    scene::Load.entryCount = 2;
    scene::Load.EntryKind[0] = scene::VoiceEntry;
    scene::Load.EntryKind[1] = scene::EndEntry;
    scene::Load.PcmStart[0] = block.data();
    scene::Load.pcmLength[0] = static_cast<uint32_t>(block.size());
    static std::vector<uint8_t> image(sound::WaveImageSize);
    const int32_t size = sound::build_voice_image(0, 1, image.data(), image.size());
    ASSERT_GT(size, 44);
    platform::play_wave(image.data(), static_cast<size_t>(size));
}

TEST_F(SdlAudio, AVoicePlaysItsSamples) {
    play_later_voice(block_, sine(500, 0.4, 12000, 16000));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::vector<int16_t> out = played();
    const auto [first, last] = sounding(out);
    ASSERT_LT(first, out.size()) << "nothing reached the output";
    EXPECT_NEAR((last - first) / Rate, 0.4, 0.02) << "the whole voice, once";
    const size_t window = static_cast<size_t>(0.3 * Rate);
    EXPECT_NEAR(amplitude_at(out, first + 500, window, 500), 12000, 600);
    EXPECT_LT(amplitude_at(out, first + 500, window, 1000), 300);
    EXPECT_LT(amplitude_at(out, first + 500, window, 250), 300);
}

TEST_F(SdlAudio, ANewVoiceReplacesTheOldAndAStopSilencesAtOnce) {
    std::vector<uint8_t> second;
    play_later_voice(block_, sine(500, 3, 10000, 16000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    play_later_voice(second, sine(1200, 3, 10000, 16000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::stop_wave();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<int16_t> out = played();
    const auto [first, last] = sounding(out);
    ASSERT_LT(first, out.size());
    EXPECT_LT((last - first) / Rate, 1.0) << "three seconds of voices, cut after about 0.6";
    const size_t window = static_cast<size_t>(0.1 * Rate);
    EXPECT_GT(amplitude_at(out, first + 200, window, 500), 8000);
    EXPECT_LT(amplitude_at(out, first + 200, window, 1200), 500);
    EXPECT_GT(amplitude_at(out, last - 200 - window, window, 1200), 8000);
    EXPECT_LT(amplitude_at(out, last - 200 - window, window, 500), 500);
}

// A 16-bit stereo WAVE file of a sine, the same in both channels.
void write_track(const fs::path& path, double hz, double seconds) {
    disc_fixture::Bytes pcm;
    for (const int16_t s : sine(hz, seconds, 9000, Rate)) {
        const auto low = static_cast<uint8_t>(s), high = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
        pcm.insert(pcm.end(), {low, high, low, high});
    }
    disc_fixture::write_file(path, disc_fixture::wave_file(pcm));
}

TEST_F(SdlAudio, ATrackFilePlaysOnceAndItsEndNoticeClosesTheDevice) {
    write_track(folder_ / "Audio" / "Track 02.wav", 440, 0.5);
    sdl_audio::set_track_folder(folder_.c_str());

    sound::play_track(3);
    EXPECT_EQ(sound::CdDevice.load(), 0u) << "a missing track plays nothing";

    const auto start = Clock::now();
    sound::play_track(2);
    const uint32_t device = sound::CdDevice.load();
    ASSERT_NE(device, 0u);
    pump(3, [] { return sound::CdDevice.load() == 0; });
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(sound::CdDevice.load(), 0u) << "the end notice arrived and closed the device";
    EXPECT_GT(elapsed, 0.4);

    const std::vector<int16_t> out = played();
    const auto [first, last] = sounding(out);
    ASSERT_LT(first, out.size());
    EXPECT_NEAR((last - first) / Rate, 0.5, 0.03) << "once, not repeated";
    EXPECT_NEAR(amplitude_at(out, first + 500, static_cast<size_t>(0.4 * Rate), 440), 9000, 500);
}

// The hook mixes at the volume: the voice and the track each at its own, and nothing when muted.
TEST_F(SdlAudio, TheOutputFollowsTheVolume) {
    write_track(folder_ / "track02.wav", 440, 0.6);
    sdl_audio::set_track_folder(folder_.c_str());
    platform::set_volume({40, 25, false});
    play_later_voice(block_, sine(500, 0.4, 12000, 16000));
    sound::play_track(2);
    pump(3, [] { return sound::CdDevice.load() == 0; });
    std::vector<int16_t> out = played();
    auto [first, last] = sounding(out, 200);
    ASSERT_LT(first, out.size());
    const size_t window = static_cast<size_t>(0.3 * Rate);
    EXPECT_NEAR(amplitude_at(out, first + 500, window, 500), 12000 * 0.40, 300);
    EXPECT_NEAR(amplitude_at(out, first + 500, window, 440), 9000 * 0.25, 300);

    ASSERT_TRUE(sdl_audio::open());
    platform::set_volume({100, 100, true});
    play_later_voice(block_, sine(500, 0.3, 12000, 16000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out = played();
    EXPECT_EQ(sounding(out, 0).first, out.size()) << "muted: silence";
}

// While the show runs 4x the hook plays silence but takes four blocks' samples for each it plays: a track
// of 2 s played at real time, then fast, then at real time again sounds, then falls silent, then sounds
// again, and what sounded plus four times the silence is the whole track, however loaded the machine is.
TEST_F(SdlAudio, FastForwardMutesAndKeepsTheTrackInStep) {
    write_track(folder_ / "track02.wav", 440, 2.0);
    sdl_audio::set_track_folder(folder_.c_str());
    sound::play_track(2);
    ASSERT_NE(sound::CdDevice.load(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::set_show_speed(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::set_show_speed(1);
    pump(4, [] { return sound::CdDevice.load() == 0; });
    EXPECT_EQ(sound::CdDevice.load(), 0u) << "the track ended";
    const std::vector<int16_t> out = played();
    const auto [first, last] = sounding(out);
    ASSERT_LT(first, out.size());
    // The silence within: the longest run of quiet samples between the first and the last loud one (a
    // 440 Hz tone is quiet for a sample or two at each crossing).
    size_t silence = 0;
    for (size_t i = first, run = 0; i < last; ++i) {
        run = std::abs(out[i]) <= 50 ? run + 1 : 0;
        silence = std::max(silence, run);
    }
    EXPECT_GT(silence, static_cast<size_t>(0.05 * Rate)) << "silent while fast";
    const double sounded = static_cast<double>(last - first - silence) / Rate;
    EXPECT_NEAR(sounded + 4.0 * static_cast<double>(silence) / Rate, 2.0, 0.1) << "in step after";
}

// Track files that are not audio: text, an empty file, a RIFF header with nothing behind it, a WAVE
// header naming a format no one plays. Each plays as silence and leaves no device open.
TEST_F(SdlAudio, ATrackFileThatIsNotAudioPlaysSilence) {
    const std::string text = "not a sound at all\n";
    std::vector<uint8_t> riffOnly = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E'};
    std::vector<uint8_t> oddFormat = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 0x55, 0x55, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    oddFormat.resize(oddFormat.size() + 4096, 0x5A);
    const std::vector<std::vector<uint8_t>> files = {
        std::vector<uint8_t>(text.begin(), text.end()), {}, riffOnly, oddFormat, std::vector<uint8_t>(65536, 0x7F)};
    sdl_audio::set_track_folder(folder_.c_str());
    for (size_t i = 0; i < files.size(); ++i) {
        std::ofstream(folder_ / "track02.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
        sound::play_track(2);
        pump(0.3, [] { return sound::CdDevice.load() == 0; });
        sound::stop_cd();
        EXPECT_EQ(sound::CdDevice.load(), 0u) << "file " << i;
    }
    // The output device goes on playing (silence) meanwhile.
    pump(0.2, [] { return false; });
    const std::vector<int16_t> out = played();
    ASSERT_GT(out.size(), static_cast<size_t>(0.1 * Rate));
    const auto [first, last] = sounding(out, 0);
    EXPECT_EQ(first, out.size()) << "something sounded at sample " << first;
}

TEST_F(SdlAudio, TheNoticeOfAReplacedPlayLeavesTheNewDeviceOpen) {
    write_track(folder_ / "track02.wav", 440, 0.6);
    sdl_audio::set_track_folder(folder_.c_str());
    sound::play_track(2);
    const uint32_t old = sound::CdDevice.load();
    ASSERT_NE(old, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sound::play_track(2);  // the old play is stopped, and its notice is on its way
    const uint32_t current = sound::CdDevice.load();
    EXPECT_NE(current, old);
    EXPECT_EQ(pump(0.3, [] { return false; }), 1) << "the stopped play's notice";
    EXPECT_EQ(sound::CdDevice.load(), current) << "still playing after the old play's notice";
    EXPECT_EQ(pump(3, [] { return sound::CdDevice.load() == 0; }), 1);
    EXPECT_EQ(sound::CdDevice.load(), 0u) << "its own notice closes it";
}

// A track of a disc image streams through the mixer as the disc holds it: every sample of both channels as
// authored (big-endian files swapped), once, and its end notice closes the device.
class SdlDiscAudio : public SdlAudio, public ::testing::WithParamInterface<disc_fixture::Image> {};

TEST_P(SdlDiscAudio, ATrackOfTheDiscPlaysSampleForSampleOnce) {
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(folder_, {0x41, 0x42, 0x4C, 0x4B});
    const fs::path image = disc_fixture::make_image(folder, GetParam(), folder_ / "image");
    static platform::Disc disc;
    const formats::Result<> opened = platform::open_disc(&disc, image.c_str());
    ASSERT_TRUE(opened) << opened.reason();
    platform::set_cd_disc(&disc);
    const auto start = Clock::now();
    sound::play_track(3);
    ASSERT_NE(sound::CdDevice.load(), 0u);
    pump(3, [] { return sound::CdDevice.load() == 0; });
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(sound::CdDevice.load(), 0u) << "the end notice arrived and closed the device";
    platform::set_cd_disc(nullptr);
    platform::close_disc(&disc);

    sdl_audio::close();
    const disc_fixture::Bytes out = disc_fixture::read_file(output_);
    const disc_fixture::Bytes& pcm = folder.tracks.at(3);
    EXPECT_GT(elapsed, pcm.size() / 4 / Rate * 0.9);
    // The sine starts at zero: line up on the first sound, which is the authored track's first non-zero frame.
    auto first_sound = [](const disc_fixture::Bytes& bytes) {
        size_t at = 0;
        while (at + 4 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 0 && bytes[at + 3] == 0) at += 4;
        return at;
    };
    const size_t lead = first_sound(pcm);
    const size_t from = first_sound(out);
    ASSERT_LT(from, out.size()) << "nothing reached the output";
    ASSERT_GE(out.size() - from, pcm.size() - lead);
    EXPECT_TRUE(std::equal(pcm.begin() + static_cast<std::ptrdiff_t>(lead), pcm.end(), out.begin() + static_cast<std::ptrdiff_t>(from)))
        << "sample for sample";
    const auto after = out.begin() + static_cast<std::ptrdiff_t>(from + pcm.size() - lead);
    EXPECT_TRUE(std::all_of(after, out.end(), [](uint8_t b) { return b == 0; })) << "once, then silence";
}

INSTANTIATE_TEST_SUITE_P(Images, SdlDiscAudio,
                         ::testing::Values(disc_fixture::Image::SingleBin, disc_fixture::Image::FilePerTrack,
                                           disc_fixture::Image::IsoWithWaves, disc_fixture::Image::Motorola,
                                           disc_fixture::Image::BigEndianUnsaid, disc_fixture::Image::FlacTracks),
                         [](const auto& param) { return std::string(disc_fixture::image_name(param.param)); });

// ---- The window's sound against render --audio's -------------------------------------------------------

// A show of one scene running `program` and a voice block (PlayVoice 0), written to `path`.
void write_show(const fs::path& path, const std::string& program, const std::vector<uint8_t>& voice) {
    authoring::SceneSource s;
    s.patterns.assign(32, 0x11);
    s.frameMaps = {std::vector<uint16_t>(80 * 64, 0), std::vector<uint16_t>(80 * 64, 0)};
    s.program = authoring::assemble(program);
    disc_fixture::write_file(path, authoring::write_scene_file({{0x0, authoring::write_scene_block(s), {}}, {0x8, voice, {}}}));
}

// Runs pelora-tool render of SHOW with its mix into a WAVE file; returns the mix's left channel.
std::vector<int16_t> render_mix(const fs::path& show, const fs::path& folder) {
    const fs::path mix = folder / "mix.wav";
    const fs::path log = folder / "render.log";
    fs::remove(mix);
    const std::string command = std::string("'") + PELORA_TOOL + "' render '" + show.string() + "' --audio '" + mix.string() +
                                "' >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const disc_fixture::Bytes said = disc_fixture::read_file(log);
    EXPECT_EQ(status, 0) << std::string(said.begin(), said.end());
    const disc_fixture::Bytes bytes = disc_fixture::read_file(mix);
    std::vector<int16_t> left;
    for (size_t i = 44; i + 3 < bytes.size(); i += 4) left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return left;
}

// The first sample that is not silent.
size_t first_sound(const std::vector<int16_t>& samples) {
    size_t at = 0;
    while (at < samples.size() && samples[at] == 0) ++at;
    return at;
}

// The level in dB of the difference of A and B (from their first sounds, over `count` samples) against
// A's own.
double difference_db(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t count) {
    const size_t fa = first_sound(a), fb = first_sound(b);
    double signal = 0, difference = 0;
    for (size_t i = 0; i < count && fa + i < a.size(); ++i) {
        const double x = a[fa + i], y = fb + i < b.size() ? b[fb + i] : 0;
        signal += x * x;
        difference += (x - y) * (x - y);
    }
    return 10 * std::log10(std::max(difference, 1e-9) / std::max(signal, 1e-9));
}

// A sine of two tones, one per channel, at `rate`, faded in and out over 20 ms so that its edges add no
// clicks: the source of the track files.
std::vector<int16_t> two_tones(double rate, double seconds) {
    std::vector<int16_t> frames;
    const size_t count = static_cast<size_t>(rate * seconds);
    for (size_t i = 0; i < count; ++i) {
        const double fade = std::min({1.0, i / (0.02 * rate), (count - i) / (0.02 * rate)});
        frames.push_back(static_cast<int16_t>(std::lround(9000 * fade * std::sin(2 * std::numbers::pi * 440 * i / rate))));
        frames.push_back(static_cast<int16_t>(std::lround(7000 * fade * std::sin(2 * std::numbers::pi * 1250 * i / rate))));
    }
    return frames;
}

// A track file of each format (made with ffmpeg from a 32 kHz WAVE file, so that every one is converted to
// the output rate) plays in the window sample for sample as render --audio mixes it: one decoder, one
// converter in both.
TEST_F(SdlAudio, TrackFilesOfEveryFormatSoundAsRenderMixesThem) {
    const fs::path source = folder_ / "source.wav";
    {
        const std::vector<int16_t> frames = two_tones(32000, 0.6);
        disc_fixture::Bytes pcm;
        for (const int16_t v : frames) pcm.insert(pcm.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)});
        disc_fixture::Bytes file = disc_fixture::wave_file(pcm);
        file[24] = 0x00, file[25] = 0x7D, file[26] = 0, file[27] = 0;  // 32,000 Hz
        const uint32_t byteRate = 32000 * 4;
        for (int k = 0; k < 4; ++k) file[28 + k] = static_cast<uint8_t>(byteRate >> (8 * k));
        disc_fixture::write_file(source, file);
    }
    write_show(folder_ / "SHOW.DAT", "PlayTrack 2\nFrame 60\nFrame 1\nEnd\n", std::vector<uint8_t>(300, 0x81));
    for (const char* extension : {".wav", ".flac", ".ogg", ".mp3"}) {
        SCOPED_TRACE(extension);
        for (const char* old : {".wav", ".flac", ".ogg", ".mp3"}) fs::remove(folder_ / (std::string("track02") + old));
        const fs::path track = folder_ / (std::string("track02") + extension);
        if (std::string(extension) == ".wav") {
            fs::copy_file(source, track);
        } else {
            const std::string command = "ffmpeg -nostdin -v error -i '" + source.string() + "' '" + track.string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg could not make the fixture";
        }
        const std::vector<int16_t> mix = render_mix(folder_ / "SHOW.DAT", folder_);

        sdl_audio::close();
        ASSERT_TRUE(sdl_audio::open());
        sdl_audio::set_track_folder(folder_.c_str());
        sound::play_track(2);
        ASSERT_NE(sound::CdDevice.load(), 0u);
        pump(3, [] { return sound::CdDevice.load() == 0; });
        const std::vector<int16_t> out = played();

        const size_t from = first_sound(out), at = first_sound(mix);
        ASSERT_LT(from, out.size()) << "nothing reached the output";
        ASSERT_LT(at, mix.size()) << "nothing in the mix";
        const size_t count = static_cast<size_t>(0.5 * Rate);
        ASSERT_GE(out.size() - from, count);
        ASSERT_GE(mix.size() - at, count);
        EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(from + count),
                               mix.begin() + static_cast<std::ptrdiff_t>(at)))
            << "sample for sample; the difference is at " << difference_db(out, mix, count) << " dB";
        EXPECT_NEAR(amplitude_at(out, from + 2000, static_cast<size_t>(0.3 * Rate), 440), 9000, 900) << "the track itself (an MP3 a little quieter)";
        ASSERT_TRUE(sdl_audio::open());
    }
}

// The voice as the window plays it (SDL's output, through the disk driver) and as render --audio mixes it:
// the difference at least 60 dB below the voice.
TEST_F(SdlAudio, AVoiceSoundsAsRenderMixesIt) {
    std::vector<uint8_t> samples;  // 0.4 s of a gliding tone in sign and magnitude at 16 kHz
    for (int i = 0; i < 6400; ++i) samples.push_back(authoring::sign_magnitude(static_cast<int>(100 * std::sin(i * (0.05 + i * 0.00003)))));
    const std::vector<uint8_t> block = authoring::earlier_voice_block(samples, {24, 0, {}});
    write_show(folder_ / "VOICE.DAT", "PlayVoice 0\nFrame 60\nFrame 1\nEnd\n", block);
    const std::vector<int16_t> mix = render_mix(folder_ / "VOICE.DAT", folder_);

    scene::Load.entryCount = 2;
    scene::Load.EntryKind[0] = scene::VoiceEntry;
    scene::Load.EntryKind[1] = scene::EndEntry;
    scene::Load.PcmStart[0] = block.data();
    scene::Load.pcmLength[0] = static_cast<uint32_t>(block.size());
    static std::vector<uint8_t> image(sound::WaveImageSize);
    const int32_t size = sound::build_voice_image(0, 0, image.data(), image.size());
    ASSERT_GT(size, 44);
    platform::play_wave(image.data(), static_cast<size_t>(size));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<int16_t> out = played();

    ASSERT_LT(first_sound(out), out.size()) << "nothing reached the output";
    ASSERT_LT(first_sound(mix), mix.size()) << "nothing in the mix";
    const double db = difference_db(out, mix, static_cast<size_t>(0.4 * Rate));
    std::printf("window voice against render --audio: the difference at %.1f dB\n", db);
    EXPECT_LT(db, -60);
}

// The aliasing figure of the window's voice path: a 12 kHz sine in a 32 kHz voice, converted to the output's
// 44.1 kHz, keeps everything but the sine (what linear interpolation mirrors to 20 kHz and beyond) more than
// 90 dB down.
TEST_F(SdlAudio, TheVoiceConversionLeavesNoAlias) {
    constexpr double SourceRate = 32000, Hz = 12000;
    std::vector<int16_t> sine;
    const size_t count = static_cast<size_t>(SourceRate * 0.5);
    for (size_t i = 0; i < count; ++i) {
        const double fade = std::min({1.0, i / (0.05 * SourceRate), (count - i) / (0.05 * SourceRate)});
        sine.push_back(static_cast<int16_t>(std::lround(30000 * fade * std::sin(2 * std::numbers::pi * Hz * i / SourceRate))));
    }
    const std::string wave = (folder_ / "sine.wav").string();
    ASSERT_TRUE(authoring::write_wave(wave, static_cast<int>(SourceRate), sine));
    const disc_fixture::Bytes image = disc_fixture::read_file(wave);
    platform::play_wave(image.data(), image.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::vector<int16_t> out = played();
    const size_t from = first_sound(out);
    ASSERT_LT(from, out.size());
    // Over the steady middle: the best-fitting 12 kHz sine taken away, what is left is alias and rounding.
    const size_t start = from + static_cast<size_t>(0.1 * Rate), length = static_cast<size_t>(0.25 * Rate);
    ASSERT_LT(start + length, out.size());
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = start; i < start + length; ++i) {
        const double w = 2 * std::numbers::pi * Hz * static_cast<double>(i) / Rate;
        const double si = std::sin(w), co = std::cos(w);
        ss += si * si, sc += si * co, cc += co * co, xs += out[i] * si, xc += out[i] * co;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double signal = 0, rest = 0;
    for (size_t i = start; i < start + length; ++i) {
        const double w = 2 * std::numbers::pi * Hz * static_cast<double>(i) / Rate;
        const double fit = a * std::sin(w) + b * std::cos(w);
        signal += fit * fit;
        rest += (out[i] - fit) * (out[i] - fit);
    }
    const double db = 10 * std::log10(rest / signal);
    std::printf("window voice path, 12 kHz sine from 32 kHz: everything else at %.1f dB\n", db);
    EXPECT_NEAR(std::sqrt(a * a + b * b), 30000, 300) << "the sine itself";
    EXPECT_LT(db, -90);
}

}  // namespace
