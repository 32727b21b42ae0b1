// pelora-tool build, run as a user runs it: the manifest's pictures, colours, programs and voices come back
// through dump and export, and every refusal names the manifest's line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/bytes.h"
#include "formats/colour_word.h"
#include "authoring/directive_text.h"
#include "authoring/scene_writer.h"
#include "authoring/wave_file.h"
#include "sound/sound.h"
#include "tests/support/test_support.h"
#include "formats/png_file.h"

namespace {

using nlohmann::json;
using test_support::TempDir;

using test_support::slurp;
using test_support::ToolRun;

// pelora-tool run with the arguments, as a user runs it.
ToolRun tool(const TempDir& dir, const std::vector<std::string>& args) { return test_support::run_program(PELORA_TOOL, dir, args); }

// Binary mode keeps each newline a single byte on every platform. The temporary stream is closed
// at the end of the statement, so the tool, a separate process, finds the whole text; writing to
// an existing name replaces the old content, which the refusal loops rely on.
void write_text(const TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
}

std::vector<uint8_t> grey_palette() {
    std::vector<uint8_t> palette;
    // Multiples of 4 keep all 64 entries distinct and inside a byte: entry 63 is 252, 252, 0.
    for (int i = 0; i < 64; ++i) palette.insert(palette.end(), {static_cast<uint8_t>(4 * i), static_cast<uint8_t>(4 * i), 0});
    return palette;
}

// A picture whose pixel at (x, y) is `line` x 16 plus a value that makes some cells repeat and others not.
formats::IndexedImage picture(int width, int height, int line, int seed) {
    formats::IndexedImage image;
    image.width = width;
    image.height = height;
    image.palette = grey_palette();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cell = (x / 8 + seed) % 5 + (y / 64) * 5;
            image.pixels.push_back(static_cast<uint8_t>(16 * line + ((cell + x % 8 * (y % 8)) % 16)));
        }
    }
    return image;
}

void write_picture(const TempDir& dir, const std::string& name, const formats::IndexedImage& image) {
    ASSERT_EQ(formats::write_png((dir.path() / name).string(), image), "");
}

std::vector<uint8_t> from_hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Two digits make one byte, so "8f00" gives 143 and 0. An empty string gives no bytes, and the
    // bound leaves out a single digit at the end instead of reading past it.
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The pixel values a decoded map shows, row by row, from the dump's patterns and cell words.
std::vector<int> map_pixels(const std::vector<uint8_t>& patterns, const json& words) {
    std::vector<int> pixels(640 * 512);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The cell words run down the columns, 64 to each. Pixel (9, 10) lies in column 1, row
            // 1, and so takes word 65. The whole word serves as the pattern's index.
            const int word = words[static_cast<size_t>((x / 8) * 64 + y / 8)].get<int>();
            // A pattern takes 32 bytes, four to a row, with two pixels in each byte and the left
            // one in the high half. Pixel (9, 10) is column 1 of row 2 in its cell: byte 8 of the
            // pattern, low half.
            const uint8_t byte = patterns[static_cast<size_t>(32 * word + 4 * (y % 8) + (x % 8) / 2)];
            pixels[static_cast<size_t>(y * 640 + x)] = x % 2 == 0 ? byte >> 4 : byte & 0xF;
        }
    }
    return pixels;
}

// The program is also assembled directly in the test and compared with the dump. PlayVoice and
// SetColours are there to give it operands of different shapes, next to a loop.
const char* const Program = "Frame 5\nSetColours 0 [0x0007 0x0770]\nLoopStart 3\nFrame 1\nLoopEnd\nPlayVoice 0\nEnd\n";

// An inert entry, a scene (map 0 on line 2 and map 1 on line 0, a sprite), a voice and a second scene.
struct Authored {
    TempDir dir;
    std::vector<int16_t> voice;
    Authored() {
        write_picture(dir, "back.png", picture(640, 512, 2, 0));
        write_picture(dir, "front.png", picture(640, 512, 0, 3));
        write_picture(dir, "sheet.png", picture(64, 48, 1, 1));
        write_text(dir, "scene.asm", Program);
        for (int i = 0; i < 4000; ++i) voice.push_back(static_cast<int16_t>((i % 40 - 20) * 800));
        EXPECT_TRUE(authoring::write_wave((dir.path() / "hello.wav").string(), 16000, voice));
        write_text(dir, "show.toml",
                   "edition = 0\n"
                   "[[block]]\n"
                   "kind = \"inert\"\n"
                   "nibble = 5\n"
                   "[[block]]\n"
                   "kind = \"scene\"\n"
                   "colours = [\"#ff8000\", [1, 2, 3], \"#000000\"]\n"
                   "maps = [\"back.png\", { image = \"front.png\", line = 0 }]\n"
                   "program = \"scene.asm\"\n"
                   "[[block.sprite]]\n"
                   "image = \"sheet.png\"\n"
                   "region = [8, 16, 16, 24]\n"
                   "x = 100\n"
                   "y = 80\n"
                   "[[block]]\n"
                   "kind = \"voice\"\n"
                   "wave = \"hello.wav\"\n"
                   "[[block]]\n"
                   "kind = \"scene\"\n"
                   "patterns = \"nibble-runs\"\n"
                   "maps = [\"back.png\"]\n");
    }
    std::string manifest() const { return (dir.path() / "show.toml").string(); }
    std::string out() const { return (dir.path() / "SHOW.DAT").string(); }
};

