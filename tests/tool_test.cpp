// pelora-tool info and dump, run as a separate program exactly as a user or another program runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/test_support.h"
#include "tools/png_file.h"

namespace {

using nlohmann::json;
using test_support::TempDir;

using test_support::slurp;
using test_support::ToolRun;

// pelora-tool run with the arguments, as a user runs it.
ToolRun tool(const TempDir& dir, const std::vector<std::string>& args) { return test_support::run_program(PELORA_TOOL, dir, args); }

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

std::vector<uint8_t> big_endian(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
    return bytes;
}

std::vector<std::string> keys(const json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Tool, DumpGivesBackWhatWasAuthored) {
    TempDir dir;
    authoring::SceneSource first = test_support::small_scene();
    first.frameMaps.push_back(std::vector<uint16_t>(80 * 64, 0x0123));
    first.sprites = {{0xF123, 40, 16, 24, {1, 2, 3, 4, 5, 6}}};
    first.program = {0x80, 0x03, 0x04, 0x80, 0x00};
    authoring::SceneSource second = test_support::small_scene();
    second.patternCode = authoring::PatternCode::NibbleRuns;
    second.frameMaps.clear();
    const std::vector<uint8_t> voice = {0, 0, 0, 4, 9, 9, 9, 9, 9, 9, 9, 9, 0, 1, 0, 0, 0, 2, 0, 0, 0x81, 0x02, 0x83, 0x04};
    const std::vector<authoring::BlockSource> blocks = {
        {0x5, {}, {}}, {0x0, authoring::write_scene_block(first), {}}, {0x8, voice, {}}, {0x0, authoring::write_scene_block(second), {}}};
    const std::string path = test_support::write_scene_file(dir, "AUTHORED.DAT", blocks);

    const ToolRun run = tool(dir, {"dump", path, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const json dump = json::parse(run.out);
    EXPECT_EQ(keys(dump), (std::vector<std::string>{"entries", "lastPosition", "scenes", "voices"}));
    EXPECT_EQ(dump["lastPosition"], 4);

    // Offsets worked out from the layout: magic, five entries, then the blocks in order.
    const uint32_t firstOffset = 4 + 4 * 5;
    const uint32_t sizes[] = {0, static_cast<uint32_t>(blocks[1].bytes.size()), static_cast<uint32_t>(voice.size()),
                              static_cast<uint32_t>(blocks[3].bytes.size())};
    ASSERT_EQ(dump["entries"].size(), 5u);
    const char* kinds[] = {"inert", "scene", "voice", "scene", "end"};
    const int kindBytes[] = {0x50, 0x00, 0x80, 0x00, 0xF0};
    uint32_t offset = firstOffset;
    for (int p = 0; p < 5; ++p) {
        const json& e = dump["entries"][p];
        EXPECT_EQ(keys(e), (std::vector<std::string>{"kind", "kindByte", "length", "offset", "position"}));
        EXPECT_EQ(e["position"], p);
        EXPECT_EQ(e["kind"], kinds[p]);
        EXPECT_EQ(e["kindByte"], kindBytes[p]);
        if (p >= 1 && p <= 3) {
            EXPECT_EQ(e["offset"], offset) << p;
            EXPECT_EQ(e["length"], sizes[p]) << p;
            offset += sizes[p];
        }
    }
    EXPECT_EQ(dump["entries"][0]["offset"], 0x50000000u + firstOffset) << "an inert entry keeps its kind bits";
    EXPECT_EQ(dump["entries"][4]["length"], 0);

    ASSERT_EQ(dump["scenes"].size(), 2u);
    const json& a = dump["scenes"][0];
    EXPECT_EQ(keys(a), (std::vector<std::string>{"colours", "frameMaps", "lastFrame", "patternCode", "patterns", "position",
                                                 "program", "programLength", "spriteCount", "sprites"}));
    EXPECT_EQ(a["patternCode"], "byte-runs");
    EXPECT_EQ(a["position"], 1);
    EXPECT_EQ(a["colours"], hex({first.colours.begin(), first.colours.end()}));
    EXPECT_EQ(a["lastFrame"], 1);
    EXPECT_EQ(a["patterns"], hex(first.patterns));
    EXPECT_EQ(a["frameMaps"], json(first.frameMaps));
    EXPECT_EQ(a["spriteCount"], 1);
    const json& sprite = a["sprites"][0];
    EXPECT_EQ(keys(sprite), (std::vector<std::string>{"cellWords", "heightCells", "homeX", "homeY", "widthCells"}));
    EXPECT_EQ(sprite["homeX"], 0x123);
    EXPECT_EQ(sprite["homeY"], 40);
    EXPECT_EQ(sprite["widthCells"], 2);
    EXPECT_EQ(sprite["heightCells"], 3);
    EXPECT_EQ(sprite["cellWords"], hex(big_endian(first.sprites[0].cellWords)));
    EXPECT_EQ(a["programLength"], 5);
    EXPECT_EQ(a["program"], hex(first.program));
    const json& b = dump["scenes"][1];
    EXPECT_EQ(b["position"], 3);
    EXPECT_EQ(b["lastFrame"], -1);
    EXPECT_EQ(b["frameMaps"], json::array());
    EXPECT_EQ(b["patterns"], hex(second.patterns));
    EXPECT_EQ(b["patternCode"], "nibble-runs");

    ASSERT_EQ(dump["voices"].size(), 1u);
    EXPECT_EQ(dump["voices"][0]["position"], 2);
    EXPECT_EQ(dump["voices"][0]["bytes"], hex(voice));
    // The earlier edition's fields: the sample count at 0, the allowance at 12, the length at 16.
    EXPECT_EQ(dump["voices"][0]["sampleCount"], 4);
    EXPECT_EQ(dump["voices"][0]["allowanceWord"], 0x0001);
    EXPECT_EQ(dump["voices"][0]["lengthWord"], 0x0002);
}

TEST(Tool, InfoOfTheSample) {
    TempDir dir;
    const ToolRun text = tool(dir, {"info", PELORA_SAMPLE});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("last position 3"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("voice"), std::string::npos);

    const ToolRun js = tool(dir, {"info", PELORA_SAMPLE, "--json"});
    ASSERT_EQ(js.status, 0) << js.err;
    const json info = json::parse(js.out);
    EXPECT_EQ(info["lastPosition"], 3);
    ASSERT_EQ(info["scenes"].size(), 2u);
    EXPECT_EQ(info["scenes"][0]["frameMaps"], 2);
    EXPECT_EQ(info["scenes"][0]["patternCells"], 16);
    EXPECT_EQ(info["scenes"][1]["programLength"], 5);
}

TEST(Tool, RefusedFileAndUsageErrors) {
    TempDir dir;
    const std::string shortFile = dir.write("SHORT.DAT", {'A', 'B'});
    for (const char* command : {"info", "dump"}) {
        const ToolRun refused = tool(dir, {command, shortFile});
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_EQ(refused.err, "PELORA: ファイルリードエラー(loadfile:2) — " + shortFile +
                                   " is only 2 bytes long: not a scene file\n") << command;
        EXPECT_EQ(refused.out, "") << command;
    }
    const ToolRun missing = tool(dir, {"info", (dir.path() / "none.DAT").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("PELORA: ファイルオープンエラー(loadfile:1["), std::string::npos);

    EXPECT_EQ(tool(dir, {}).status, 2);
    EXPECT_EQ(tool(dir, {"frobnicate"}).status, 2);
    EXPECT_EQ(tool(dir, {"info"}).status, 2) << "FILE is required";
    const ToolRun help = tool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("dump"), std::string::npos);
}

// export writes every picture of every scene; each one is compared with what the scene's own bytes say
// the compositor draws: plane B's line for maps, the sprite line with pixel 0 transparent, the scene's
// colours as palette.
TEST(Tool, ExportDrawsEveryPictureOfEveryScene) {
    TempDir dir;
    authoring::SceneSource source = test_support::small_scene();
    const int cells = 20;
    source.patterns.resize(32 * cells);
    for (size_t i = 0; i < source.patterns.size(); ++i) source.patterns[i] = static_cast<uint8_t>(i * 37 + 11);
    for (int i = 0; i < 64; ++i) {
        const uint16_t word = authoring::colour_word(i % 8, (i / 8) % 8, (i * 3) % 8);
        source.colours[2 * i] = static_cast<uint8_t>(word >> 8);
        source.colours[2 * i + 1] = static_cast<uint8_t>(word);
    }
    std::vector<uint16_t> map(5120);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>((i * 7) % cells);
    map[5] = 3000;  // past every pattern of the store: a blank cell
    source.frameMaps = {map, std::vector<uint16_t>(map.begin(), map.begin() + 100)};  // the second is short
    source.sprites = {{1, 2, 16, 24, {1, 2, 3, 4, 5, 6}}};
    // A voice block first, so the scene stands at position 1.
    const std::string good = test_support::write_scene_file(
        dir, "EXPORT.DAT", {{0x8, std::vector<uint8_t>(100, 0x80), {}}, {0x0, authoring::write_scene_block(source), {}}});

    const auto out = dir.path() / "pictures";
    const ToolRun run = tool(dir, {"export", good, "--out", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = {"scene-01-patterns.png", "scene-01-map-00.png", "scene-01-map-01.png",
                                            "scene-01-sprite-00.png"};
    std::string listed;
    for (const std::string& name : names) listed += (out / name).string() + "\n";
    EXPECT_EQ(run.out.substr(0, listed.size()), listed);

    auto nibble = [&](uint32_t cell, int x, int y) -> int {
        if (cell >= static_cast<uint32_t>(cells)) return 0;  // the store past the scene is zero-filled
        const uint8_t b = source.patterns[32 * cell + 4 * y + x / 2];
        return x % 2 ? b & 0xF : b >> 4;
    };
    auto expect_palette = [&](const tools::IndexedImage& image) {
        ASSERT_EQ(image.palette.size(), 64u * 3);
        for (int i = 0; i < 64; ++i) {
            const uint8_t b0 = source.colours[2 * i], b1 = source.colours[2 * i + 1];
            const int levels[3] = {b1 & 7, (b1 >> 4) & 7, b0 & 7};  // red, green, blue
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(image.palette[3 * i + c], i == 32 ? 0 : levels[c] * 255 / 7) << "entry " << i;
            }
        }
    };

    tools::IndexedImage image;
    ASSERT_EQ(tools::read_png((out / names[1]).string(), image), "");
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 512);
    expect_palette(image);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(image.pixels[y * 640 + x], 32 + nibble(map[(x / 8) * 64 + y / 8], x % 8, y % 8)) << x << "," << y;

    // The short map: its 100 words (then what the compositor finds after them in the map store), in plane A's
    // line, entries 0 to 15.
    ASSERT_EQ(tools::read_png((out / names[2]).string(), image), "");
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int index = (x / 8) * 64 + y / 8;
            if (index >= 100) continue;
            ASSERT_EQ(image.pixels[y * 640 + x], nibble(map[index], x % 8, y % 8)) << x << "," << y;
        }
    }

    ASSERT_EQ(tools::read_png((out / names[3]).string(), image), "");
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 24);
    EXPECT_EQ(image.transparent, 16);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int v = nibble(source.sprites[0].cellWords[(x / 8) * 3 + y / 8], x % 8, y % 8);
            ASSERT_EQ(image.pixels[y * 16 + x], 16 + v) << x << "," << y;
        }
    }

    ASSERT_EQ(tools::read_png((out / names[0]).string(), image), "");
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 16);
    for (int n = 0; n < 32; ++n)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(image.pixels[(8 * (n / 16) + y) * 128 + 8 * (n % 16) + x], n < cells ? nibble(n, x, y) : 0);
}

