// loadfile: the two container forms, positions, block lengths, the PCM bank, every failure with its
// result and text, and hostile files.
#include <gtest/gtest.h>

#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/play_state.h"
#include "formats/bytes.h"
#include "scene/scene.h"
#include "platform/headless/headless.h"
#include "tests/support/test_support.h"

namespace {

using authoring::BlockSource;
using test_support::small_scene;
using test_support::TempDir;

std::vector<uint8_t> scene_block() { return authoring::write_scene_block(small_scene()); }

// The bytes count up from `first` and wrap at 256, so the first byte tells which block landed at
// an address. With first = 1, byte 255 holds 0 and byte 256 holds 1 again.
std::vector<uint8_t> voice_block(size_t bytes, uint8_t first) {
    std::vector<uint8_t> block(bytes);
    for (size_t i = 0; i < bytes; ++i) block[i] = static_cast<uint8_t>(first + i);
    return block;
}

// The loader keeps its results in the globals scene::Load and scene::stores, so the platform is
// set up afresh before each test. googletest builds a new fixture object per test, which gives
// each its own folder as well.
class SceneFile : public ::testing::Test {
protected:
    void SetUp() override { test_support::fresh_platform(); }
    TempDir dir;
};

// `text` is the one message the load must leave behind; `name` serves to tell the cases apart when
// a check fails.
struct FailureCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
    const char* text;
};

// The result tells the stage that failed: -2 while the magic or the table is read, -5 for a table
// with too many entries, -4 for a block. The number inside the text then separates two failures
// with the same result.
TEST_F(SceneFile, RefusedFilesGiveTheirResultAndText) {
    const std::vector<uint8_t> header = {'A', 'B', 'L', 'K'};
    // The table may hold 50 blocks and an end entry, 51 entries in all. Here the 51st is still not
    // the end, so the loader must give up instead of reading on.
    std::vector<uint8_t> noEnd = header;  // 51 inert entries, none of them the end
    for (int i = 0; i < 51; ++i) noEnd.insert(noEnd.end(), {0x30, 0x00, 0x00, 0x00});
    // One scene entry with offset 12, then two of the four bytes of an end entry. The file ends
    // inside the table, before any block could be looked at.
    std::vector<uint8_t> cutTable = header;
    cutTable.insert(cutTable.end(), {0x00, 0x00, 0x00, 0x0C, 0xF0, 0x00});
    // The last two files do not begin with the magic, so they are taken as a single scene block
    // and fail in set_picdat. 100 and 130 bytes stop at two different reads there, hence the texts
    // 1 and 2.
    const std::vector<FailureCase> cases = {
        {"three bytes", {'A', 'B', 'L'}, -2, "ファイルリードエラー(loadfile:2)"},
        {"empty", {}, -2, "ファイルリードエラー(loadfile:2)"},
        {"table cut short", cutTable, -2, "ファイルリードエラー(loadfile:3)"},
        {"magic alone", header, -2, "ファイルリードエラー(loadfile:3)"},
        {"no end entry in 51", noEnd, -5, "登録シーン数が最大値を越えました。"},
        {"single block of 100 bytes", std::vector<uint8_t>(100, 1), -4, "ファイルリードエラー(set_picdat:1)"},
        {"single block of 130 bytes", std::vector<uint8_t>(130, 1), -4, "ファイルリードエラー(set_picdat:2)"},
    };
    for (const FailureCase& c : cases) {
        // The records pile up over loads. Cleared here, the list compared below holds the texts of
        // this load alone, which also catches a second message for one failure.
        headless::clear_records();
        const std::string path = dir.write("refused.dat", c.bytes);
        EXPECT_EQ(scene::loadfile(path.c_str()), c.result) << c.name;
        EXPECT_EQ(test_support::info_texts(), std::vector<std::string>{c.text}) << c.name;
    }
}

// The number given to the hook picks the seek that fails. A table file has two seeks with texts of
// their own, 4 and 5; a single block reports its seek with text 6.
TEST_F(SceneFile, FailedSeeksGiveTheirTexts) {
    const std::string single = dir.write("single.dat", scene_block());
    const std::string table = test_support::write_scene_file(
        dir, "table.dat", {{0x0, scene_block(), {}}, {0x8, voice_block(10, 0), {}}});
    struct Case {
        const std::string& path;
        int failingSeek;
        const char* text;
    };
    const Case cases[] = {
        {single, 1, "シークエラー(loadfile:6)"},
        {table, 1, "シークエラー(loadfile:4)"},
        {table, 2, "シークエラー(loadfile:5)"},
    };
    for (const Case& c : cases) {
        headless::clear_records();
        scene::FileReader::fail_seek_for_testing(c.failingSeek);
        EXPECT_EQ(scene::loadfile(c.path.c_str()), -3) << c.text;
        // The setting outlives the reader, so it is taken back before the next load. EXPECT_EQ
        // above does not leave the test on a mismatch, so this line is reached even then.
        scene::FileReader::fail_seek_for_testing(0);
        EXPECT_EQ(test_support::info_texts(), std::vector<std::string>{c.text});
    }
}

