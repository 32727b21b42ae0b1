// End to end: a scene file authored here (patterns, maps, a sprite, a voice, and a program written with
// pelora-tool asm) is rendered by pelora-tool render; chosen frames are compared pixel by pixel with
// pictures worked out here from the scene's own definition, and the timeline with the times the frame
// step implies. disasm of the file reads back to the program's bytes through asm.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "authoring/scene_writer.h"
#include "authoring/voice_writer.h"
#include "tests/support/test_support.h"
#include "tools/png_file.h"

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
        const uint16_t word = authoring::colour_word(i % 8, (i / 8) % 8, (i * 3) % 8);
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
        tools::IndexedImage image;
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", f);
        ASSERT_EQ(tools::read_png((out / name).string(), image), "");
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
    EXPECT_EQ(g->SavedImages[1].RasterBits[60 * 320 + 45], 21);
    DGifCloseFile(g, &error);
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
    // A waiting loop that does work never sleeps; the render still comes to its time and ends.
    const std::string spin = test_support::write_scene_file(
        dir, "SPIN.DAT",
        {{0x0, authoring::write_scene_block(scene({0x80, 0x1A, 0x02, 0x80, 0x14, 0x00, 0x80, 0x1E, 0x01, 0x00, 0x01, 0x80,
                                                   0x1B, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80, 0x03, 0x01, 0x80, 0x00})),
          {}}});
    ASSERT_EQ(run("render " + spin + " --out " + (dir.path() / "e").string(), dir.path() / "e.log"), 0);
    const nlohmann::json e = nlohmann::json::parse(slurp(dir.path() / "e" / "timeline.json"));
    uint32_t firstFrame = 0;
    for (const auto& entry : e) {
        if (entry.contains("frame")) {
            firstFrame = entry["timeMs"].get<uint32_t>();
            break;
        }
    }
    EXPECT_GE(firstFrame, 2000u);
    EXPECT_LT(firstFrame, 2200u);
    // --loop without a limit is a usage error; a name the player's own check refuses still renders.
    EXPECT_EQ(run("render " + file + " --loop", dir.path() / "c.log"), 2);
    for (const char* name : {"LOOP.Dat", "loop.scene", "loop"}) {
        const std::string other = test_support::write_scene_file(dir, name, {{0x0, authoring::write_scene_block(s), {}}});
        const auto out = dir.path() / (std::string(name) + "-out");
        EXPECT_EQ(run("render " + other + " -o " + out.string(), dir.path() / "d.log"), 0) << name << slurp(dir.path() / "d.log");
        EXPECT_TRUE(std::filesystem::exists(out / "00000.png")) << name;
        const nlohmann::json d = nlohmann::json::parse(slurp(out / "timeline.json"));
        EXPECT_EQ(d[0]["file"], name) << "the timeline names the file as given";
    }
}

}  // namespace
