// pelora-tool info and dump, run as a separate program exactly as a user or another program runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/colour_word.h"
#include "authoring/voice_writer.h"

#include "tests/support/test_support.h"
#include "formats/png_file.h"

namespace {

using nlohmann::json;
using test_support::TempDir;

using test_support::slurp;
using test_support::ToolRun;

// pelora-tool run with the arguments, as a user runs it.
ToolRun tool(const TempDir& dir, const std::vector<std::string>& args) { return test_support::run_program(PELORA_TOOL, dir, args); }

// Two lowercase digits for each byte and nothing between them, the form the dump uses for byte
// strings: {0x0A, 0xF3} becomes "0af3".
std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

// High byte first, as the dump spells sprite cell words: 0x0123 becomes 01 23.
std::vector<uint8_t> big_endian(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
    return bytes;
}

// Sorted, so that a comparison with a sorted list of names fails on a missing field and on an
// extra one, whatever order the object has.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    std::sort(names.begin(), names.end());
    return names;
}

// Two scenes that differ in pattern code, maps, sprites and program go through the scene writer
// and come back through the dump. Expected values are taken from the authored data, so a
// disagreement between writer and reader shows up here.
TEST(Tool, DumpGivesBackWhatWasAuthored) {
    TempDir dir;
    authoring::SceneSource first = test_support::small_scene();
    first.frameMaps.push_back(std::vector<uint16_t>(80 * 64, 0x0123));
    // The home X carries extra high bits on purpose. The size is in pixels, 16 by 24, which makes
    // 2 by 3 cells and so needs six cell words.
    first.sprites = {{0xF123, 40, 16, 24, {1, 2, 3, 4, 5, 6}}};
    // Frame 4 (80 03 04) followed by End (80 00), five bytes in all.
    first.program = {0x80, 0x03, 0x04, 0x80, 0x00};
    authoring::SceneSource second = test_support::small_scene();
    second.patternCode = authoring::PatternCode::NibbleRuns;
    second.frameMaps.clear();
    // The words at 12 and 16 are big-endian 1 and 2, each followed by two zero bytes; the last
    // four bytes are the samples, matching the count of 4 at the start. The nines are filler that
    // must come back unchanged in the voice's bytes.
    const std::vector<uint8_t> voice = {0, 0, 0, 4, 9, 9, 9, 9, 9, 9, 9, 9, 0, 1, 0, 0, 0, 2, 0, 0, 0x81, 0x02, 0x83, 0x04};
    // Four blocks are given, and the file gets a fifth entry that marks the end. The inert block
    // has no bytes, so it takes a position in the table but no room in the file.
    const std::vector<authoring::BlockSource> blocks = {
        {0x5, {}, {}}, {0x0, authoring::write_scene_block(first), {}}, {0x8, voice, {}}, {0x0, authoring::write_scene_block(second), {}}};
    const std::string path = test_support::write_scene_file(dir, "AUTHORED.DAT", blocks);

    const ToolRun run = tool(dir, {"dump", path, "--json"});
    // This has to hold before the output is parsed, since json::parse throws on text that is not
    // JSON.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const json dump = json::parse(run.out);
    EXPECT_EQ(keys(dump), (std::vector<std::string>{"entries", "lastPosition", "scenes", "voices"}));
    // The end entry counts as a position, so four blocks give 4 and not 3.
    EXPECT_EQ(dump["lastPosition"], 4);

    // Offsets worked out from the layout: magic, five entries, then the blocks in order.
    const uint32_t firstOffset = 4 + 4 * 5;
    // Sizes by position. The inert entry's 0 means that the first scene starts right at
    // firstOffset, which is 24.
    const uint32_t sizes[] = {0, static_cast<uint32_t>(blocks[1].bytes.size()), static_cast<uint32_t>(voice.size()),
                              static_cast<uint32_t>(blocks[3].bytes.size())};
    ASSERT_EQ(dump["entries"].size(), 5u);
    const char* kinds[] = {"inert", "scene", "voice", "scene", "end"};
    // The block's kind stands in the high four bits of the byte: kind 5 gives 0x50 and kind 8
    // gives 0x80.
    const int kindBytes[] = {0x50, 0x00, 0x80, 0x00, 0xF0};
    uint32_t offset = firstOffset;
    for (int p = 0; p < 5; ++p) {
        const json& e = dump["entries"][p];
        EXPECT_EQ(keys(e), (std::vector<std::string>{"kind", "kindByte", "length", "offset", "position"}));
        EXPECT_EQ(e["position"], p);
        EXPECT_EQ(e["kind"], kinds[p]);
        EXPECT_EQ(e["kindByte"], kindBytes[p]);
        // Only the three entries with data follow the running offset; the inert and end entries
        // are checked after the loop.
        if (p >= 1 && p <= 3) {
            EXPECT_EQ(e["offset"], offset) << p;
            EXPECT_EQ(e["length"], sizes[p]) << p;
            offset += sizes[p];
        }
    }
    // The kind 5 sits in the top four bits of the 32-bit entry, so the expected value is
    // 0x50000018.
    EXPECT_EQ(dump["entries"][0]["offset"], 0x50000000u + firstOffset) << "an inert entry keeps its kind bits";
    EXPECT_EQ(dump["entries"][4]["length"], 0);

    ASSERT_EQ(dump["scenes"].size(), 2u);
    const json& a = dump["scenes"][0];
    EXPECT_EQ(keys(a), (std::vector<std::string>{"colours", "frameMaps", "lastFrame", "patternCode", "patterns", "position",
                                                 "program", "programLength", "spriteCount", "sprites"}));
    EXPECT_EQ(a["patternCode"], "byte-runs");
    EXPECT_EQ(a["position"], 1);
    EXPECT_EQ(a["colours"], hex({first.colours.begin(), first.colours.end()}));
    // The index of the last frame map, not their number: two maps give 1, and the second scene,
    // which has none, gives -1.
    EXPECT_EQ(a["lastFrame"], 1);
    EXPECT_EQ(a["patterns"], hex(first.patterns));
    // Frame maps are arrays of numbers, unlike patterns, colours and programs, which are hex
    // strings.
    EXPECT_EQ(a["frameMaps"], json(first.frameMaps));
    EXPECT_EQ(a["spriteCount"], 1);
    const json& sprite = a["sprites"][0];
    EXPECT_EQ(keys(sprite), (std::vector<std::string>{"cellWords", "heightCells", "homeX", "homeY", "widthCells"}));
    // The authored 0xF123 comes back without its top four bits.
    EXPECT_EQ(sprite["homeX"], 0x123);
    EXPECT_EQ(sprite["homeY"], 40);
    // Sizes come back in cells of 8 pixels: 16 / 8 = 2 across and 24 / 8 = 3 down.
    EXPECT_EQ(sprite["widthCells"], 2);
    EXPECT_EQ(sprite["heightCells"], 3);
    EXPECT_EQ(sprite["cellWords"], hex(big_endian(first.sprites[0].cellWords)));
    EXPECT_EQ(a["programLength"], 5);
    EXPECT_EQ(a["program"], hex(first.program));
    const json& b = dump["scenes"][1];
    EXPECT_EQ(b["position"], 3);
    EXPECT_EQ(b["lastFrame"], -1);
    // A scene without maps still has the field, as an empty array, so a reader of the JSON need
    // not test for its presence.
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

// The plain text is searched for a few fragments only, leaving its layout free to change, while
// the JSON form is compared value by value.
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
    // Here frameMaps is a count; in the dump the field of the same name holds the maps themselves.
    EXPECT_EQ(info["scenes"][0]["frameMaps"], 2);
    EXPECT_EQ(info["scenes"][0]["patternCells"], 16);
    EXPECT_EQ(info["scenes"][1]["programLength"], 5);
}