TEST_F(SceneFile, MissingFileNamesThePath) {
    const std::string path = (dir.path() / "nothing here.DAT").string();
    EXPECT_EQ(scene::loadfile(path.c_str()), -1);
    EXPECT_EQ(test_support::info_texts(), std::vector<std::string>{"ファイルオープンエラー(loadfile:1[" + path + "])"});
    // POSIX lets a folder be opened for reading, so a successful open is not enough to accept a
    // path; the result must still be the one for a file that cannot be opened.
    EXPECT_EQ(scene::loadfile(dir.path().c_str()), -1) << "a folder is not a file";
    const std::string pipe = (dir.path() / "pipe.DAT").string();
    // This has to succeed before the load is tried: with no pipe there, the load would give -1 for
    // a missing file and prove nothing. A plain blocking open of a pipe waits for a writer, so a
    // loader that did that would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(scene::loadfile(pipe.c_str()), -1) << "a named pipe with no writer must not hold the loader";
}

TEST_F(SceneFile, SingleBlockFileIsOneSceneAtPositionZero) {
    // A file with a voice block at position 0 first, so the kind there must be rewritten.
    const std::string withVoice = test_support::write_scene_file(dir, "voice.dat", {{0x8, voice_block(40, 0), {}}});
    ASSERT_EQ(scene::loadfile(withVoice.c_str()), 0);
    ASSERT_EQ(scene::Load.EntryKind[0], scene::VoiceEntry);

    // Any value but 0 will do: the check for 0 further down shows that loading a file puts the
    // current scene back to the start.
    state::set_current_scene(7);
    const std::vector<uint8_t> block = scene_block();
    const std::string single = dir.write("single.dat", block);
    ASSERT_EQ(scene::loadfile(single.c_str()), 0);
    EXPECT_EQ(scene::Load.EntryKind[0], scene::SceneEntry);
    // A single block has no end entry behind it, so the last position is the scene's own, 0. The
    // same block in a table file gives 1, the position of the end entry.
    EXPECT_EQ(scene::Load.LastPosition, 0);
    EXPECT_EQ(state::current_scene(), 0);
    EXPECT_EQ(scene::Load.blockLength[0], static_cast<int64_t>(block.size()));
    EXPECT_EQ(scene::Load.scenes[0].programLength, 2);
    EXPECT_TRUE(test_support::info_texts().empty());
}

TEST_F(SceneFile, EntryOffsetCountsFromAfterTheMagic) {
    // 00 00 00 C8: a scene block at file offset 204.
    std::vector<uint8_t> file = {'A', 'B', 'L', 'K', 0x00, 0x00, 0x00, 0xC8, 0xF0, 0x00, 0x00, 0x00};
    // The magic and two entries take 12 bytes; filler brings the file to 204, which is 0xC8 = 200
    // plus the 4 bytes of the magic. A loader that left out those 4 would start inside the filler.
    file.resize(204, 0xEE);
    const std::vector<uint8_t> block = scene_block();
    file.insert(file.end(), block.begin(), block.end());
    const std::string path = dir.write("offset.dat", file);
    ASSERT_EQ(scene::loadfile(path.c_str()), 0);
    EXPECT_EQ(scene::Load.blockOffset[0], 204u);
    // The end entry that follows carries offset 0, so it cannot give the block's length. The
    // length is the file size less 204.
    EXPECT_EQ(scene::Load.blockLength[0], static_cast<int64_t>(block.size())) << "the last block reaches the file's end";
    EXPECT_EQ(scene::Load.LastPosition, 1);
}

TEST_F(SceneFile, MagicAndEndEntryAloneLoadsNothing) {
    const std::string path = dir.write("empty.dat", {'A', 'B', 'L', 'K', 0xF0, 0x00, 0x00, 0x00});
    ASSERT_EQ(scene::loadfile(path.c_str()), 0);
    EXPECT_EQ(scene::Load.LastPosition, 0);
    EXPECT_EQ(scene::Load.EntryKind[0], scene::EndEntry);
    // With no block read, both cursors stand at the start of their buffers.
    EXPECT_EQ(scene::Load.PatternCursor, scene::stores.PatternBuffer);
    EXPECT_EQ(scene::Load.PcmCursor, scene::stores.PcmBank);
    EXPECT_TRUE(test_support::info_texts().empty());
}

