// End to end: a scene file authored here (patterns, maps, a sprite, a voice, and a program written with
// pelora-tool asm) is rendered by pelora-tool render; chosen frames are compared pixel by pixel with
// pictures worked out here from the scene's own definition, and the timeline with the times the frame
// step implies. disasm of the file reads back to the program's bytes through asm.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "formats/colour_word.h"
#include "authoring/scene_writer.h"
#include "authoring/directive_text.h"
#include "authoring/voice_writer.h"
#include "authoring/wave_file.h"
#include "platform/track_decoder.h"
#include "tests/support/test_support.h"
#include "formats/png_file.h"

namespace {

using test_support::slurp;

int run(const std::string& arguments, const std::filesystem::path& output) {
    const std::string command = std::string(PELORA_TOOL) + " " + arguments + " > " + output.string() + " 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

const char* const Program = R"(PlayTrack 2
PlayVoice 0
Frame 2
SelectMap 0
SetScrollB 8 0
PlaceSprite 0 1 40 50
Frame 3
MoveSprites 10 0 2 2
End
)";

// The scene: pattern 0 all 1, pattern 1 all 2, pattern 2 clear, pattern 3 all 5. Plane B's map has
// patterns 0 and 1 in alternate columns; plane A's map is clear above row 20 and pattern 3 from there;
// sprite 0 is 2 x 2 cells of pattern 3.
authoring::SceneSource scene(const std::vector<uint8_t>& program) {
    authoring::SceneSource s;
    for (int i = 0; i < 64; ++i) {
        const uint16_t word = formats::scene_colour_word(i % 8, (i / 8) % 8, (i * 3) % 8);
        s.colours[2 * i] = static_cast<uint8_t>(word >> 8);
        s.colours[2 * i + 1] = static_cast<uint8_t>(word);
    }
    s.patterns.assign(4 * 32, 0);
    for (int i = 0; i < 32; ++i) {
        s.patterns[i] = 0x11;
        s.patterns[32 + i] = 0x22;
        s.patterns[96 + i] = 0x55;
    }
    std::vector<uint16_t> b(80 * 64), a(80 * 64);
    for (int c = 0; c < 80; ++c) {
        for (int r = 0; r < 64; ++r) {
            b[c * 64 + r] = static_cast<uint16_t>(c % 2);
            a[c * 64 + r] = r >= 20 ? 3 : 2;
        }
    }
    s.frameMaps = {b, a};
    s.sprites = {{0, 0, 16, 16, {3, 3, 3, 3}}};
    s.program = program;
    return s;
}

// Frame f as worked out from the definition above: plane B scrolled by bx, plane A (from frame 1 on),
// the sprite at (sx, 50) (from frame 1 on).
uint8_t expected_pixel(int frame, int x, int y) {
    static const int spriteX[4] = {0, 40, 50, 60};
    if (frame >= 1 && x >= spriteX[frame] && x < spriteX[frame] + 16 && y >= 50 && y < 66) return 16 + 5;
    if (frame >= 1 && y >= 160) return 5;
    const int bx = frame == 0 ? 0 : 8;
    return static_cast<uint8_t>(32 + 1 + ((x + bx) / 8) % 2);
}

// The frames of a GIF as a viewer shows them: each image drawn over the picture so far, its transparent
// entry leaving what is there; red, green, blue per pixel.
std::vector<std::vector<uint8_t>> composed_gif(const std::string& path, std::vector<int>* areas = nullptr) {
    std::vector<std::vector<uint8_t>> frames;
    int error = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &error);
    if (g == nullptr || DGifSlurp(g) != GIF_OK) return frames;
    std::vector<uint8_t> canvas(3 * 320 * 224, 0);
    for (int f = 0; f < g->ImageCount; ++f) {
        const SavedImage& image = g->SavedImages[f];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(g, f, &control);
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : g->SColorMap;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor || map == nullptr || index >= map->ColorCount) continue;
                uint8_t* at = &canvas[3 * ((d.Top + y) * 320 + d.Left + x)];
                at[0] = map->Colors[index].Red;
                at[1] = map->Colors[index].Green;
                at[2] = map->Colors[index].Blue;
            }
        }
        if (areas != nullptr) areas->push_back(d.Width * d.Height);
        frames.push_back(canvas);
    }
    DGifCloseFile(g, &error);
    return frames;
}