// Exit status 1 stands for a file that was refused or could not be opened, and 2 for a mistake on
// the command line.
TEST(Tool, RefusedFileAndUsageErrors) {
    TempDir dir;
    const std::string shortFile = dir.write("SHORT.DAT", {'A', 'B'});
    for (const char* command : {"info", "dump"}) {
        const ToolRun refused = tool(dir, {command, shortFile});
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_EQ(refused.err, "PELORA: ファイルリードエラー(loadfile:2) — " + shortFile +
                                   " is only 2 bytes long: not a scene file\n") << command;
        // Standard output must stay empty on a refusal, so that a program reading it never takes
        // part of a result for a whole one.
        EXPECT_EQ(refused.out, "") << command;
    }
    const ToolRun missing = tool(dir, {"info", (dir.path() / "none.DAT").string()});
    EXPECT_EQ(missing.status, 1);
    // The search text stops at the bracket because the path of this test's own folder follows it.
    EXPECT_NE(missing.err.find("PELORA: ファイルオープンエラー(loadfile:1["), std::string::npos);

    EXPECT_EQ(tool(dir, {}).status, 2);
    EXPECT_EQ(tool(dir, {"frobnicate"}).status, 2);
    EXPECT_EQ(tool(dir, {"info"}).status, 2) << "FILE is required";
    const ToolRun help = tool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("dump"), std::string::npos);
}