TEST(Build, DumpGivesBackTheManifest) {
    Authored a;
    const ToolRun built = tool(a.dir, {"build", a.manifest(), "-o", a.out()});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, "");
    const ToolRun run = tool(a.dir, {"dump", a.out(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json dump = json::parse(run.out);

    const char* kinds[] = {"inert", "scene", "voice", "scene", "end"};
    ASSERT_EQ(dump["entries"].size(), 5u);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(dump["entries"][p]["kind"], kinds[p]) << p;
    EXPECT_EQ(dump["entries"][0]["kindByte"], 0x50);

    ASSERT_EQ(dump["scenes"].size(), 2u);
    const json& s = dump["scenes"][0];
    // #ff8000 rounds to the levels 7, 4, 0; missing entries are black.
    std::vector<uint8_t> colours(128, 0);
    const uint16_t words[] = {formats::scene_colour_word(7, 4, 0), formats::scene_colour_word(1, 2, 3), 0};
    for (int i = 0; i < 3; ++i) {
        colours[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(words[i] >> 8);
        colours[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(words[i]);
    }
    EXPECT_EQ(from_hex(s["colours"].get<std::string>()), colours);

    const std::vector<uint8_t> patterns = from_hex(s["patterns"].get<std::string>());
    EXPECT_EQ(patterns.size() % 32, 0u);
    std::set<std::vector<uint8_t>> distinct;
    for (size_t i = 0; i < patterns.size(); i += 32) distinct.insert(std::vector<uint8_t>(patterns.begin() + static_cast<long>(i), patterns.begin() + static_cast<long>(i) + 32));
    EXPECT_EQ(distinct.size() * 32, patterns.size()) << "identical cells are stored once";

    ASSERT_EQ(s["lastFrame"], 1);
    const int lines[] = {2, 0};
    const int seeds[] = {0, 3};
    for (int m = 0; m < 2; ++m) {
        const formats::IndexedImage input = picture(640, 512, lines[m], seeds[m]);
        const std::vector<int> shown = map_pixels(patterns, s["frameMaps"][m]);
        for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i], input.pixels[i] - 16 * lines[m]) << "map " << m << " pixel " << i;
    }

    ASSERT_EQ(s["sprites"].size(), 1u);
    const json& sprite = s["sprites"][0];
    EXPECT_EQ(sprite["homeX"], 100);
    EXPECT_EQ(sprite["homeY"], 80);
    EXPECT_EQ(sprite["widthCells"], 2);
    EXPECT_EQ(sprite["heightCells"], 3);
    const std::vector<uint8_t> cellWords = from_hex(sprite["cellWords"].get<std::string>());
    const formats::IndexedImage sheet = picture(64, 48, 1, 1);
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 3; ++row) {
            const size_t at = static_cast<size_t>(2 * (column * 3 + row));
            const int word = formats::be16(cellWords.data() + at);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const uint8_t byte = patterns[static_cast<size_t>(32 * word + 4 * y + x / 2)];
                    const int value = x % 2 == 0 ? byte >> 4 : byte & 0xF;
                    EXPECT_EQ(value + 16, sheet.pixels[static_cast<size_t>((16 + 8 * row + y) * 64 + 8 + 8 * column + x)]);
                }
            }
        }
    }
    EXPECT_EQ(from_hex(s["program"].get<std::string>()), authoring::assemble(Program, 0));

    ASSERT_EQ(dump["voices"].size(), 1u);
    const std::vector<uint8_t> voice = from_hex(dump["voices"][0]["bytes"].get<std::string>());
    ASSERT_EQ(voice.size(), 20u + a.voice.size());
    EXPECT_EQ(formats::be32(voice.data()), a.voice.size());
    EXPECT_EQ(formats::be16(voice.data() + 16), 15) << "4,000 samples are 250 ms, 15 units of 17 ms rounded up";
    for (size_t i = 0; i < a.voice.size(); ++i) {
        const int level = voice[20 + i] & 0x80 ? voice[20 + i] & 0x7F : -(voice[20 + i] & 0x7F);
        ASSERT_NEAR(level, a.voice[i] / 256, 1) << i;
    }
    EXPECT_EQ(dump["scenes"][0]["position"], 1);
    EXPECT_EQ(dump["scenes"][1]["position"], 3);
}

TEST(Build, LaterEditionScramblesItsVoices) {
    Authored a;
    // The manifest itself says edition 0, so this run also shows that the flag on the command line
    // wins over it.
    const ToolRun built = tool(a.dir, {"build", a.manifest(), "-o", a.out(), "--edition", "1"});
    ASSERT_EQ(built.status, 0) << built.err;
    const json dump = json::parse(tool(a.dir, {"dump", a.out(), "--json"}).out);
    const std::vector<uint8_t> voice = from_hex(dump["voices"][0]["bytes"].get<std::string>());
    // The later edition's head is 32 bytes and each sample takes two. The count stands at byte 20
    // and the length word at 24, as in sound::LaterVoice.
    ASSERT_EQ(voice.size(), 32u + 2 * a.voice.size());
    EXPECT_EQ(voice[20] << 24 | voice[21] << 16 | voice[22] << 8 | voice[23], static_cast<int>(a.voice.size()));
    EXPECT_EQ(voice[24] << 8 | voice[25], 15);
    // The tool runs as a process of its own, so a key set in this process with set_voice_key would
    // not reach it; it uses the built-in default.
    const sound::VoiceKey key{sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep};
    for (uint32_t i = 0; i < a.voice.size(); ++i) {
        const uint16_t stored = static_cast<uint16_t>(voice[32 + 2 * i] << 8 | voice[33 + 2 * i]);
        // The running key wraps at 65,536. With the default key it is 0xE2AB at sample 2 and
        // 0x1ED2 at sample 3, the carry being dropped. Applying the same word again undoes the
        // scramble.
        ASSERT_EQ(static_cast<int16_t>(sound::scramble_word(stored, key, i)), a.voice[i]) << i;
    }
}