// A rendered frame's colours, red, green, blue per pixel.
std::vector<uint8_t> rgb_of(const std::string& png) {
    formats::IndexedImage image;
    std::vector<uint8_t> rgb;
    if (!formats::read_png(png, image).empty()) return rgb;
    for (const uint8_t index : image.pixels) {
        for (int c = 0; c < 3; ++c) rgb.push_back(3u * index + c < image.palette.size() ? image.palette[3 * index + c] : 0);
    }
    return rgb;
}

TEST(Render, AuthoredShowFrameByFrame) {
    test_support::TempDir dir;
    const std::filesystem::path source = dir.path() / "show.txt";
    std::ofstream(source) << Program;
    ASSERT_EQ(run("asm " + source.string() + " -o " + (dir.path() / "show.bin").string(),
                  dir.path() / "asm.log"), 0) << slurp(dir.path() / "asm.log");
    const std::string bin = slurp(dir.path() / "show.bin");
    const std::vector<uint8_t> program(bin.begin(), bin.end());
    const authoring::SceneSource s = scene(program);
    const std::string file = test_support::write_scene_file(
        dir, "SHOW.DAT",
        {{0x0, authoring::write_scene_block(s), {}},
         {0x8, authoring::earlier_voice_block(std::vector<uint8_t>(300, 0x81), {6, 0, {}}), {}}});

    // disasm reads back, through asm, to the program's own bytes.
    ASSERT_EQ(run("disasm " + file + " --scene 0", dir.path() / "show.asm"), 0);
    ASSERT_EQ(run("asm " + (dir.path() / "show.asm").string() + " -o " + (dir.path() / "again.bin").string(),
                  dir.path() / "asm2.log"), 0) << slurp(dir.path() / "asm2.log");
    EXPECT_EQ(slurp(dir.path() / "again.bin"), bin);

    const std::filesystem::path out = dir.path() / "frames";
    const std::string gif = (dir.path() / "show.gif").string();
    ASSERT_EQ(run("render " + file + " --out " + out.string() + " --gif " + gif, dir.path() / "render.log"), 0)
        << slurp(dir.path() / "render.log");

    // The times the frame step implies: the pass starts with a budget of 5 ticks, then each frame is shown
    // for the T of the one before: 5, 2, 3 and 2 ticks.
    const nlohmann::json timeline = nlohmann::json::parse(slurp(out / "timeline.json"));
    std::vector<uint32_t> times;
    bool voice = false, track = false;
    for (const auto& e : timeline) {
        if (e.contains("frame")) {
            EXPECT_EQ(e["frame"].get<size_t>(), times.size());
            EXPECT_EQ(e["scene"], 0);
            EXPECT_EQ(e["file"], "SHOW.DAT");
            EXPECT_EQ(e["narrow"], false);
            times.push_back(e["timeMs"].get<uint32_t>());
        } else if (e["sound"] == "voiceStarted") {
            voice = e["position"] == 1 && e["kind"] == 1 && e["timeMs"] == 0;
        } else if (e["sound"] == "trackPlayed") {
            track = e["track"] == 2 && e["timeMs"] == 0;
        }
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{80, 112, 160, 192}));
    EXPECT_TRUE(voice) << "voice at position 1, kind 1, at 0 ms";
    EXPECT_TRUE(track) << "track 2 at 0 ms";

    for (int f = 0; f < 4; ++f) {
        formats::IndexedImage image;
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", f);
        ASSERT_EQ(formats::read_png((out / name).string(), image), "");
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 224);
        int wrong = 0;
        for (int y = 0; y < 224; ++y) {
            for (int x = 0; x < 320; ++x) wrong += image.pixels[y * 320 + x] != expected_pixel(f, x, y);
        }
        EXPECT_EQ(wrong, 0) << "frame " << f;
        // The palette is the scene's colours, level l shown as l x 255 / 7.
        ASSERT_GE(image.palette.size(), 3u * 64);
        for (int i : {1, 21, 33, 34}) {
            const int red = i % 8, green = (i / 8) % 8, blue = (i * 3) % 8;
            EXPECT_EQ(image.palette[3 * i], red * 255 / 7) << "entry " << i;
            EXPECT_EQ(image.palette[3 * i + 1], green * 255 / 7);
            EXPECT_EQ(image.palette[3 * i + 2], blue * 255 / 7);
        }
    }

    // The GIF holds the same frames, each as long as it was shown, in hundredths.
    int error = 0;
    GifFileType* g = DGifOpenFileName(gif.c_str(), &error);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    ASSERT_EQ(g->ImageCount, 4);
    const int delays[3] = {3, 5, 3};
    for (int f = 0; f < 3; ++f) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(g, f, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[f]);
    }
    DGifCloseFile(g, &error);
    // Composed, the GIF shows each frame's colours exactly, though it stores only what changed.
    const std::vector<std::vector<uint8_t>> shown = composed_gif(gif);
    ASSERT_EQ(shown.size(), 4u);
    for (int f = 0; f < 4; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", f);
        EXPECT_EQ(shown[f], rgb_of((out / name).string())) << "frame " << f;
    }
}