TEST_F(SceneFile, FiftyBlocksFitAndTheEndStandsAtFifty) {
    std::vector<BlockSource> blocks;
    // Even positions hold scenes and odd ones voices, 25 of each, so both kinds are met up to the
    // highest position.
    for (int i = 0; i < 50; ++i) blocks.push_back({static_cast<uint8_t>(i % 2 ? 0x8 : 0x0), i % 2 ? voice_block(10, 0) : scene_block(), {}});
    const std::string path = test_support::write_scene_file(dir, "fifty.dat", blocks);
    ASSERT_EQ(scene::loadfile(path.c_str()), 0);
    EXPECT_EQ(scene::Load.LastPosition, 50);
    EXPECT_EQ(scene::Load.EntryKind[50], scene::EndEntry);
    // Each small scene has a program of 2 directives and the voices add none: 25 * 2 = 50
    // directives lie before the end entry.
    EXPECT_EQ(scene::Load.ProgramEnd[50], scene::stores.DirectiveBuffer + 25 * 2);
}

TEST_F(SceneFile, InertEntryLoadsNothingButEndsTheBlockBeforeIt) {
    // An inert entry's kind bits stay part of its offset: kind 0x3 adds 0x30000000.
    const std::string first = test_support::write_scene_file(
        dir, "inert-first.dat", {{0x3, {}, {}}, {0x0, scene_block(), {}}});
    ASSERT_EQ(scene::loadfile(first.c_str()), 0);
    EXPECT_EQ(scene::Load.EntryKind[0], 0x30);
    EXPECT_EQ(scene::Load.EntryKind[1], scene::SceneEntry);
    // ProgramEnd[n + 1] is where the program of position n ends. It equals ProgramEnd[n] when that
    // position has no program, so positions without one still need their mark set.
    EXPECT_EQ(scene::Load.ProgramEnd[1], scene::Load.ProgramEnd[0]) << "no program at the inert position";
    EXPECT_EQ(scene::Load.scenes[1].programLength, 2);
    EXPECT_EQ(scene::Load.LastPosition, 2);

    headless::clear_records();
    const std::string after = test_support::write_scene_file(
        dir, "inert-after.dat", {{0x0, scene_block(), {}}, {0x3, {}, {}}});
    // A block's length is the distance to the next entry's offset. The inert entry's 0x3 in the
    // top four bits makes that more than 800 million bytes, far beyond the read buffer, so the
    // scene before it is refused.
    EXPECT_EQ(scene::loadfile(after.c_str()), -4);
    EXPECT_EQ(scene::Load.blockLength[0], static_cast<int64_t>(0x30000000 + scene_block().size()))
        << "the scene runs to the inert entry's offset, kind bits included";
    EXPECT_EQ(test_support::info_texts(), std::vector<std::string>{"データリードバッファが足りません。"});
}

// The two voices have 300 and 77 bytes, so the second starts at 300 and the cursor ends at 377,
// although a scene stands between them in the file. The second pass loads without any reset by the
// test: a cursor left at 377 would shift every start.
TEST_F(SceneFile, VoiceBlocksLieBackToBackAndEachLoadStartsAgain) {
    const std::string path = test_support::write_scene_file(
        dir, "voices.dat",
        {{0x8, voice_block(300, 1), {}}, {0x0, scene_block(), {}}, {0x8, voice_block(77, 9), {}}});
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(scene::loadfile(path.c_str()), 0);
        EXPECT_EQ(scene::Load.PcmStart[0], scene::stores.PcmBank);
        EXPECT_EQ(scene::Load.PcmStart[2], scene::stores.PcmBank + 300);
        EXPECT_EQ(scene::Load.PcmCursor, scene::stores.PcmBank + 377);
        EXPECT_EQ(scene::Load.pcmLength[2], 77u);
        EXPECT_EQ(scene::stores.PcmBank[0], 1);
        // The second voice begins with 9. Had the first run on to here, this byte would be 1 + 300
        // = 301, which is 45 as a byte.
        EXPECT_EQ(scene::stores.PcmBank[300], 9);
        EXPECT_EQ(scene::Load.ProgramEnd[1], scene::Load.ProgramEnd[0]) << "a voice position has no program";
    }
}

