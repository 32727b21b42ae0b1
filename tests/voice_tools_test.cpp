// The voice tools: `pelora-tool voicekey` recovers scramble constants that the test chose at random, and
// the voice export writes the very images the player plays, which an independent reader (Python's wave
// module) opens as mono PCM at 16,000 Hz, 8 bits a sample in the earlier edition and 16 in the later.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

#include "state/setting_words.h"
#include "authoring/voice_writer.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "tests/support/test_support.h"
#include "tests/support/voice_signal.h"
#include "tools/voice_export.h"

namespace {

using authoring::BlockSource;
using test_support::TempDir;

// Checks the voice tools from outside, by running pelora-tool as a separate process, and from
// inside, by calling tools::export_voices. Each test writes a scene file into its own temporary
// folder, and run() captures what a command prints together with its exit status. Exported files
// are compared with the image play_voice hands to the headless platform, with what Python reads
// from them, or with the samples the test scrambled. A child process shares none of the sound
// state set here, so a key reaches the tool only through the file or as its default.
struct CommandRun {
    int status;
    std::string out;
};

// Runs a shell command line, its standard output into a file of the folder.
CommandRun run(const TempDir& dir, const std::string& command) {
    const std::string out = (dir.path() / "out.txt").string();
    // Error output goes into the same file, so the exact comparisons also fail on a stray message.
    // The single quotes keep paths with spaces in one piece.
    const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // std::system returns a wait status, not the exit code. A command ended by a signal has no
    // exit code and gives -1.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

TEST(VoiceKeyTool, RecoversRandomScrambleConstantsExactly) {
    std::mt19937 rng(20240607);
    // Random pairs, and random ones whose step has low zero bits (its key repeats its low bits) or is 0.
    for (const uint16_t stepMask : {uint16_t{0xFFFF}, uint16_t{0xFFFF}, uint16_t{0xFFF0}, uint16_t{0xFF00}, uint16_t{0}}) {
        // Braces evaluate from left to right, so the start is drawn before the step and the seed
        // fixes both. With the mask 0xFFF0 the key's low four bits never change, and with 0 the
        // whole key is the same for every sample.
        const sound::VoiceKey key{static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng() & stepMask)};
        char expected[64];
        std::snprintf(expected, sizeof expected, "start 0x%04X step 0x%04X\n", key.start, key.step);
        SCOPED_TRACE(expected);
        TempDir dir;
        std::vector<BlockSource> blocks = {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}};
        for (int v = 0; v < 3; ++v) {
            // All three voices share one key. The signal has to be voice-like: uniform noise XORed
            // with a key is still uniform noise and would give no hint of it.
            blocks.push_back({0x8, authoring::later_voice_block(test_support::voice_like(rng, 0.5), key, {}), {}});
        }
        const std::string file = test_support::write_scene_file(dir, "VOICES.DAT", blocks);
        const CommandRun result = run(dir, std::string("'") + PELORA_TOOL + "' voicekey '" + file + "'");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected);
    }
}