TEST(Render, LimitsAndRefusals) {
    test_support::TempDir dir;
    authoring::SceneSource s = scene({0x80, 0x03, 0x01, 0x80, 0x00});
    const std::string file = test_support::write_scene_file(dir, "LOOP.CUT", {{0x0, authoring::write_scene_block(s), {}}});
    // --loop with --frames: LoopPlay passes until the frame count is reached.
    ASSERT_EQ(run("render " + file + " --loop --frames 7 --out " + (dir.path() / "a").string(), dir.path() / "a.log"), 0);
    const nlohmann::json timeline = nlohmann::json::parse(slurp(dir.path() / "a" / "timeline.json"));
    size_t frames = 0;
    for (const auto& e : timeline) frames += e.contains("frame");
    EXPECT_EQ(frames, 7u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a" / "00007.png"));
    // --seconds stops the show time.
    ASSERT_EQ(run("render " + file + " --loop --seconds 1 --out " + (dir.path() / "b").string(), dir.path() / "b.log"), 0);
    const nlohmann::json b = nlohmann::json::parse(slurp(dir.path() / "b" / "timeline.json"));
    ASSERT_FALSE(b.empty());
    EXPECT_LE(b.back()["timeMs"].get<uint32_t>(), 1000u + 16);
    EXPECT_GE(b.back()["timeMs"].get<uint32_t>(), 1000u - 16);
    // A waiting loop that does work never sleeps; each of its passes moves the virtual clock by 1 ms, so
    // the loop ends when its 2 s have come, exactly, however busy the machine is: the first frame comes
    // 2 s after the one of the same program without the loop.
    const auto first_frame = [&](const std::string& name, const std::vector<uint8_t>& program) {
        const std::string path = test_support::write_scene_file(dir, name + ".DAT", {{0x0, authoring::write_scene_block(scene(program)), {}}});
        const auto out = dir.path() / name;
        EXPECT_EQ(run("render " + path + " --out " + out.string(), dir.path() / (name + ".log")), 0) << slurp(dir.path() / (name + ".log"));
        const nlohmann::json shown = nlohmann::json::parse(slurp(out / "timeline.json"));
        for (const auto& entry : shown) {
            if (entry.contains("frame")) return entry["timeMs"].get<uint32_t>();
        }
        ADD_FAILURE() << name << ": no frame";
        return 0u;
    };
    const uint32_t spin = first_frame("SPIN", {0x80, 0x1A, 0x02, 0x80, 0x14, 0x00, 0x80, 0x1E, 0x01, 0x00, 0x01, 0x80,
                                               0x1B, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80, 0x03, 0x01, 0x80, 0x00});
    const uint32_t plain = first_frame("PLAIN", {0x80, 0x1A, 0x02, 0x80, 0x03, 0x01, 0x80, 0x00});
    EXPECT_EQ(spin, plain + 2000u);
    // --loop without a limit is a usage error; a name the player's own check refuses still renders.
    EXPECT_EQ(run("render " + file + " --loop", dir.path() / "c.log"), 2);
    for (const char* name : {"LOOP.Dat", "loop.scene", "loop"}) {
        const std::string other = test_support::write_scene_file(dir, name, {{0x0, authoring::write_scene_block(s), {}}});
        const auto out = dir.path() / (std::string(name) + "-out");
        EXPECT_EQ(run("render " + other + " -o " + out.string(), dir.path() / "d.log"), 0) << name << slurp(dir.path() / "d.log");
        EXPECT_TRUE(std::filesystem::exists(out / "00000.png")) << name;
        const nlohmann::json d = nlohmann::json::parse(slurp(out / "timeline.json"));
        const auto frame = std::find_if(d.begin(), d.end(), [](const nlohmann::json& entry) { return entry.contains("frame"); });
        ASSERT_NE(frame, d.end()) << name;
        EXPECT_EQ((*frame)["file"], name) << "the timeline names the file as given";
    }
}

// A show of the authored scene with the program given as text, its voice at position 1.
std::string show_file(const test_support::TempDir& dir, const std::string& name, const std::string& program,
                      const std::vector<uint8_t>& voiceSamples = std::vector<uint8_t>(300, 0x81)) {
    return test_support::write_scene_file(
        dir, name,
        {{0x0, authoring::write_scene_block(scene(authoring::assemble(program))), {}},
         {0x8, authoring::earlier_voice_block(voiceSamples, {6, 0, {}}), {}}});
}

bool present(const std::filesystem::path& path) { return std::filesystem::exists(path); }

// What render writes, and where, can be trusted: a folder named after the file when none is given, no
// other folder written into without --force (which replaces only the frames of an earlier render), nothing
// at all for a refused file, nothing left behind when it fails, and every file in the user's usual mode.
TEST(Render, OutputsUsersCanTrust) {
    test_support::TempDir dir;
    const std::string file = show_file(dir, "SHOW.DAT", Program);
    const auto log = dir.path() / "log.txt";
    const mode_t mask = ::umask(022);
    const std::string tool = std::string(PELORA_TOOL);
    auto here = [&](const std::string& args) {
        const int raw = std::system(("cd '" + dir.path().string() + "' && '" + tool + "' " + args + " >'" + log.string() + "' 2>&1").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    ASSERT_EQ(here("render SHOW.DAT"), 0) << slurp(log);
    const auto frames = dir.path() / "SHOW-frames";
    EXPECT_EQ(slurp(log), "render: writing the frames to SHOW-frames/\n"
                          "render: 4 frames, 0.2 s of show; wrote SHOW-frames/ (frames and timeline.json)\n");
    EXPECT_TRUE(present(frames / "00003.png") && present(frames / "timeline.json"));

    // Not into a folder that holds anything, unless --force; then only the earlier frames go.
    dir.write("SHOW-frames/00009.png", {1});
    dir.write("SHOW-frames/notes.txt", {1});
    EXPECT_EQ(here("render SHOW.DAT"), 1);
    EXPECT_NE(slurp(log).find("PELORA: SHOW-frames is not empty: give another folder, or --force"), std::string::npos) << slurp(log);
    EXPECT_TRUE(present(frames / "00009.png"));
    EXPECT_EQ(here("render SHOW.DAT --force -q"), 0) << slurp(log);
    EXPECT_EQ(slurp(log), "");
    EXPECT_FALSE(present(frames / "00009.png")) << "an earlier render's frame is replaced";
    EXPECT_TRUE(present(frames / "notes.txt")) << "what render did not write stays";
    EXPECT_TRUE(present(frames / "00003.png"));

    // A refused file writes nothing.
    const std::string bad = dir.write("BAD.DAT", {'A', 'B', 'L', 'K', 0x00});
    EXPECT_EQ(run("render " + bad + " -o " + (dir.path() / "none").string() + " --gif " + (dir.path() / "none.gif").string() +
                  " --audio " + (dir.path() / "none.wav").string(), log), 1);
    EXPECT_NE(slurp(log).find("PELORA: ファイルリードエラー(loadfile:3) — the block table ends with the file"), std::string::npos) << slurp(log);
    EXPECT_FALSE(present(dir.path() / "none") || present(dir.path() / "none.gif") || present(dir.path() / "none.wav"));

    // A write that fails at the end (a full disk) takes the frames and the GIF written before it along.
    EXPECT_EQ(run("render " + file + " -o " + (dir.path() / "part").string() + " --gif " + (dir.path() / "part.gif").string() +
                  " --audio /dev/full", log), 1);
    EXPECT_NE(slurp(log).find("PELORA: cannot write /dev/full: No space left on device"), std::string::npos) << slurp(log);
    EXPECT_FALSE(present(dir.path() / "part")) << "the folder it made is gone again";
    EXPECT_FALSE(present(dir.path() / "part.gif"));

    // The user's usual mode for every file.
    ASSERT_EQ(run("render " + file + " -o " + (dir.path() / "m").string() + " --gif " + (dir.path() / "m.gif").string() +
                  " --audio " + (dir.path() / "m.wav").string(), log), 0) << slurp(log);
    ::umask(mask);
    for (const auto& path : {dir.path() / "m" / "00000.png", dir.path() / "m" / "timeline.json", dir.path() / "m.gif", dir.path() / "m.wav"}) {
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0644u) << path;
    }
}


// The lag in samples, within `reach` of `at`, where `source` correlates best with the mix.
long best_lag(const std::vector<int16_t>& mix, size_t at, const std::vector<int16_t>& source, size_t count, long reach,
              double* peak) {
    long lag = -reach;
    *peak = -2;
    for (long l = -reach; l <= reach; ++l) {
        if (static_cast<long>(at) + l < 0) continue;
        const double c = test_support::correlation(mix, static_cast<size_t>(static_cast<long>(at) + l), source, count);
        if (c > *peak) {
            *peak = c;
            lag = l;
        }
    }
    return lag;
}

// render --audio: the voice and the track where the timeline puts them, silence where nothing plays, and
// nothing of the voice under PcmOff (the flag, or a store that sets it).
TEST(Render, SoundMixFollowsTheTimeline) {
    test_support::TempDir dir;
    std::vector<uint8_t> voice;  // 0.2 s of noise in sign and magnitude: one sharp peak of correlation
    uint32_t seed = 12345;
    for (int i = 0; i < 3200; ++i) {
        seed = seed * 1103515245u + 12345u;
        voice.push_back(authoring::sign_magnitude(static_cast<int>((seed >> 16) % 181) - 90));
    }
    // The last frame is shown for as long as the Frame after it says.
    const std::string file = show_file(dir, "MIX.DAT", "PlayTrack 2\nFrame 10\nPlayVoice 0\nFrame 80\nFrame 1\nEnd\n", voice);
    std::vector<int16_t> tone;  // track 2: 0.8 s of 300 Hz at 22,050 Hz
    for (int i = 0; i < 17640; ++i) tone.push_back(static_cast<int16_t>(3000 * std::sin(i * 0.08548)));
    ASSERT_TRUE(authoring::write_wave((dir.path() / "Track02.wav").string(), 22050, tone));
    const auto log = dir.path() / "log.txt";
    const std::string mixPath = (dir.path() / "mix.wav").string();
    ASSERT_EQ(run("render " + file + " -o " + (dir.path() / "f").string() + " --audio " + mixPath, log), 0) << slurp(log);

    uint32_t voiceAt = 0, endAt = 0;
    bool trackAtStart = false;
    for (const auto& e : nlohmann::json::parse(slurp(dir.path() / "f" / "timeline.json"))) {
        if (e.contains("sound") && e["sound"] == "voiceStarted") voiceAt = e["timeMs"];
        if (e.contains("sound") && e["sound"] == "trackPlayed") trackAtStart = e["timeMs"] == 0 && e["track"] == 2;
        if (e.contains("frame")) endAt = e["timeMs"];
    }
    ASSERT_TRUE(trackAtStart);
    ASSERT_GE(voiceAt, 80u) << "after the first frame";
    std::string header = slurp(mixPath).substr(0, 44);
    EXPECT_EQ(header.substr(22, 2), std::string("\x02\x00", 2)) << "stereo";
    EXPECT_EQ(header.substr(24, 4), std::string("\x44\xAC\x00\x00", 4)) << "44,100 Hz";
    std::vector<int16_t> mix, mono;
    // Read raw: interleaved 16-bit samples after the 44-byte head.
    const std::string bytes = slurp(mixPath);
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) mix.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | bytes[i + 1] << 8));
    const size_t rate = 44100;
    EXPECT_GE(mix.size() / 2, endAt * rate / 1000) << "as long as the show";

    // The track as the window's decoder gives it at 44.1 kHz (its left side).
    std::vector<int16_t> track;
    {
        static platform::TrackDecoder decoder;
        ASSERT_TRUE(platform::open_track_decoder(&decoder));
        char message[platform::MaxTrackMessage];
        ASSERT_TRUE(platform::open_track_file(&decoder, (dir.path() / "Track02.wav").c_str(), message, sizeof message)) << message;
        int16_t frames[2 * 1024];
        while (const size_t got = platform::read_track(&decoder, frames, 1024)) {
            for (size_t i = 0; i < got; ++i) track.push_back(frames[2 * i]);
        }
        platform::close_track_decoder(&decoder);
    }
    double peak = 0;
    EXPECT_EQ(best_lag(mix, 0, track, voiceAt * rate / 1000 - 10, 0, &peak), 0);
    EXPECT_GT(peak, 0.999) << "the track alone until the voice starts";
    std::vector<int16_t> spoken;
    for (int i = 0; i < 8820; ++i) {
        const double at = i * 16000.0 / 44100.0;
        const int b = voice[static_cast<size_t>(at)];
        spoken.push_back(static_cast<int16_t>((b >= 128 ? b - 128 : -b) * 256));
    }
    const size_t voiceStart = voiceAt * rate / 1000;
    const long lag = best_lag(mix, voiceStart, spoken, 4000, 441, &peak);
    EXPECT_LE(std::labs(lag), 1) << "the voice starts where the timeline says";
    EXPECT_GT(peak, 0.8) << "the voice, under the track";
    // After the track's 0.8 s and the voice's 0.2 s: silence to the end.
    const size_t quiet = std::max<size_t>(voiceStart + 8820 + 10, rate * 8 / 10 + 10);
    ASSERT_LT(2 * quiet, mix.size());
    EXPECT_TRUE(std::all_of(mix.begin() + 2 * quiet, mix.end(), [](int16_t v) { return v == 0; }));

    // PcmOff keeps the voice out, from the flag or from a store.
    const std::string store = (dir.path() / "pelora.reg").string();
    std::ofstream(store) << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n"
                            "\"PcmOff\"=dword:00000001\n";
    for (const std::string& flag : {std::string("--sound-off"), "--store " + store}) {
        ASSERT_EQ(run("render " + file + " --audio " + mixPath + " --force " + flag, log), 0) << slurp(log);
        const std::string silent = slurp(mixPath);
        std::vector<int16_t> again;
        for (size_t i = 44; i + 1 < silent.size(); i += 2) again.push_back(static_cast<int16_t>(static_cast<uint8_t>(silent[i]) | silent[i + 1] << 8));
        EXPECT_GT(best_lag(again, 0, track, 4000, 0, &peak), -1);
        EXPECT_GT(peak, 0.999) << flag << ": the track still plays";
        ASSERT_LT(2 * (voiceStart + 4000), again.size());
        // What the voice added is gone: from its start the mix is the track alone.
        bool trackOnly = true;
        for (size_t i = voiceStart; i < voiceStart + 4000; ++i) trackOnly = trackOnly && again[2 * i] == track[i];
        EXPECT_TRUE(trackOnly) << flag;
    }
}