TEST(Tool, ExportFailures) {
    TempDir dir;
    const std::string shortFile = dir.write("SHORT.DAT", {'A', 'B'});
    const ToolRun refused = tool(dir, {"export", shortFile, "--out", (dir.path() / "o").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "PELORA: ファイルリードエラー(loadfile:2) — " + shortFile + " is only 2 bytes long: not a scene file\n");
    const std::string good = test_support::write_scene_file(dir, "GOOD.DAT", {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    const std::string blocker = dir.write("blocker", {1});
    const ToolRun unwritable = tool(dir, {"export", good, "--out", blocker});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("PELORA: cannot create " + blocker), std::string::npos) << unwritable.err;
    EXPECT_EQ(tool(dir, {"export", good}).status, 2) << "--out is required";
}

// libpng's errors come back through its jump as its own messages; a whole file reads back as written.
TEST(Png, ReadRefusesWhatIsNotAWholeIndexedPng) {
    TempDir dir;
    tools::IndexedImage written;
    written.width = 64;
    written.height = 48;
    for (int i = 0; i < written.width * written.height; ++i) written.pixels.push_back(static_cast<uint8_t>((i * 7) % 5));
    written.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    written.transparent = 0;
    const std::string whole = (dir.path() / "whole.png").string();
    ASSERT_EQ(tools::write_png(whole, written), "");
    const std::string bytes = slurp(whole);
    ASSERT_GT(bytes.size(), 100u);
    const std::vector<uint8_t> png(bytes.begin(), bytes.end());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"not a PNG at all", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
        {"cut inside the image data", std::vector<uint8_t>(png.begin(), png.end() - 40)},
        {"cut after the signature", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
    };
    for (const Case& c : cases) {
        tools::IndexedImage read;
        const std::string error = tools::read_png(dir.write("bad.png", c.bytes), read);
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_NE(error, "out of memory") << c.what << ": libpng's own message is passed on";
    }
    tools::IndexedImage read;
    ASSERT_EQ(tools::read_png(whole, read), "");
    EXPECT_EQ(read.pixels, written.pixels);
    EXPECT_EQ(read.palette, written.palette);
    EXPECT_EQ(read.transparent, 0);
}

}  // namespace
