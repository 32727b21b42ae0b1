// The demo show as pelora-tool render plays it, against pictures of the frames that matter, looked at and
// kept in tests/data/demo: the title after its fade, a page boundary of plane A's scroll, the walker in
// front of plane A and behind it, the bird on its trajectory between pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "authoring/wave_file.h"
#include "tests/support/test_support.h"
#include "formats/png_file.h"

namespace {

struct Kept {
    int frame;
    const char* what;
};

TEST(DemoRender, FramesThatMatterLookAsKept) {
    test_support::TempDir dir;
    const std::string out = (dir.path() / "frames").string();
    const std::string command = std::string("'") + PELORA_TOOL + "' render '" + PELORA_DEMO + "' --frames 240 --out '" +
                                out + "' >/dev/null 2>'" + (dir.path() / "stderr.txt").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;

    const Kept kept[] = {{12, "the title after its fade in"},
                         {106, "plane A between pages 0 and 1, the walker in front of it"},
                         {177, "plane A between pages 1 and 3, the bird behind it"},
                         {230, "narrow mode, the walker behind plane A's hills"}};
    for (const Kept& k : kept) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.png", k.frame);
        formats::IndexedImage shown, expected;
        ASSERT_EQ(formats::read_png(out + "/" + name, shown), "") << k.what;
        ASSERT_EQ(formats::read_png(std::string(PELORA_KEPT) + "/frame-" + name, expected), "") << k.what;
        EXPECT_EQ(shown.width, expected.width) << k.what;
        EXPECT_EQ(shown.height, expected.height) << k.what;
        EXPECT_EQ(shown.palette, expected.palette) << k.what;
        size_t differing = 0;
        for (size_t i = 0; i < shown.pixels.size() && i < expected.pixels.size(); ++i) differing += shown.pixels[i] != expected.pixels[i];
        EXPECT_EQ(differing, 0u) << k.what << ": frame " << k.frame;
    }

    // The kept pictures show what they are kept for. Sprites draw with line 1: the walker's shirt is entry
    // 18 and his shoes entry 20, the bird entries 22 and 23. In front of the hills his shoes are seen;
    // behind them his shirt still is, his shoes are not.
    auto count = [&](int frame, uint8_t entry) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
        formats::IndexedImage image;
        EXPECT_EQ(formats::read_png(std::string(PELORA_KEPT) + name, image), "");
        return std::count(image.pixels.begin(), image.pixels.end(), entry);
    };
    EXPECT_EQ(count(12, 18), 0) << "the title has no sprite";
    EXPECT_GT(count(106, 20), 0) << "in front of plane A the walker is seen whole";
    EXPECT_GT(count(230, 18), 0) << "behind plane A the walker's upper half is seen";
    EXPECT_EQ(count(230, 20), 0) << "and the hills hide his shoes";
    EXPECT_GT(count(177, 22), 0) << "the bird flies on its trajectory";
}

// The frames and the GIF are the same bytes whatever the number of cores that write them (one under
// taskset, or all the machine's), and each frame of the demo is the file libpng writes of its pixels with
// its own settings (write_png): the files of the renders before their writing went onto several cores.
TEST(DemoRender, TheFilesAreTheSameOnOneCoreAndOnAll) {
    test_support::TempDir dir;
    auto render = [&](const std::string& name, const std::string& prefix) {
        const std::string command = prefix + " '" + PELORA_TOOL + "' render '" + PELORA_DEMO + "' --frames 300 -q --out '" +
                                    (dir.path() / name).string() + "' --gif '" + (dir.path() / (name + ".gif")).string() +
                                    "' 2>'" + (dir.path() / "stderr.txt").string() + "'";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    };
    ASSERT_TRUE(render("all", ""));
    ASSERT_TRUE(render("one", "taskset -c 0"));
    auto bytes = [](const std::filesystem::path& path) { return test_support::slurp(path); };
    EXPECT_TRUE(bytes(dir.path() / "all.gif") == bytes(dir.path() / "one.gif")) << "the GIF";
    size_t frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "all")) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(bytes(entry.path()) == bytes(dir.path() / "one" / name)) << name;
        if (entry.path().extension() != ".png") continue;
        ++frames;
        formats::IndexedImage image;
        ASSERT_EQ(formats::read_png(entry.path().string(), image), "") << name;
        const auto again = dir.path() / "again.png";
        ASSERT_EQ(formats::write_png(again.string(), image), "");
        EXPECT_TRUE(bytes(again) == bytes(entry.path())) << name << " is not write_png's file of its pixels";
    }
    EXPECT_EQ(frames, 300u);
}

int run(const std::string& arguments, const std::filesystem::path& log, const std::string& environment = "") {
    const std::string command = environment + " '" + PELORA_TOOL + "' " + arguments + " >'" + log.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}


std::vector<int16_t> wave_samples(const std::string& path) {
    const std::string bytes = test_support::slurp(path);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | bytes[i + 1] << 8));
    }
    return samples;
}