// A store's LoopPlay makes the show endless, so a limit is needed; with one it loops as --loop does.
TEST(Render, SettingsFromAStore) {
    test_support::TempDir dir;
    const std::string file = show_file(dir, "LOOP.DAT", "Frame 1\nEnd\n");
    const std::string store = (dir.path() / "pelora.reg").string();
    std::ofstream(store) << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n"
                            "\"LoopPlay\"=dword:00000001\n";
    const auto log = dir.path() / "log.txt";
    EXPECT_EQ(run("render " + file + " --store " + store + " -o " + (dir.path() / "a").string(), log), 1);
    EXPECT_NE(slurp(log).find("the store sets LoopPlay 1, so the show never ends: give --seconds or --frames"), std::string::npos);
    EXPECT_FALSE(present(dir.path() / "a"));
    ASSERT_EQ(run("render " + file + " --store " + store + " --frames 9 -o " + (dir.path() / "b").string(), log), 0) << slurp(log);
    EXPECT_TRUE(present(dir.path() / "b" / "00008.png"));
    EXPECT_EQ(run("render " + file + " --store " + (dir.path() / "missing.reg").string() + " -o " + (dir.path() / "c").string(), log), 1);
    EXPECT_FALSE(present(dir.path() / "c"));
    EXPECT_NE(slurp(log).find("PELORA: cannot open " + (dir.path() / "missing.reg").string()), std::string::npos);
}