// 2000000 + 600000 bytes are exactly PcmBankSize, so the cursor may come to stand one past the
// last byte. A single byte more is refused with -4.
TEST_F(SceneFile, PcmBankFillsToItsEndExactly) {
    const std::string fits = test_support::write_scene_file(
        dir, "full.dat", {{0x8, voice_block(2000000, 0), {}}, {0x8, voice_block(600000, 0), {}}});
    EXPECT_EQ(scene::loadfile(fits.c_str()), 0);
    EXPECT_EQ(scene::Load.PcmCursor, scene::stores.PcmBank + scene::PcmBankSize);

    const std::string over = test_support::write_scene_file(
        dir, "over.dat", {{0x8, voice_block(2000000, 0), {}}, {0x8, voice_block(600001, 0), {}}});
    EXPECT_EQ(scene::loadfile(over.c_str()), -4);
    // Nothing is cleared between the two loads, so this one-item list also shows that the load
    // that filled the bank gave no message.
    EXPECT_EQ(test_support::info_texts(), std::vector<std::string>{"PCMバッファが足りません。"});
}

TEST_F(SceneFile, EntriesOutOfOrderAreRefusedWithoutReading) {
    // The second entry's offset lies before the first's, so the first block's length is negative.
    struct Case {
        uint8_t kind;
        const char* text;
    };
    for (const Case& c : {Case{0x0, "ファイルリードエラー(set_picdat:1)"}, Case{0x8, "ファイルリードエラー(set_pcmdat:1)"}}) {
        headless::clear_records();
        // The third member sets the entry by hand, with the kind in the top four bits: 0x80000100
        // for the voice. The offsets run 0x100, then 0x10, so the first block's length is 0x10 -
        // 0x100 = -240. Taken as unsigned it would be a huge size.
        const std::string path = test_support::write_scene_file(
            dir, "disorder.dat", {{c.kind, scene_block(), 0x00000100u | static_cast<uint32_t>(c.kind) << 28}, {0x0, scene_block(), 0x00000010u}});
        EXPECT_EQ(scene::loadfile(path.c_str()), -4);
        EXPECT_LT(scene::Load.blockLength[0], 0);
        EXPECT_EQ(test_support::info_texts(), std::vector<std::string>{c.text});
        // A refused voice block must not move the cursor of the bank.
        EXPECT_EQ(scene::Load.PcmCursor, scene::stores.PcmBank);
    }
}

TEST_F(SceneFile, ScenesOfOneFileContinueWhereThePreviousEnded) {
    const std::string path = test_support::write_scene_file(dir, "two.dat", {{0x0, scene_block(), {}}, {0x0, scene_block(), {}}});
    ASSERT_EQ(scene::loadfile(path.c_str()), 0);
    const scene::Scene& a = scene::Load.scenes[0];
    const scene::Scene& b = scene::Load.scenes[1];
    EXPECT_EQ(a.patternStart, scene::stores.PatternBuffer);
    // Patterns, frame maps and programs of the two scenes lie without a gap. The pattern step is
    // counted in bytes, the frame map step in words and the program step in directives, each in
    // the unit of its pointer.
    EXPECT_EQ(b.patternStart, a.patternStart + a.patternBytes);
    EXPECT_EQ(b.frameMaps[0], a.frameMaps[0] + a.frameMapWords[0]);
    EXPECT_EQ(scene::program_start(1), scene::program_start(0) + a.programLength);
    EXPECT_EQ(scene::Load.ProgramEnd[2], scene::stores.DirectiveBuffer + 4);
}

TEST_F(SceneFile, HostileFilesNeverFaultAndEndWithAKnownResult) {
    // Random damage to a well-formed file of every block kind; run under the sanitizers this shows that no
    // byte pattern makes the loader read or write outside its buffers.
    authoring::SceneSource withSprite = small_scene();
    withSprite.sprites.push_back({10, 20, 16, 16, {1, 0, 1, 0}});
    withSprite.patternCode = authoring::PatternCode::NibbleRuns;
    const std::vector<uint8_t> good = authoring::write_scene_file(
        {{0x0, authoring::write_scene_block(small_scene()), {}}, {0x8, voice_block(64, 0), {}},
         {0x0, authoring::write_scene_block(withSprite), {}}});
    // The standard fixes the output of mt19937, so a fixed seed gives the same damage in every run
    // and a reported round can be repeated.
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good;
        const int damage = 1 + static_cast<int>(random() % 8);
        // From one to eight bytes are changed. The right side of an assignment is evaluated first
        // since C++17, so the new value is drawn before the position and the sequence does not
        // depend on the compiler.
        for (int d = 0; d < damage; ++d) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        // Rounds 0, 5, 10 and so on are also cut, to a length from 0 to one byte less than the
        // whole.
        if (round % 5 == 0) bytes.resize(random() % bytes.size());
        const std::string path = dir.write("hostile.dat", bytes);
        const int32_t result = scene::loadfile(path.c_str());
        EXPECT_TRUE(result == 0 || (result <= -1 && result >= -5)) << "round " << round;
        // A load that works is silent, and one that fails speaks exactly once, however many things
        // are wrong with the file.
        EXPECT_EQ(headless::info_count(), result == 0 ? 0 : 1) << "round " << round;
        headless::clear_records();
    }
}

}  // namespace