// Every refusal of bad input, run as a user runs it: its exit status, the form of its message, and the
// words of its reason. Loader refusals keep the system's own text and add the reason after " — ".
TEST(Tool, RefusalsExplainThemselves) {
    TempDir dir;
    const auto at = [&](const std::string& name) { return (dir.path() / name).string(); };
    const std::string good = test_support::write_scene_file(dir, "GOOD.DAT", {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    const std::string empty = dir.write("EMPTY.DAT", {});
    // Read as a big-endian word, two 'x' bytes are 0x7878 = 30840, the lastFrame value that the
    // refusal has to quote. The text is long enough for that field to be reached.
    const std::string text = dir.write("notes.txt", std::vector<uint8_t>(300, 'x'));
    authoring::SceneSource frames = test_support::small_scene();
    // This sets the stored field apart from the maps really present, giving a scene that claims a
    // last frame of 25. Its block starts at offset 12: four bytes of magic and two entries of four
    // bytes.
    frames.lastFrameField = 25;
    const std::string manyFrames = test_support::write_scene_file(dir, "FRAMES.DAT", {{0x0, authoring::write_scene_block(frames), {}}});
    authoring::SceneSource sprites = test_support::small_scene();
    sprites.spriteCountField = 61;
    // A voice block goes first so that the faulty scene is block 1, which shows that the message
    // counts blocks of both kinds.
    const std::string manySprites = test_support::write_scene_file(
        dir, "SPRITES.DAT", {{0x8, authoring::earlier_voice_block({0x81, 0x82}), {}}, {0x0, authoring::write_scene_block(sprites), {}}});
    std::vector<uint8_t> cut = authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    // The table of entries stays whole and only the end of the scene block is lost, so the refusal
    // comes from reading the scene and names the program's length.
    cut.resize(cut.size() - 3);
    const std::string cutFile = dir.write("CUT.DAT", cut);
    const std::string earlier = test_support::write_scene_file(dir, "VOICE.DAT", {{0x8, authoring::earlier_voice_block(std::vector<uint8_t>(64, 0x81)), {}}});
    const std::string noSource = dir.write("frame.asm", {'F', 'r', 'a', 'm', 'e', '\n'});
    // One byte more than the largest source accepted: 64 * 21000 = 1344000.
    const std::string bigSource = dir.write("big.asm", std::vector<uint8_t>(64 * 21000 + 1, ' '));
    std::string longProgram;
    for (int i = 0; i < 7001; ++i) longProgram += "Frame 1\n";
    const std::string longSource = dir.write("long.asm", std::vector<uint8_t>(longProgram.begin(), longProgram.end()));
    const std::string endSource = dir.write("end.asm", {'E', 'n', 'd', '\n'});
    std::filesystem::create_directory(at("folder"));
    const std::string busy = at("busy");
    std::filesystem::create_directory(busy);
    // One file is enough to make the folder count as not empty for the render case.
    dir.write("busy/notes.txt", {'x'});

    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> words;  // in this order in stderr
    };
    // Cases with status 2 are mistakes on the command line; those with status 1 concern the files
    // or their contents. A near miss such as "exprot" gets a suggestion, while "zzzzzzzz"
    // resembles no command, so its message must end right after the name. /dev/zero has no end and
    // has to be refused by its file type, not by reading it; /dev/full opens normally and fails
    // when written.
    const std::vector<Case> cases = {
        {{"info", at("none.DAT")}, 1, {"PELORA: ファイルオープンエラー(loadfile:1[" + at("none.DAT") + "]) — cannot open " + at("none.DAT") + ": No such file or directory"}},
        {{"dump", at("folder")}, 1, {"PELORA: ファイルオープンエラー(loadfile:1[", " — " + at("folder") + " is a folder, not a scene file"}},
        {{"info", "/dev/null"}, 1, {"PELORA: ファイルオープンエラー(loadfile:1[/dev/null]) — /dev/null is not a regular file"}},
        {{"info", empty}, 1, {"PELORA: ファイルリードエラー(loadfile:2) — " + empty + " is empty"}},
        {{"export", text, "-o", at("t")}, 1, {"PELORA: フレーム数が最大値を越えました。 — " + text + " is not a scene file: it does not begin with \"ABLK\"", "the field lastFrame is 30840"}},
        {{"info", manyFrames}, 1, {"PELORA: フレーム数が最大値を越えました。 — block 0 (scene block at offset 12): the field lastFrame is 25; a scene has frame maps 0 to 18"}},
        {{"disasm", manySprites}, 1, {"PELORA: スプライト数が最大値を越えました。 — block 1 (scene block at offset", "the field spriteCount is 61"}},
        {{"info", cutFile}, 1, {"PELORA: ファイルリードエラー(set_picdat:3) — block 0 (scene block", "the program's length runs past the end of the data part"}},
        {{"exprot", good}, 2, {"there is no command 'exprot': did you mean export?"}},
        {{"rendr", good}, 2, {"did you mean render?"}},
        {{"zzzzzzzz"}, 2, {"there is no command 'zzzzzzzz'\n"}},
        {{"render", good, "--frmaes", "3"}, 2, {"pelora-tool: render has no option --frmaes: did you mean --frames?"}},
        {{"render", good, "--nonsense-flag"}, 2, {"The following argument was not expected: --nonsense-flag"}},
        {{"render", good, "--frames", "0"}, 2, {"--frames: must be a whole number from 1 to 100000000, not '0'"}},
        {{"render", good, "--frames", "99999999999999999999999"}, 2, {"--frames: must be a whole number from 1 to"}},
        {{"render", good, "--seconds", "nan"}, 2, {"--seconds: must be a number of seconds above 0"}},
        {{"render", good, "--seconds", "inf"}, 2, {"--seconds: must be"}},
        {{"render", good, "--seconds", "-1"}, 2, {"--seconds: must be"}},
        {{"render", good, "--seconds", "1e300"}, 2, {"at most 1000000"}},
        {{"disasm", good, "--scene", "-1"}, 2, {"--scene: must be a whole number from 0 to 49"}},
        {{"build", at("m.toml"), "-o", at("o.DAT"), "--edition", "2"}, 2, {"--edition: must be a whole number from 0 to 1"}},
        {{"disasm", good, "--scene", "7"}, 1, {"PELORA: position 7 of " + good + " holds no scene"}},
        {{"asm", noSource, "-o", at("frame.bin")}, 1, {"PELORA: " + noSource + ": line 1: Frame lacks an operand"}},
        {{"asm", at("folder"), "-o", at("x.bin")}, 1, {"PELORA: " + at("folder") + " is a folder"}},
        {{"asm", "/dev/zero", "-o", at("x.bin")}, 1, {"PELORA: /dev/zero is not a regular file"}},
        {{"asm", bigSource, "-o", at("x.bin")}, 1, {"PELORA: " + bigSource + " is larger than 1344000 bytes"}},
        {{"asm", longSource, "-o", at("x.bin")}, 1, {"the program takes 21003 bytes, more than the 21000 bytes of the player's directive store"}},
        {{"asm", endSource, "-o", "/dev/full"}, 1, {"PELORA: cannot write /dev/full: No space left on device"}},
        {{"asm", endSource, "-o", endSource}, 1, {"PELORA: the output " + endSource + " is the input"}},
        {{"asm", endSource}, 2, {"-o,--out is required"}},
        {{"info", good, "-o", good}, 1, {"is the input"}},
        {{"voicekey", good}, 1, {"PELORA: " + good + " holds no voice block"}},
        {{"voicekey", earlier}, 1, {"PELORA: " + earlier + "'s voices are the earlier edition's"}},
        {{"render", good, "-o", busy}, 1, {"PELORA: " + busy + " is not empty: give another folder, or --force"}},
        {{"render", good, "--gif", good}, 1, {"is the input"}},
    };
    for (const Case& c : cases) {
        // The arguments joined into one string tell which row of the table failed.
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        const ToolRun run = tool(dir, c.args);
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        // The search for each phrase starts where the last match ended, so the phrases must appear
        // in the listed order without overlapping. After a miss the position stays put, and the
        // remaining phrases are still looked for.
        size_t from = 0;
        for (const std::string& words : c.words) {
            const size_t found = run.err.find(words, from);
            EXPECT_NE(found, std::string::npos) << shown << ": '" << words << "' not in\n" << run.err;
            if (found != std::string::npos) from = found + words.size();
        }
        if (c.status == 1) {
            // rfind with position 0 can match only at the very start, which makes this a test of
            // the prefix. Usage errors are left out because they take other forms, such as
            // "pelora-tool: render has no option".
            EXPECT_EQ(run.err.rfind("PELORA: ", 0), 0u) << shown << ": " << run.err;
        }
    }
    // The two paths checked here are named as outputs only by cases that must be refused, so their
    // existence would mean that something was written before the refusal.
    EXPECT_FALSE(std::filesystem::exists(at("frame.bin"))) << "a refused program writes nothing";
    EXPECT_FALSE(std::filesystem::exists(at("t"))) << "a refused file exports nothing";
    // One case gave this file as both source and output.
    EXPECT_EQ(slurp(endSource), "End\n") << "the input stays as it is";

    // Permissions mean nothing to the superuser, so only an ordinary user sees this one.
    if (geteuid() != 0) {
        // The mode of the file does not hinder the clean-up, because deleting a file needs
        // permission on its folder and not on the file.
        const std::string locked = dir.write("LOCKED.DAT", {'A', 'B', 'L', 'K'});
        ::chmod(locked.c_str(), 0);
        const ToolRun run = tool(dir, {"info", locked});
        EXPECT_NE(run.err.find(" — cannot open " + locked + ": Permission denied"), std::string::npos) << run.err;
    }
}

// asm skips a byte-order mark, writes its output with the user's mode and whole, and leaves the file
// that was there when the write fails.
TEST(Tool, AsmWritesWholeFilesInTheUsualMode) {
    TempDir dir;
    // The first three bytes are the UTF-8 byte-order mark. The rest is "Frame 5" and "End", which
    // assemble to 80 03 05 and 80 00.
    const std::string source = dir.write("bom.asm", {0xEF, 0xBB, 0xBF, 'F', 'r', 'a', 'm', 'e', ' ', '5', '\n', 'E', 'n', 'd', '\n'});
    const std::string out = (dir.path() / "out.bin").string();
    // The tool inherits this mask, so the expected mode does not depend on who runs the tests:
    // 0666 without the bits of 022 is 0644. The old mask is put back straight after the run,
    // before an assertion can leave the test, since it applies to the whole process.
    const mode_t mask = ::umask(022);
    const ToolRun run = tool(dir, {"asm", source, "-o", out});
    ::umask(mask);
    ASSERT_EQ(run.status, 0) << run.err;
    // The length is given because the program ends in a zero byte, where a plain string literal
    // would be cut to four bytes.
    EXPECT_EQ(slurp(out), std::string("\x80\x03\x05\x80\x00", 5));
    EXPECT_EQ(run.out, "pelora-tool: wrote " + out + " (5 bytes of program)\n");
    struct stat info;
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // The second run also replaces an existing output file, which the checks below then expect to
    // find intact.
    EXPECT_EQ(tool(dir, {"asm", source, "-o", out, "--quiet"}).out, "");
    // The write goes through a temporary file: a refused one leaves the old file and no part file.
    const std::string bad = dir.write("bad.asm", {'F', 'r', 'a', 'm', 'e', '\n'});
    EXPECT_EQ(tool(dir, {"asm", bad, "-o", out}).status, 1);
    EXPECT_EQ(slurp(out), std::string("\x80\x03\x05\x80\x00", 5));
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));
}