// A ripped track is stereo: the mix keeps its two sides apart (here a tone on the left, silence right).
TEST(Render, SoundMixKeepsATracksSides) {
    test_support::TempDir dir;
    const std::string file = show_file(dir, "SIDES.DAT", "PlayTrack 3\nFrame 30\nFrame 1\nEnd\n");
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                                 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    std::vector<int16_t> left;
    for (int i = 0; i < 22050; ++i) {
        left.push_back(static_cast<int16_t>(4000 * std::sin(i * 0.05)));
        for (const int16_t v : {left.back(), int16_t{0}}) {
            wave.push_back(static_cast<uint8_t>(v));
            wave.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    }
    const uint32_t data = static_cast<uint32_t>(wave.size() - 44);
    for (int i = 0; i < 4; ++i) {
        wave[40 + i] = static_cast<uint8_t>(data >> (8 * i));
        wave[4 + i] = static_cast<uint8_t>((data + 36) >> (8 * i));
    }
    dir.write("track03.wav", wave);
    const auto log = dir.path() / "log.txt";
    const std::string mixPath = (dir.path() / "mix.wav").string();
    ASSERT_EQ(run("render " + file + " --audio " + mixPath, log), 0) << slurp(log);
    const std::string bytes = slurp(mixPath);
    std::vector<int16_t> mix;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) mix.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | bytes[i + 1] << 8));
    ASSERT_GT(mix.size(), 2u * 10000);
    bool same = true, silentRight = true;
    for (size_t i = 0; i < 10000; ++i) {
        same = same && mix[2 * i] == left[i];
        silentRight = silentRight && mix[2 * i + 1] == 0;
    }
    EXPECT_TRUE(same) << "the left side is the track's left";
    EXPECT_TRUE(silentRight) << "and the right its right";
}