// The demo's sound as render --audio mixes it: track 2 from the start, track 3 and the voice where the
// timeline starts them, found by cross-correlation with the sounds the demo was authored from.
TEST(DemoRender, SoundMixHoldsTheAuthoredSoundsWhereTheTimelinePutsThem) {
    test_support::TempDir dir;
    const auto log = dir.path() / "log.txt";
    const std::string mix = (dir.path() / "demo.wav").string();
    ASSERT_EQ(run("render '" + std::string(PELORA_DEMO) + "' --seconds 38 -q -o '" + (dir.path() / "f").string() +
                      "' --audio '" + mix + "'", log), 0) << test_support::slurp(log);
    struct Start {
        const char* what;
        std::string source;
        uint32_t timeMs = 0;
        bool found = false;
    };
    Start starts[] = {{"track 2", std::string(PELORA_DEMO_DIR) + "/track02.wav"},
                      {"track 3", std::string(PELORA_DEMO_DIR) + "/track03.wav"},
                      {"the voice", std::string(PELORA_DEMO_DIR) + "/voice.wav"}};
    for (const auto& e : nlohmann::json::parse(test_support::slurp(dir.path() / "f" / "timeline.json"))) {
        if (!e.contains("sound")) continue;
        Start* s = e["sound"] == "trackPlayed" ? &starts[e["track"] == 2 ? 0 : 1] : e["sound"] == "voiceStarted" ? &starts[2] : nullptr;
        if (s != nullptr && !s->found) {
            s->timeMs = e["timeMs"];
            s->found = true;
        }
    }
    const std::vector<int16_t> stereo = wave_samples(mix);
    EXPECT_NEAR(static_cast<double>(stereo.size()) / 2, 38 * 44100, 44100 * 0.05) << "as long as the show";
    for (const Start& s : starts) {
        ASSERT_TRUE(s.found) << s.what;
        const formats::Result<std::vector<int16_t>> read = authoring::read_wave(s.source, 44100);
        ASSERT_TRUE(read) << s.what << ": " << read.reason();
        const std::vector<int16_t>& source = read.value();
        const size_t at = static_cast<size_t>(s.timeMs) * 44100 / 1000;
        const size_t count = 44100 / 2;
        double best = -2;
        long bestLag = 0;
        for (long lag = -441; lag <= 441; ++lag) {
            const double c = test_support::correlation(stereo, static_cast<size_t>(static_cast<long>(at) + lag), source, count);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        EXPECT_LE(std::labs(bestLag), 2) << s.what << " starts at " << s.timeMs << " ms";
        EXPECT_GT(best, 0.8) << s.what;
    }
}

// render --video hands frames and sound to ffmpeg, each frame as long as it was shown: the video lasts as
// long as the show, within a frame. Without ffmpeg it says how to install it and writes nothing.
TEST(DemoRender, VideoLastsAsLongAsTheShow) {
    test_support::TempDir dir;
    const auto log = dir.path() / "log.txt";
    const std::string video = (dir.path() / "demo.mp4").string();
    EXPECT_EQ(run("render '" + std::string(PELORA_DEMO) + "' --seconds 3 --video '" + video + "'", log, "PATH=/nonexistent"), 1);
    EXPECT_NE(test_support::slurp(log).find("needs ffmpeg, which is not installed: apt-get install ffmpeg"), std::string::npos)
        << test_support::slurp(log);
    EXPECT_FALSE(std::filesystem::exists(video));
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh installs it)";
    }
    // A name with a colon and a quote is a plain file name all the same.
    const auto frames = dir.path() / "f:it's";
    const std::string shell = "'" + frames.string().replace(frames.string().find('\''), 1, "'\\''") + "'";
    ASSERT_EQ(run("render '" + std::string(PELORA_DEMO) + "' --seconds 3 -q -o " + shell + " --video '" + video + "'", log), 0)
        << test_support::slurp(log);
    uint32_t last = 0, longest = 0, previous = 0;
    for (const auto& e : nlohmann::json::parse(test_support::slurp(frames / "timeline.json"))) {
        if (!e.contains("frame")) continue;
        last = e["timeMs"];
        longest = std::max(longest, last - previous);
        previous = last;
    }
    ASSERT_GT(last, 2000u);
    const auto probe = dir.path() / "probe.txt";
    ASSERT_EQ(std::system(("ffprobe -v error -show_entries format=duration:stream=width,height -of default=nw=1 '" + video +
                           "' >'" + probe.string() + "'").c_str()), 0);
    const std::string said = test_support::slurp(probe);
    EXPECT_NE(said.find("width=640"), std::string::npos) << "scaled by 2: " << said;
    EXPECT_NE(said.find("height=448"), std::string::npos) << said;
    const size_t at = said.find("duration=");
    ASSERT_NE(at, std::string::npos) << said;
    const double seconds = std::stod(said.substr(at + 9));
    EXPECT_NEAR(seconds * 1000, 3000, longest) << "the show's 3 s, within its longest frame";
}

// A track ripped to another format than WAVE is decoded through ffmpeg into the same sound.
TEST(DemoRender, TracksOfOtherFormatsPlayInTheSound) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh installs it)";
    }
    test_support::TempDir dir;
    const std::string demo = (dir.path() / "DEMO.DAT").string();
    std::filesystem::copy_file(PELORA_DEMO, demo);
    const std::string wave = std::string(PELORA_DEMO_DIR) + "/track02.wav";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -i '" + wave + "' '" + (dir.path() / "Track02.flac").string() + "'").c_str()), 0);
    const auto log = dir.path() / "log.txt";
    const std::string mix = (dir.path() / "mix.wav").string();
    ASSERT_EQ(run("render '" + demo + "' --seconds 5 -q --audio '" + mix + "'", log), 0) << test_support::slurp(log);
    EXPECT_EQ(test_support::slurp(log), "") << "the track found and decoded";
    const formats::Result<std::vector<int16_t>> read = authoring::read_wave(wave, 44100);
    ASSERT_TRUE(read) << read.reason();
    const std::vector<int16_t>& source = read.value();
    EXPECT_GT(test_support::correlation(wave_samples(mix), 0, source, 4 * 44100), 0.999);
}

}  // namespace