// The aliasing figure of a voice imported at 44.1 kHz: a 12 kHz sine lies above the voice's 8 kHz, so the
// voice that export gives back holds nothing of it; a resampler that folds it back leaves a 4 kHz tone.
// Both the whole of what is left and the 4 kHz line stay more than 90 dB under the sine.
TEST(Build, AVoiceImportedAtAnotherRateKeepsNoAlias) {
    TempDir dir;
    constexpr double Rate = 44100, Hz = 12000, Amplitude = 30000;
    std::vector<int16_t> sine;
    const size_t count = static_cast<size_t>(Rate * 0.5);
    for (size_t i = 0; i < count; ++i) {
        const double fade = std::min({1.0, i / (0.05 * Rate), (count - i) / (0.05 * Rate)});
        sine.push_back(static_cast<int16_t>(std::lround(Amplitude * fade * std::sin(2 * std::numbers::pi * Hz * i / Rate))));
    }
    ASSERT_TRUE(authoring::write_wave((dir.path() / "sine.wav").string(), static_cast<int>(Rate), sine));
    write_text(dir, "scene.asm", "PlayVoice 0\nFrame 1\nEnd\n");
    write_picture(dir, "back.png", picture(640, 512, 2, 0));
    write_text(dir, "show.toml", "edition = 1\n[[block]]\nkind = \"scene\"\nmaps = [\"back.png\"]\nprogram = \"scene.asm\"\n"
                                 "[[block]]\nkind = \"voice\"\nwave = \"sine.wav\"\n");
    const std::string out = (dir.path() / "SINE.DAT").string();
    const ToolRun built = tool(dir, {"build", (dir.path() / "show.toml").string(), "-o", out, "--edition", "1"});
    ASSERT_EQ(built.status, 0) << built.err;
    const std::string exported = (dir.path() / "export").string();
    ASSERT_EQ(tool(dir, {"export", out, "--remix", "--out", exported}).status, 0);
    std::string wave;
    for (const auto& entry : std::filesystem::directory_iterator(exported)) {
        if (entry.path().extension() == ".wav") wave = entry.path().string();
    }
    ASSERT_FALSE(wave.empty()) << "export wrote the voice";
    const formats::Result<std::vector<int16_t>> read = authoring::read_wave(wave, 16000);
    ASSERT_TRUE(read) << read.reason();
    const std::vector<int16_t>& voice = read.value();
    ASSERT_NEAR(static_cast<double>(voice.size()), 8000, 50) << "half a second at 16 kHz";
    // Over the steady middle.
    const size_t from = voice.size() / 5, length = voice.size() * 3 / 5;
    double power = 0, s1 = 0, s2 = 0;
    const double w = 2 * std::numbers::pi * 4000 / 16000;
    for (size_t i = from; i < from + length; ++i) {
        power += static_cast<double>(voice[i]) * voice[i];
        const double s0 = voice[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double sinePower = Amplitude * Amplitude / 2;
    const double restDb = 10 * std::log10(std::max(power / static_cast<double>(length), 1e-3) / sinePower);
    const double line = 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / static_cast<double>(length);
    const double lineDb = 20 * std::log10(std::max(line, 1e-3) / Amplitude);
    std::printf("a 12 kHz sine imported at 44.1 kHz: all that is left %.1f dB, its 4 kHz alias %.1f dB\n", restDb, lineDb);
    EXPECT_LT(restDb, -90);
    EXPECT_LT(lineDb, -90);
}

TEST(Build, ExportGivesBackTheImages) {
    Authored a;
    ASSERT_EQ(tool(a.dir, {"build", a.manifest(), "-o", a.out()}).status, 0);
    const std::string outDir = (a.dir.path() / "export").string();
    const ToolRun run = tool(a.dir, {"export", a.out(), "--out", outDir});
    ASSERT_EQ(run.status, 0) << run.err;
    formats::IndexedImage map, sprite;
    ASSERT_EQ(formats::read_png(outDir + "/scene-01-map-00.png", map), "");
    EXPECT_EQ(map.pixels, picture(640, 512, 2, 0).pixels);
    ASSERT_EQ(formats::read_png(outDir + "/scene-01-sprite-00.png", sprite), "");
    const formats::IndexedImage sheet = picture(64, 48, 1, 1);
    std::vector<uint8_t> region;
    for (int y = 16; y < 40; ++y) region.insert(region.end(), sheet.pixels.begin() + y * 64 + 8, sheet.pixels.begin() + y * 64 + 24);
    EXPECT_EQ(sprite.pixels, region);
}

// A picture of 640 x 512 whose every cell differs: `maps` of them overflow the loader's read buffer.
formats::IndexedImage distinct_cells(int offset) {
    formats::IndexedImage image;
    image.width = 640;
    image.height = 512;
    image.palette = grey_palette();
    uint32_t noise = 12345;
    for (int i = 0; i < 640 * 512; ++i) {
        noise = noise * 1103515245u + 12345u;
        image.pixels.push_back(static_cast<uint8_t>(32 + (noise >> 16) % 16));
    }
    for (int cell = 0; cell < 80 * 64; ++cell) {
        const int n = cell + offset;
        for (int i = 0; i < 4; ++i) image.pixels[static_cast<size_t>((cell / 80) * 8 * 640 + (cell % 80) * 8 + i)] = static_cast<uint8_t>(32 + ((n >> (4 * i)) & 15));
    }
    return image;
}

struct Refusal {
    const char* name;
    std::string manifest;  // the block after "[[block]]\nkind = \"scene\"\n" (lines 1 and 2)
    std::string message;   // after "pelora-tool: MANIFEST:"
};

TEST(Build, RefusalsNameTheLine) {
    TempDir dir;
    write_picture(dir, "back.png", picture(640, 512, 2, 0));
    write_picture(dir, "small.png", picture(320, 512, 2, 0));
    write_picture(dir, "sheet.png", picture(64, 48, 1, 1));
    write_picture(dir, "busy0.png", distinct_cells(0));
    write_picture(dir, "busy1.png", distinct_cells(5120));
    write_text(dir, "bad.asm", "Frame 5\nFrobnicate 3\n");
    std::string twentyMaps = "maps = [";
    for (int i = 0; i < 20; ++i) twentyMaps += "\"back.png\", ";
    twentyMaps += "]\n";
    std::string manySprites;
    for (int i = 0; i < 61; ++i) manySprites += "[[block.sprite]]\nimage = \"sheet.png\"\nregion = [0, 0, 8, 8]\n";
    const std::vector<Refusal> cases = {
        {"missing image", "maps = [\"nowhere.png\"]\n", "3: nowhere.png: cannot open it: No such file or directory"},
        {"colour outside the line", "maps = [{ image = \"back.png\", line = 1 }]\n",
         "3: back.png: the pixel at (0, 0) has colour #808000 (index 32), not one of the 16 colours of the palette line 1 (entries 16 to 31) that it is "
         "built against: paint it in the line's colours (export writes them as its pictures' palette)"},
        {"sprite colour outside its line", "[[block.sprite]]\nimage = \"back.png\"\nregion = [0, 0, 8, 8]\n",
         "4: back.png: the pixel at (0, 0) has colour #808000 (index 32), not one of the 16 colours of the palette line 1 (entries 16 to 31) that it is "
         "built against: paint it in the line's colours (export writes them as its pictures' palette)"},
        {"map not 640 x 512", "colours = [[7, 7, 7]]\nmaps = [\"small.png\"]\n", "4: small.png is 320 x 512; a map is 640 x 512"},
        {"too many maps", twentyMaps, "3: a scene has at most 19 frame maps, not 20"},
        {"too many sprites", manySprites, "3: a scene has at most 60 sprites, not 61"},
        {"data part over the read buffer", "maps = [\"busy0.png\", { image = \"busy1.png\", line = 2 }]\n",
         "1: the scene's data part takes 332,920 bytes, over the loader's limit of 230,000"},
        {"assembler error", "program = \"bad.asm\"\n", "3: bad.asm: line 2: no directive is called 'Frobnicate'"},
        {"colour level", "colours = [[8, 0, 0]]\n", "3: a colour level 8 is outside 0 to 7"},
        {"colour text", "colours = [\"#12345\"]\n", "3: the colour \"#12345\" is neither #rrggbb nor [red, green, blue]"},
        {"unknown key", "mapz = []\n", "3: unknown key \"mapz\""},
        {"region outside the image", "[[block.sprite]]\nimage = \"sheet.png\"\nregion = [60, 0, 8, 8]\n",
         "5: the region lies outside sheet.png (64 x 48)"},
        {"sprite of part cells", "[[block.sprite]]\nimage = \"sheet.png\"\nregion = [0, 0, 12, 8]\n",
         "5: a sprite is whole cells: its width and height must be multiples of 8, not 12 x 8"},
        {"syntax", "maps = [\"back.png\"\n", "3: Error while parsing array: encountered end-of-file"},
    };
    for (const Refusal& refusal : cases) {
        const std::string manifest = (dir.path() / "bad.toml").string();
        write_text(dir, "bad.toml", "[[block]]\nkind = \"scene\"\n" + refusal.manifest);
        const std::string out = (dir.path() / "BAD.DAT").string();
        std::filesystem::remove(out);
        const ToolRun run = tool(dir, {"build", manifest, "-o", out});
        EXPECT_EQ(run.status, 1) << refusal.name;
        EXPECT_EQ(run.err, "PELORA: " + manifest + ":" + refusal.message + "\n") << refusal.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << refusal.name;
    }
}

TEST(Build, RefusedBlockKindsAndVoices) {
    TempDir dir;
    std::vector<int16_t> tooLong(249979, 100);
    ASSERT_TRUE(authoring::write_wave((dir.path() / "long.wav").string(), 16000, tooLong));
    const std::string manifest = (dir.path() / "bad.toml").string();
    struct Case {
        std::string text;
        std::vector<std::string> extra;
        std::string message;
    };
    std::string fiftyOne;
    for (int i = 0; i < 51; ++i) fiftyOne += "[[block]]\nkind = \"inert\"\nnibble = 1\n";
    const std::vector<Case> cases = {
        {"[[block]]\nkind = \"sound\"\n", {}, "2: \"kind\" is \"scene\", \"voice\" or \"inert\", not \"sound\""},
        {"[[block]]\nkind = \"voice\"\nwave = \"missing.wav\"\n", {}, "3: cannot open " + (dir.path() / "missing.wav").string() + ": No such file or directory"},
        {"[[block]]\nkind = \"voice\"\nwave = \"long.wav\"\n", {"--edition", "1"},
         "3: long.wav has 249,979 samples at 16,000 Hz; the player plays at most 249,978 in this edition"},
        {"[[block]]\nkind = \"inert\"\nnibble = 8\n", {}, "3: nibble 8 is a voice entry, not an inert one"},
        {fiftyOne, {}, "151: a scene file holds at most 50 blocks"},
        {"edition = 0\n", {}, "1: the manifest has no [[block]]"},
        {"[[block]]\nkind = \"scene\"\n[[block]]\nkind = \"inert\"\nnibble = 3\n", {},
         "3: an inert entry after a scene or voice block would end that block 256 MB or more into the file; inert "
         "entries stand before them"},
    };
    for (const Case& c : cases) {
        write_text(dir, "bad.toml", c.text);
        std::vector<std::string> args = {"build", manifest, "-o", (dir.path() / "BAD.DAT").string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = tool(dir, args);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, "PELORA: " + manifest + ":" + c.message + "\n");
    }
}

// Files a manifest names that no build can read: each refused with its reason, at once (the run is given
// ten seconds, where a FIFO used to hold it for ever and /dev/zero to feed it gigabytes), writing nothing.
TEST(Build, HostileNamedFilesAreRefusedWithTheirReason) {
    TempDir dir, runs;
    const std::filesystem::path in = dir.path() / "in", out = dir.path() / "out";
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    std::vector<int16_t> samples(400, 1000);
    ASSERT_TRUE(authoring::write_wave((in / "good.wav").string(), 16000, samples));
    const std::string good = slurp(in / "good.wav");
    write_text(dir, "in/short.wav", good.substr(0, 30));
    for (const char* name : {"pipe.png", "pipe.asm", "pipe.wav"}) ASSERT_EQ(::mkfifo((in / name).c_str(), 0600), 0);
    for (const char* name : {"zero.png", "zero.asm", "zero.wav", "zero.bin"}) {
        std::filesystem::create_symlink("/dev/zero", in / name);
    }
    std::filesystem::create_directories(in / "folder.wav");
    std::filesystem::create_directories(in / "folder.png");
    {
        std::ofstream huge(in / "huge.wav", std::ios::binary);
        huge.seekp(64 << 20);  // one byte over the bound, sparse
        huge.put('\0');
    }
    const std::string at = in.string() + "/";
    const std::string notRegular = " is not a regular file (a device or a pipe), so it is not read";
    struct Case {
        const char* name;
        std::string block;    // after "[[block]]\n"
        std::string message;  // after "PELORA: MANIFEST:"
    } cases[] = {
        {"FIFO as a picture", "kind = \"scene\"\nmaps = [\"pipe.png\"]\n", "3: pipe.png" + notRegular},
        {"FIFO as a program", "kind = \"scene\"\nprogram = \"pipe.asm\"\n", "3: pipe.asm" + notRegular},
        {"FIFO as a wave", "kind = \"voice\"\nwave = \"pipe.wav\"\n", "3: " + at + "pipe.wav" + notRegular},
        {"/dev/zero as a picture", "kind = \"scene\"\nmaps = [\"zero.png\"]\n", "3: zero.png" + notRegular},
        {"/dev/zero as a program", "kind = \"scene\"\nprogram = \"zero.asm\"\n", "3: zero.asm" + notRegular},
        {"/dev/zero as a wave", "kind = \"voice\"\nwave = \"zero.wav\"\n", "3: " + at + "zero.wav" + notRegular},
        {"/dev/zero as samples", "kind = \"voice\"\nsamples = \"zero.bin\"\n", "3: zero.bin" + notRegular},
        {"folder as a wave", "kind = \"voice\"\nwave = \"folder.wav\"\n", "3: " + at + "folder.wav is a folder, not a file"},
        {"folder as a picture", "kind = \"scene\"\nmaps = [\"folder.png\"]\n", "3: folder.png is a folder, not a file"},
        {"huge wave", "kind = \"voice\"\nwave = \"huge.wav\"\n",
         "3: " + at + "huge.wav is larger than 67,108,864 bytes (67,108,865), so it is not read"},
        {"missing wave", "kind = \"voice\"\nwave = \"missing.wav\"\n", "3: cannot open " + at + "missing.wav: No such file or directory"},
        {"short WAVE", "kind = \"voice\"\nwave = \"short.wav\"\n", "3: " + at + "short.wav: the chunk \"fmt \" runs past the end of the file"},
    };
    auto names = [](const std::filesystem::path& folder) {
        std::set<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(folder)) found.insert(e.path().filename().string());
        return found;
    };
    const std::string manifest = (in / "bad.toml").string();
    for (const Case& c : cases) {
        write_text(dir, "in/bad.toml", "[[block]]\n" + c.block);
        const std::set<std::string> before = names(in);
        const ToolRun run = test_support::run_program("timeout", runs, {"10", PELORA_TOOL, "build", manifest, "-o", (out / "BAD.DAT").string()});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, "PELORA: " + manifest + ":" + c.message + "\n") << c.name;
        EXPECT_TRUE(names(out).empty()) << c.name;
        EXPECT_EQ(names(in), before) << c.name;
    }
}