// Every command's help fits 80 columns; every command takes -o and --out alike.
TEST(Tool, HelpFitsTheTerminal) {
    TempDir dir;
    // The empty string stands for the tool's own help, asked for without a command.
    for (const char* command : {"", "info", "dump", "voicekey", "export", "disasm", "asm", "build", "render"}) {
        const ToolRun run = tool(dir, *command ? std::vector<std::string>{command, "--help"} : std::vector<std::string>{"--help"});
        EXPECT_EQ(run.status, 0) << command;
        std::istringstream lines(run.out);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            EXPECT_LE(line.size(), 80u) << command << ": " << line;
        }
        // With no output at all the loop above would check nothing and pass, so a least number of
        // lines is required.
        EXPECT_GT(count, 3) << command;
        if (*command) {
            EXPECT_NE(run.out.find("-o,--out"), std::string::npos) << command;
        }
    }
    const ToolRun render = tool(dir, {"render", "--help"});
    std::string words;  // the help as one line, as wrapping breaks it anywhere
    // Each run of spaces and line breaks becomes one space, and any at the start are dropped. A
    // setting split by wrapping, as "FrameSkip" at the end of one line and "0" after the next
    // line's indent, is then found as "FrameSkip 0".
    for (size_t i = 0; i < render.out.size(); ++i) {
        const bool space = render.out[i] == ' ' || render.out[i] == '\n';
        if (!space || (!words.empty() && words.back() != ' ')) words += space ? ' ' : render.out[i];
    }
    for (const char* setting : {"FrameSkip 0", "PcmOff 1", "LoopPlay 1", "Remix 1"}) {
        EXPECT_NE(words.find(setting), std::string::npos) << "render --help names the setting " << setting;
    }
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
        const uint16_t word = formats::scene_colour_word(i % 8, (i / 8) % 8, (i * 3) % 8);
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
    auto expect_palette = [&](const formats::IndexedImage& image) {
        ASSERT_EQ(image.palette.size(), 64u * 3);
        for (int i = 0; i < 64; ++i) {
            const uint8_t b0 = source.colours[2 * i], b1 = source.colours[2 * i + 1];
            const int levels[3] = {b1 & 7, (b1 >> 4) & 7, b0 & 7};  // red, green, blue
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(image.palette[3 * i + c], i == 32 ? 0 : levels[c] * 255 / 7) << "entry " << i;
            }
        }
    };

    formats::IndexedImage image;
    ASSERT_EQ(formats::read_png((out / names[1]).string(), image), "");
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 512);
    expect_palette(image);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(image.pixels[y * 640 + x], 32 + nibble(map[(x / 8) * 64 + y / 8], x % 8, y % 8)) << x << "," << y;

    // The short map: its 100 words (then what the compositor finds after them in the map store), in plane A's
    // line, entries 0 to 15.
    ASSERT_EQ(formats::read_png((out / names[2]).string(), image), "");
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int index = (x / 8) * 64 + y / 8;
            if (index >= 100) continue;
            ASSERT_EQ(image.pixels[y * 640 + x], nibble(map[index], x % 8, y % 8)) << x << "," << y;
        }
    }

    ASSERT_EQ(formats::read_png((out / names[3]).string(), image), "");
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 24);
    EXPECT_EQ(image.transparent, 16);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int v = nibble(source.sprites[0].cellWords[(x / 8) * 3 + y / 8], x % 8, y % 8);
            ASSERT_EQ(image.pixels[y * 16 + x], 16 + v) << x << "," << y;
        }
    }

    ASSERT_EQ(formats::read_png((out / names[0]).string(), image), "");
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
    EXPECT_EQ(unwritable.err, "PELORA: " + blocker + " is a file, not a folder to write into\n");
    EXPECT_EQ(tool(dir, {"export", good}).status, 2) << "--out is required";
}

// libpng's errors come back through its jump as its own messages; a whole file reads back as written.
TEST(Png, ReadRefusesWhatIsNotAWholeIndexedPng) {
    TempDir dir;
    formats::IndexedImage written;
    written.width = 64;
    written.height = 48;
    for (int i = 0; i < written.width * written.height; ++i) written.pixels.push_back(static_cast<uint8_t>((i * 7) % 5));
    written.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    written.transparent = 0;
    const std::string whole = (dir.path() / "whole.png").string();
    ASSERT_EQ(formats::write_png(whole, written), "");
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
        formats::IndexedImage read;
        const std::string error = formats::read_png(dir.write("bad.png", c.bytes), read);
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_NE(error, "out of memory") << c.what << ": libpng's own message is passed on";
    }
    formats::IndexedImage read;
    ASSERT_EQ(formats::read_png(whole, read), "");
    EXPECT_EQ(read.pixels, written.pixels);
    EXPECT_EQ(read.palette, written.palette);
    EXPECT_EQ(read.transparent, 0);
}

}  // namespace
