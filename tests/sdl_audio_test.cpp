// The SDL audio path for real, through SDL's "disk" audio driver, which writes everything the device plays
// to a file: a voice's samples reach the output (resampled), a new voice replaces the old and a stop
// silences it, a track file plays once and its end notice reaches the interface thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <unistd.h>

#include "authoring/voice_writer.h"
#include "platform/disc_source.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio.h"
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

    // Waits until the output has grown by `seconds` of sound. The disk driver writes at a device's pace,
    // so this is the time the assertions measure in samples; a busy machine that oversleeps a fixed
    // sleep cannot stretch it.
    void wait_output(double seconds) {
        const uintmax_t from = output_size();
        const uintmax_t bytes = static_cast<uintmax_t>(seconds * Rate) * 4;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (output_size() < from + bytes && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    uintmax_t output_size() const {
        std::error_code failed;
        const uintmax_t size = fs::file_size(output_, failed);
        return failed ? 0 : size;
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
    wait_output(0.7);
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
    wait_output(0.3);
    play_later_voice(second, sine(1200, 3, 10000, 16000));
    wait_output(0.3);
    platform::stop_wave();
    wait_output(0.3);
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
    wait_output(0.1);
    sound::play_track(2);  // the old play is stopped, and its notice is on its way
    const uint32_t current = sound::CdDevice.load();
    EXPECT_NE(current, old);
    // The stopped play's notice, however late a busy machine lets it come.
    int notices = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(3); notices == 0 && Clock::now() < until;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 10) == 1 && sdl_audio::handle_event(event)) ++notices;
    }
    EXPECT_EQ(notices, 1) << "the stopped play's notice";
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

}  // namespace