// A map of distinct cells that compress well: each cell's first four pixels spell its number from
// `first`, the rest of it is plain. Three of them in a scene name 15,360 cells.
formats::IndexedImage numbered_cells(int first) {
    formats::IndexedImage image;
    image.width = 640;
    image.height = 512;
    image.palette = grey_palette();
    image.pixels.assign(640 * 512, 32);
    for (int cell = 0; cell < 80 * 64; ++cell) {
        const int n = cell + first;
        for (int i = 0; i < 4; ++i) image.pixels[static_cast<size_t>((cell / 80) * 8 * 640 + (cell % 80) * 8 + i)] = static_cast<uint8_t>(32 + ((n >> (4 * i)) & 15));
    }
    return image;
}

// The stores a whole file fills: each refused at the block or key that passes the loader's limit.
TEST(Build, StoresOfTheWholeFile) {
    TempDir dir;
    write_picture(dir, "back.png", picture(640, 512, 2, 0));
    write_picture(dir, "sheet.png", picture(64, 48, 1, 1));
    for (int i = 0; i < 3; ++i) write_picture(dir, "cells" + std::to_string(i) + ".png", numbered_cells(5120 * i));
    std::string frames;
    for (int i = 0; i < 7000; ++i) frames += "Frame 1\n";
    write_text(dir, "long.asm", frames + "End\n");
    ASSERT_TRUE(authoring::write_wave((dir.path() / "long.wav").string(), 16000, std::vector<int16_t>(480000, 0)));

    auto repeat = [](int times, const std::string& text) {
        std::string all;
        for (int i = 0; i < times; ++i) all += text;
        return all;
    };
    const std::string seventeenMaps = "[[block]]\nkind = \"scene\"\nmaps = [" + repeat(17, "{image = \"back.png\", line = 2}, ") + "]\n";
    const std::string sprites = "[[block]]\nkind = \"scene\"\n" + repeat(60, "[[block.sprite]]\nimage = \"sheet.png\"\n");
    const std::string busy = "[[block]]\nkind = \"scene\"\nmaps = [\"cells0.png\", {image = \"cells1.png\", line = 2}, "
                             "{image = \"cells2.png\", line = 2}]\n";
    const std::string voice = "[[block]]\nkind = \"voice\"\nwave = \"long.wav\"\n";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"frame maps", repeat(6, seventeenMaps),
         "16: the file's frame maps take 1,044,480 bytes, over the loader's limit of 1,000,000"},
        {"sprite records", repeat(3, sprites),
         "345: the file's sprite records take 18,020 bytes, over the loader's limit of 18,000"},
        {"cell patterns", repeat(3, busy), "7: the file's cell patterns take 1,474,560 bytes, over the loader's limit of 1,200,000"},
        {"directive programs", "[[block]]\nkind = \"scene\"\nprogram = \"long.asm\"\n",
         "3: the file's directive programs take 21,002 bytes, over the loader's limit of 21,000"},
        {"voice blocks", repeat(6, voice), "18: the file's voice blocks take 2,880,120 bytes, over the loader's limit of 2,600,000"},
    };
    const std::string manifest = (dir.path() / "big.toml").string();
    for (const Case& c : cases) {
        write_text(dir, "big.toml", c.text);
        const ToolRun run = tool(dir, {"build", manifest, "-o", (dir.path() / "BIG.DAT").string()});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, "PELORA: " + manifest + ":" + c.message + "\n") << c.name;
    }

    // At the limits themselves the file builds, and the loader takes it.
    write_text(dir, "big.toml", repeat(5, seventeenMaps) + repeat(2, sprites) + repeat(5, voice));
    const std::string out = (dir.path() / "BIG.DAT").string();
    const ToolRun built = tool(dir, {"build", manifest, "-o", out});
    ASSERT_EQ(built.status, 0) << built.err;
    const ToolRun info = tool(dir, {"info", out});
    EXPECT_EQ(info.status, 0) << info.err;
}