// Processes that keep the cores they get busy until this ends, as a loaded machine would.
class BusyMachine {
public:
    explicit BusyMachine(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spins = 0;
                for (;;) spins = spins + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~BusyMachine() {
        for (const pid_t pid : children_) ::kill(pid, SIGKILL);
        for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
    }
    size_t running() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

// Every file of a render's folder by name, with its bytes.
std::map<std::string, std::string> folder_files(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files[entry.path().filename().string()] = slurp(entry.path());
    return files;
}

// A show whose waiting loops never sleep: a voice waited out and a time waited for by bodies that do
// work, and a loop whose frame sleeps though its end does not; its track has no file.
const char* const BusyProgram = R"(PlayTrack 5
PlayVoice 0
LoopStart 0
AddVariable 1 1
LoopWhileVoice
Frame 2
LoopStart 0
AddVariable 2 1
LoopUntilTime 0 3 0
Frame 1
LoopStart 0
Frame 1
AddVariable 3 1
LoopUntilTime 0 4 50
Frame 2
End
)";

// Render moves its clock by rules of the program and the virtual clock alone: the demo and the show
// whose loops never sleep, rendered once on a quiet machine and once beside processes that keep four
// cores busy, give the same frames and timeline byte for byte.
TEST(Render, SameFramesAndTimelineOnABusyMachine) {
    test_support::TempDir dir;
    const std::string busy = show_file(dir, "BUSY.DAT", BusyProgram);
    for (const std::string& file : {std::string(PELORA_DEMO), busy}) {
        const std::string name = std::filesystem::path(file).stem().string();
        const auto quiet = dir.path() / (name + "-quiet");
        const auto loaded = dir.path() / (name + "-loaded");
        ASSERT_EQ(run("render '" + file + "' -q -o '" + quiet.string() + "'", dir.path() / "log.txt"), 0) << slurp(dir.path() / "log.txt");
        {
            const BusyMachine load(4);
            ASSERT_EQ(load.running(), 4u);
            ASSERT_EQ(run("render '" + file + "' -q -o '" + loaded.string() + "'", dir.path() / "log.txt"), 0) << slurp(dir.path() / "log.txt");
        }
        const auto a = folder_files(quiet);
        const auto b = folder_files(loaded);
        EXPECT_GT(a.size(), 3u) << name << ": frames and the timeline";
        EXPECT_EQ(a.size(), b.size()) << name;
        for (const auto& [fileName, bytes] : a) {
            const auto other = b.find(fileName);
            ASSERT_NE(other, b.end()) << name << ": " << fileName;
            EXPECT_TRUE(other->second == bytes) << name << ": " << fileName << " differs";
        }
    }

    // The busy show's loops end when their time has come: the voice's end, then 3 s and 4.5 s after the
    // track; the track without a file is marked, and the voice stops made by
    // loading the file and by the end of playback are listed.
    const nlohmann::json timeline = nlohmann::json::parse(slurp(dir.path() / "BUSY-quiet" / "timeline.json"));
    std::vector<uint32_t> frames;
    std::vector<std::pair<std::string, uint32_t>> sounds;
    for (const auto& e : timeline) {
        if (e.contains("frame")) frames.push_back(e["timeMs"].get<uint32_t>());
        if (e.contains("sound")) sounds.emplace_back(e["sound"].get<std::string>(), e["timeMs"].get<uint32_t>());
        if (e.value("sound", "") == "trackPlayed") {
            EXPECT_EQ(e["track"], 5);
            EXPECT_EQ(e.value("found", true), false) << "track 5 has no file";
        }
    }
    ASSERT_GT(frames.size(), 4u);
    EXPECT_GT(frames[0], 102u) << "not before the voice's end";
    EXPECT_GE(frames[1], 3000u);
    EXPECT_LE(frames[1], 3000u + 3 * 16u);
    EXPECT_GE(frames.back(), 4500u);
    EXPECT_LE(frames.back(), 4500u + 3 * 16u);
    // A pass whose frame slept is not moved on as well: its frames stay one tick apart.
    for (size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 16u) << "frame " << i;
    ASSERT_GE(sounds.size(), 4u);
    EXPECT_EQ(sounds.front(), std::make_pair(std::string("voiceStopped"), 0u)) << "the loading stops the voice";
    EXPECT_EQ(sounds.back().first, "voiceStopped") << "and so does the end of playback";
}

}  // namespace