namespace {

// A file of every block kind: a scene, a voice block, a scene with a sprite in nibble runs.
std::vector<uint8_t> every_kind_file() {
    authoring::SceneSource withSprite = small_scene();
    withSprite.sprites.push_back({10, 20, 16, 16, {1, 0, 1, 0}});
    withSprite.patternCode = authoring::PatternCode::NibbleRuns;
    return authoring::write_scene_file({{0x0, authoring::write_scene_block(small_scene()), {}},
                                        {0x8, voice_block(64, 0), {}},
                                        {0x0, authoring::write_scene_block(withSprite), {}}});
}

// Loads the file at `path`: a whole file loads silently; a refused one gives a known result and one text.
void expect_known_end(const std::string& path, const std::string& what) {
    // Clearing first makes the count below that of this load alone. It stays readable afterwards,
    // and the cut test adds it up.
    headless::clear_records();
    const int32_t result = scene::loadfile(path.c_str());
    EXPECT_TRUE(result == 0 || (result <= -1 && result >= -5)) << what << ": " << result;
    EXPECT_EQ(headless::info_count(), result == 0 ? 0 : 1) << what;
}

}  // namespace

// The file cut short after every byte: every block boundary and every field inside the table and the
// blocks. A file cut inside its table or a block is refused with a read error; none loads a block past
// its end.
TEST_F(SceneFile, CutAfterEveryByteEndsWithAKnownResult) {
    const std::vector<uint8_t> good = every_kind_file();
    const std::string path = dir.write("cut.dat", good);
    expect_known_end(path, "whole");
    // expect_known_end would also accept a refusal, so the undamaged file is held to loading
    // silently. Otherwise the cuts below would start from a file that was already refused.
    EXPECT_EQ(headless::info_count(), 0) << headless::last_info();
    int refused = 0;
    // Cut shorter and shorter in place.
    for (size_t length = good.size(); length-- > 0;) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
        expect_known_end(path, "cut at " + std::to_string(length));
        refused += headless::info_count();
    }
    // A result of 0 counts as a known end, so a loader that accepted cut files would pass the
    // checks in the loop. This bound catches it and leaves room for cuts that still load.
    EXPECT_GT(refused, static_cast<int>(good.size()) / 2) << "most cuts are refused";
}

// Every 16- and 32-bit field, wherever it stands, at its largest value (all bits set) and at the largest
// signed value: the table's entries and every length, count and size of the blocks' headers.
TEST_F(SceneFile, EverySizeFieldAtItsLargestValueEndsWithAKnownResult) {
    const std::vector<uint8_t> good = every_kind_file();
    const std::string path = dir.write("largest.dat", good);
    // One descriptor stays open for the many small changes. pwrite does not buffer in the process,
    // so the loader, which opens the path itself, sees each change at once, and the file keeps its
    // size.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Every byte position is tried, aligned or not, so the test needs no list of where the fields
    // stand.
    for (size_t at = 0; at + 2 <= good.size(); ++at) {
        for (const size_t width : {size_t{2}, size_t{4}}) {
            // At the last two starting positions two bytes still fit but four do not; writing them
            // would lengthen the file.
            if (at + width > good.size()) continue;
            // 0xFF gives 0xFFFF or 0xFFFFFFFF, which is -1 when read as signed. 0x7F gives 0x7FFF
            // or 0x7FFFFFFF, which stays positive and overflows a signed sum as soon as 1 is
            // added.
            for (const uint8_t top : {uint8_t{0xFF}, uint8_t{0x7F}}) {
                uint8_t field[4] = {top, 0xFF, 0xFF, 0xFF};  // big-endian: the first byte is the top one
                ASSERT_EQ(::pwrite(fd, field, width, static_cast<off_t>(at)), static_cast<ssize_t>(width));
                expect_known_end(path, std::to_string(width) + " bytes at " + std::to_string(at));
                // The original bytes go back before the next change, so a failure points to one
                // field and not to damage left from earlier rounds.
                ASSERT_EQ(::pwrite(fd, good.data() + at, width, static_cast<off_t>(at)), static_cast<ssize_t>(width));
            }
        }
    }
    ::close(fd);
}