// export writes a manifest that builds back the same bytes, for both editions of the demo and the sample
// (whose cells repeat and whose voice stores both codes of silence).
TEST(Build, ExportBuildsBackTheSameFile) {
    struct Case {
        const char* file;
        std::vector<std::string> flags;
    };
    // The later edition's demo needs --remix, because export takes a file for the earlier edition
    // unless told otherwise.
    for (const Case& c : {Case{"DEMO.DAT", {}}, Case{"DEMO_R.DAT", {"--remix"}}, Case{"SAMPLE.DAT", {}}}) {
        TempDir dir;
        const std::string original = std::string(PELORA_DEMO_DIR) + "/" + c.file;
        const std::string out = (dir.path() / "export").string();
        std::vector<std::string> args = {"export", original, "-o", out};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun exported = tool(dir, args);
        ASSERT_EQ(exported.status, 0) << c.file << exported.err;
        EXPECT_EQ(exported.err, "") << c.file << ": no warning, as the manifest builds back the same bytes";
        EXPECT_NE(exported.out.find("(which builds back the same bytes)"), std::string::npos) << exported.out;
        EXPECT_NE(exported.out.find(out + "/manifest.toml\n"), std::string::npos);
        const std::string rebuilt = (dir.path() / "REBUILT.DAT").string();
        // No edition flag is given here, not even for the later demo, so the exported manifest has
        // to carry the edition itself.
        const ToolRun built = tool(dir, {"build", out + "/manifest.toml", "-o", rebuilt});
        ASSERT_EQ(built.status, 0) << c.file << built.err;
        // EXPECT_TRUE on the comparison rather than EXPECT_EQ, so that a failure does not print
        // two whole binary files.
        EXPECT_TRUE(slurp(rebuilt) == slurp(original)) << c.file << ": the same bytes";
    }
}