namespace {

// A track file that is not audio: render goes on, the mix is silence where the track would play, the
// timeline marks the track not found, and stderr says which track and why.
TEST(Render, ATrackFileThatIsNotAudioMixesAsSilence) {
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
        {"text", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'}},
        {"empty", {}},
        {"a bare RIFF header", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E'}},
        {"noise", std::vector<uint8_t>(30000, 0x7F)},
    };
    for (const auto& [what, bytes] : files) {
        test_support::TempDir dir;
        const std::string file = show_file(dir, "NOISE.DAT", "PlayTrack 3\nFrame 30\nFrame 1\nEnd\n");
        dir.write("track03.wav", bytes);
        const auto log = dir.path() / "log.txt";
        const std::string mixPath = (dir.path() / "mix.wav").string();
        const auto frames = dir.path() / "f";
        ASSERT_EQ(run("render " + file + " --audio " + mixPath + " --out " + frames.string(), log), 0) << what << slurp(log);
        const std::string mix = slurp(mixPath);
        ASSERT_GT(mix.size(), 44u + 4 * 10000) << what;
        EXPECT_EQ(mix.find_first_not_of('\0', 44), std::string::npos) << what << ": the mix is not silent";
        const std::string said = slurp(log);
        EXPECT_NE(said.find("pelora-tool: warning: cannot read track 3 ("), std::string::npos) << what << ": " << said;
        bool marked = false;
        for (const auto& e : nlohmann::json::parse(slurp(frames / "timeline.json"))) {
            if (e.contains("sound") && e["sound"] == "trackPlayed") marked = e["track"] == 3 && e.contains("found") && e["found"] == false;
        }
        EXPECT_TRUE(marked) << what << ": the timeline marks the track not found";
    }
}

}  // namespace