TEST(VoiceKeyTool, AFileWithoutVoicesIsRefused) {
    TempDir dir;
    const std::string file =
        test_support::write_scene_file(dir, "SCENE.DAT", {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    const CommandRun result = run(dir, std::string("'") + PELORA_TOOL + "' voicekey '" + file + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("no voice block"), std::string::npos) << result.out;
}

// Python's reading of a WAVE file: "channels width rate frames hex-of-the-frames".
std::string python_reads(const TempDir& dir, const std::string& path) {
    const std::string script =
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), "
        "w.readframes(w.getnframes()).hex())\n";
    const std::string scriptPath = dir.write("read.py", std::vector<uint8_t>(script.begin(), script.end()));
    const CommandRun result = run(dir, std::string("'") + PELORA_PYTHON3 + "' '" + scriptPath + "' '" + path + "'");
    // A failure does not end the helper; the text returned then holds Python's error message,
    // which the caller's comparison shows.
    EXPECT_EQ(result.status, 0) << result.out;
    return result.out;
}

std::string hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        // Lower-case digits, as Python's bytes.hex() prints them; the third char of pair is for
        // the terminating zero.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

TEST(VoiceExport, WritesTheImagesThePlayerPlays) {
    test_support::fresh_platform();
    std::mt19937 rng(5);
    const sound::VoiceKey key{0x2468, 0x1111};
    sound::set_voice_key(key);
    std::vector<uint8_t> bytes(301);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    const std::vector<int16_t> samples = test_support::voice_like(rng, 0.02);
    struct Edition {
        int16_t remix;
        BlockSource voice;
        int width;
        uint32_t frames;
    };
    for (const Edition& edition : {Edition{0, {0x8, authoring::earlier_voice_block(bytes, {40, 0, {}}), {}}, 1, 301},
                                   Edition{1, {0x8, authoring::later_voice_block(samples, key, {40, 0, {}}), {}}, 2,
                                           static_cast<uint32_t>(samples.size())}}) {
        SCOPED_TRACE(testing::Message() << "edition " << edition.remix);
        TempDir dir;
        // Voices at 1 and 3, one too long for the WaveImage at 4.
        const std::vector<uint8_t> tooLong = edition.remix == 1
                                                 ? authoring::later_voice_block(std::vector<int16_t>(249979), key, {})
                                                 : authoring::earlier_voice_block(std::vector<uint8_t>(499957, 0x80), {});
        const std::string file = test_support::write_scene_file(
            dir, "VOICES.DAT",
            {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}, edition.voice,
             {0x0, authoring::write_scene_block(test_support::small_scene()), {}}, edition.voice, {0x8, tooLong, {}}});
        ASSERT_EQ(scene::loadfile(file.c_str()), 0);

        // The edition is passed as an argument, while play_voice below takes it from Remix. In the
        // second round Remix is still 0 here, and the export must nevertheless write 16-bit
        // samples.
        const tools::VoiceExport result = tools::export_voices(dir.path().string(), edition.remix);
        ASSERT_EQ(result.written.size(), 2u);
        EXPECT_EQ(result.written[0].position, 1);
        EXPECT_EQ(result.written[1].position, 3);
        EXPECT_EQ(result.written[1].path, (dir.path() / "voice-3.wav").string());
        EXPECT_EQ(result.refused, std::vector<int16_t>{4});
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "voice-4.wav"));

        state::set_setting(state::Remix, edition.remix);
        ASSERT_EQ(sound::play_voice(1, 1), 0);
        state::set_setting(state::Remix, 0);
        const std::vector<uint8_t> played(headless::last_wave(), headless::last_wave() + headless::last_wave_size());
        std::ifstream in(result.written[0].path, std::ios::binary);
        const std::vector<uint8_t> exported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(exported, played) << "byte for byte what the player hands to the platform";
        EXPECT_EQ(result.written[0].bytes, played.size());

        // The header is 44 bytes, so the rest must be exactly the frames Python reads. In the
        // earlier edition these are 301 bytes, an odd number, which leaves no room for a padding
        // byte in the image.
        const std::string expected = "1 " + std::to_string(edition.width) + " 16000 " + std::to_string(edition.frames) +
                                     " " + hex(played.data() + 44, played.size() - 44) + "\n";
        EXPECT_EQ(python_reads(dir, result.written[0].path), expected);
    }
    // The key is global and this test has no fixture to restore it for the tests that follow.
    sound::set_voice_key({sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep});
}

}  // namespace

namespace {

TEST(VoiceExport, ToolExportWritesVoicesInTheEditionRemixSelects) {
    TempDir dir;
    std::mt19937 rng(9);
    const std::vector<int16_t> samples = test_support::voice_like(rng, 0.01);
    const sound::VoiceKey key{sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep};
    const std::string file = test_support::write_scene_file(
        dir, "LATER.DAT",
        {{0x0, authoring::write_scene_block(test_support::small_scene()), {}},
         {0x8, authoring::later_voice_block(samples, key, {}), {}}});
    const std::string tool = std::string("'") + PELORA_TOOL + "' export '" + file + "' --out '" + dir.path().string() + "/out'";

    const CommandRun later = run(dir, tool + " --remix");
    EXPECT_EQ(later.status, 0) << later.out;
    const std::string wave = dir.path().string() + "/out/voice-1.wav";
    EXPECT_NE(later.out.find(wave + "\n"), std::string::npos) << later.out;
    std::string data;
    for (const int16_t s : samples) data += hex(std::vector<uint8_t>{static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)}.data(), 2);
    EXPECT_EQ(python_reads(dir, wave), "1 2 16000 " + std::to_string(samples.size()) + " " + data + "\n");

    // Read as the earlier edition, the same block declares far more samples than an image can hold.
    std::filesystem::remove(wave);
    const CommandRun earlier = run(dir, tool + " --force");
    EXPECT_EQ(earlier.status, 0) << earlier.out;
    EXPECT_NE(earlier.out.find("the voice at 1 is too long"), std::string::npos) << earlier.out;
    EXPECT_FALSE(std::filesystem::exists(wave));
}

}  // namespace