// A translator's edit: one cell of the title's map repainted in the exported picture builds, and the render
// of the built file differs from the original's in that cell's place only.
TEST(Build, AnEditedPictureBuildsAndRendersWithThatCellChanged) {
    TempDir dir;
    const std::string original = std::string(PELORA_DEMO_DIR) + "/DEMO.DAT";
    const std::string out = (dir.path() / "export").string();
    ASSERT_EQ(tool(dir, {"export", original, "-o", out, "-q"}).status, 0);
    const std::string map = out + "/scene-00-map-00.png";
    formats::IndexedImage image;
    ASSERT_EQ(formats::read_png(map, image), "");
    constexpr int CellX = 5 * 8, CellY = 3 * 8;
    for (int y = CellY; y < CellY + 8; ++y) {
        for (int x = CellX; x < CellX + 8; ++x) {
            uint8_t& pixel = image.pixels[static_cast<size_t>(y) * 640 + x];
            pixel = static_cast<uint8_t>(32 + (pixel - 32 + 1 + (x + y) % 3) % 16);  // still in plane B's line
        }
    }
    ASSERT_EQ(formats::write_png(map, image), "");
    const std::string edited = (dir.path() / "EDITED.DAT").string();
    const ToolRun built = tool(dir, {"build", out + "/manifest.toml", "-o", edited});
    ASSERT_EQ(built.status, 0) << built.err;

    for (const auto& [file, folder] : {std::pair{original, "a"}, std::pair{edited, "b"}}) {
        ASSERT_EQ(tool(dir, {"render", file, "--frames", "30", "-o", (dir.path() / folder).string(), "-q"}).status, 0);
    }
    int changedFrames = 0;
    for (int f = 0; f < 30; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", f);
        formats::IndexedImage a, b;
        ASSERT_EQ(formats::read_png((dir.path() / "a" / name).string(), a), "");
        ASSERT_EQ(formats::read_png((dir.path() / "b" / name).string(), b), "");
        EXPECT_EQ(a.palette, b.palette) << f;
        int inside = 0, outside = 0;
        for (int y = 0; y < 224; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (a.pixels[y * 320 + x] == b.pixels[y * 320 + x]) continue;
                (x >= CellX && x < CellX + 8 && y >= CellY && y < CellY + 8 ? inside : outside) += 1;
            }
        }
        EXPECT_EQ(outside, 0) << "frame " << f << ": nothing changed outside the repainted cell";
        changedFrames += inside > 0;
    }
    EXPECT_EQ(changedFrames, 30) << "the title's plane B shows the cell in every frame";
}

// The edition is told, not guessed: each command that reads voices warns when the file's voice blocks fit
// the other edition, naming the flag that fixes it; voicekey refuses the earlier edition; info and dump
// show what a rebuild needs (pattern codes, voice lengths and allowances).
TEST(Build, TheEditionIsTold) {
    TempDir dir;
    const std::string earlier = std::string(PELORA_DEMO_DIR) + "/DEMO.DAT";
    const std::string later = std::string(PELORA_DEMO_DIR) + "/DEMO_R.DAT";
    const std::string tryRemix = "pelora-tool: warning: looks like the later edition's data: try --remix\n";
    const std::string tryWithout = "pelora-tool: warning: looks like the earlier edition's data: try without --remix\n";
    struct Case {
        std::vector<std::string> args;
        std::string warning;
    };
    const auto out = [&](const char* name) { return (dir.path() / name).string(); };
    // Both files are tried with the matching and the wrong flag. A wrong flag brings a warning and
    // no refusal: the loop expects status 0 from every run.
    const std::vector<Case> cases = {
        {{"dump", later}, tryRemix},
        {{"dump", later, "--remix"}, ""},
        {{"dump", earlier, "--remix"}, tryWithout},
        {{"export", later, "-o", out("e1"), "-q"}, tryRemix},
        {{"export", later, "-o", out("e2"), "-q", "--remix"}, ""},
        {{"render", later, "--frames", "2", "-o", out("r1"), "-q"}, tryRemix},
        {{"render", later, "--frames", "2", "-o", out("r2"), "-q", "--remix"}, ""},
        {{"render", earlier, "--frames", "2", "-o", out("r3"), "-q"}, ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = tool(dir, c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        EXPECT_EQ(run.status, 0) << shown << run.err;
        // Compares only the start of the error output, so other text may follow the warning. For
        // an empty warning this holds whatever was printed, which is why the check below looks for
        // the word itself.
        EXPECT_EQ(run.err.substr(0, c.warning.size()), c.warning) << shown;
        if (c.warning.empty()) {
            EXPECT_EQ(run.err.find("warning"), std::string::npos) << shown << run.err;
        }
    }
    const ToolRun key = tool(dir, {"voicekey", later});
    EXPECT_EQ(key.status, 0) << key.err;
    // The literal repeats sound::DefaultVoiceKeyStart and sound::DefaultVoiceKeyStep as text and
    // has to follow them if the demo is built with other constants.
    EXPECT_EQ(key.out, "start 0x6A5D step 0x3C27\n") << "the build's own constants";
    const ToolRun refused = tool(dir, {"voicekey", earlier});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("voices are the earlier edition's (8-bit samples, not scrambled): there is no key"), std::string::npos);

    // info is given no --remix and still reports edition 1 for the voice: it names the edition
    // from the data instead of taking it from a flag.
    const ToolRun info = tool(dir, {"info", later, "--json"});
    ASSERT_EQ(info.status, 0);
    const json table = json::parse(info.out);
    EXPECT_EQ(table["scenes"][0]["patternCode"], "byte-runs");
    EXPECT_EQ(table["scenes"][1]["patternCode"], "nibble-runs");
    ASSERT_EQ(table["voices"].size(), 1u);
    EXPECT_EQ(table["voices"][0]["edition"], 1);
    EXPECT_EQ(table["voices"][0]["allowanceWord"], 1) << "demo.toml's allowance";
    EXPECT_GT(table["voices"][0]["lengthWord"].get<int>(), 0);
    const ToolRun text = tool(dir, {"info", earlier});
    EXPECT_NE(text.out.find("voices of the earlier edition (8-bit samples):"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("nibble-runs"), std::string::npos);
    // dump reads the head by the edition it is told. With --remix the length word comes from byte
    // 24 and the allowance word from byte 28, not from 16 and 12, so the values can agree with
    // those of info.
    const ToolRun dumped = tool(dir, {"dump", later, "--remix"});
    const json d = json::parse(dumped.out);
    EXPECT_EQ(d["voices"][0]["allowanceWord"], 1);
    EXPECT_EQ(d["voices"][0]["lengthWord"], table["voices"][0]["lengthWord"]);
}

// A scene whose block's colours are all black (its program fades them in) is exported in the colours it
// is shown in, and the manifest says so.
TEST(Build, ExportShowsAProgramsColours) {
    TempDir dir;
    const std::string out = (dir.path() / "e").string();
    const ToolRun run = tool(dir, {"export", std::string(PELORA_DEMO_DIR) + "/DEMO.DAT", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("scene 0: colours set by its program, pictures in those of frame "), std::string::npos) << run.out;
    EXPECT_NE(slurp(out + "/manifest.toml").find("show it in the colours of frame"), std::string::npos);
    formats::IndexedImage title;
    ASSERT_EQ(formats::read_png(out + "/scene-00-map-00.png", title), "");
    int lit = 0;
    for (int i = 32; i < 48; ++i) lit += title.palette[3 * i] + title.palette[3 * i + 1] + title.palette[3 * i + 2] > 0;
    EXPECT_GT(lit, 8) << "plane B's line in colour, not black";
}

}  // namespace

namespace {

// A PNG of any colour type and depth, written by libpng from SAMPLES (one per channel per pixel, each
// already at DEPTH bits), as an image editor would save the picture.
void write_png_as(const std::string& path, int width, int height, int colourType, int depth,
                  const std::vector<uint16_t>& samples, const std::vector<png_color>& palette = {},
                  const std::vector<uint8_t>& alpha = {}) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!alpha.empty()) png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    png_write_info(png, info);
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGBA ? 4
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const size_t perRow = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<uint8_t> row((perRow * static_cast<size_t>(depth) + 7) / 8);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (size_t i = 0; i < perRow; ++i) {
            const uint16_t v = samples[static_cast<size_t>(y) * perRow + i];
            if (depth == 16) {
                row[2 * i] = static_cast<uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(v);
            } else if (depth == 8) {
                row[i] = static_cast<uint8_t>(v);
            } else {
                const size_t bit = i * static_cast<size_t>(depth);
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace

// A map saved by an image editor as 4-bit indexed (its palette in its own order), 16-bit greyscale, RGB or
// RGBA builds the same scene file as the 8-bit indexed picture that export writes; a pixel of a colour
// that is not in the line, or partly transparent, is refused with its place.
TEST(Build, PicturesAsEditorsSaveThem) {
    TempDir dir;
    // Line 2 (map 0) in eight greys, so that a greyscale picture can hold them too.
    std::string colours = "colours = [";
    for (int i = 0; i < 48; ++i) {
        const int level = i >= 32 ? (i - 32) % 8 : 0;
        colours += "[" + std::to_string(level) + ", " + std::to_string(level) + ", " + std::to_string(level) + "], ";
    }
    colours += "]\n";
    // Values 0 to 7 of the line, each the grey of its level.
    formats::IndexedImage reference = picture(640, 512, 2, 3);
    for (uint8_t& p : reference.pixels) p = static_cast<uint8_t>(32 + (p - 32) % 8);
    reference.palette.assign(3 * 64, 0);
    auto grey = [](int value) { return static_cast<uint8_t>(value * 255 / 7); };
    for (int v = 0; v < 8; ++v) {
        for (int c = 0; c < 3; ++c) reference.palette[3 * (32 + v) + c] = grey(v);
    }
    write_picture(dir, "indexed.png", reference);
    const int w = 640, h = 512;
    std::vector<uint16_t> four, greys, rgb, rgba;
    for (uint8_t p : reference.pixels) {
        const int v = p - 32;
        four.push_back(static_cast<uint16_t>(7 - v));  // the editor's palette runs the other way
        greys.push_back(static_cast<uint16_t>(grey(v) * 257));
        rgb.insert(rgb.end(), {grey(v), grey(v), grey(v)});
        rgba.insert(rgba.end(), {grey(v), grey(v), grey(v), 255});
    }
    std::vector<png_color> reversed;
    for (int v = 7; v >= 0; --v) reversed.push_back({grey(v), grey(v), grey(v)});
    write_png_as((dir.path() / "four.png").string(), w, h, PNG_COLOR_TYPE_PALETTE, 4, four, reversed);
    write_png_as((dir.path() / "grey16.png").string(), w, h, PNG_COLOR_TYPE_GRAY, 16, greys);
    write_png_as((dir.path() / "rgb.png").string(), w, h, PNG_COLOR_TYPE_RGB, 8, rgb);
    write_png_as((dir.path() / "rgba.png").string(), w, h, PNG_COLOR_TYPE_RGBA, 8, rgba);

    auto build = [&](const std::string& image, const std::string& out) {
        write_text(dir, image + ".toml", "[[block]]\nkind = \"scene\"\n" + colours + "maps = [\"" + image + "\"]\n");
        return tool(dir, {"build", (dir.path() / (image + ".toml")).string(), "-o", (dir.path() / out).string()});
    };
    ASSERT_EQ(build("indexed.png", "REFERENCE.DAT").status, 0);
    const std::string expected = slurp(dir.path() / "REFERENCE.DAT");
    for (const char* image : {"four.png", "grey16.png", "rgb.png", "rgba.png"}) {
        const ToolRun run = build(image, std::string(image) + ".DAT");
        ASSERT_EQ(run.status, 0) << image << ": " << run.err;
        EXPECT_EQ(slurp(dir.path() / (std::string(image) + ".DAT")), expected) << image;
    }

    // One pixel repainted in a colour the line does not hold, or half transparent.
    rgb[3 * (7 * w + 5)] = 200;
    write_png_as((dir.path() / "stray.png").string(), w, h, PNG_COLOR_TYPE_RGB, 8, rgb);
    rgba[4 * (2 * w + 1) + 3] = 128;
    write_png_as((dir.path() / "ghost.png").string(), w, h, PNG_COLOR_TYPE_RGBA, 8, rgba);
    const ToolRun stray = build("stray.png", "STRAY.DAT");
    EXPECT_EQ(stray.status, 1);
    EXPECT_NE(stray.err.find("stray.png: the pixel at (5, 7) has colour #c8"), std::string::npos) << stray.err;
    EXPECT_NE(stray.err.find("not one of the 16 colours of the palette line 2 (entries 32 to 47)"), std::string::npos) << stray.err;
    const ToolRun ghost = build("ghost.png", "GHOST.DAT");
    EXPECT_EQ(ghost.status, 1);
    EXPECT_NE(ghost.err.find("ghost.png: the pixel at (1, 2) is partly transparent (alpha 128)"), std::string::npos) << ghost.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "STRAY.DAT"));
}
