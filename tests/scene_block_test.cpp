// set_picdat, through single-block files: the head's limits, sprites, the stores filled exactly to their
// ends, the program, and sections that run past the block's data part.
#include <gtest/gtest.h>

#include <algorithm>

#include "authoring/encode.h"
#include "formats/bytes.h"
#include "scene/scene.h"
#include "platform/headless/headless.h"
#include "tests/support/test_support.h"

namespace {

using authoring::SceneSource;
using authoring::SpriteSource;
using test_support::small_scene;
using test_support::TempDir;

// Builds scene blocks in memory, some with a field or section bent on purpose, writes each one to
// a temporary file and loads it through scene::loadfile. The results are then read from global
// state: the first slot of scene::Load, the buffers in scene::stores and the message texts
// recorded by the headless platform. A later load can change that state, so a test reads its slot
// before loading again. A successful load returns 0 and leaves no text, while a refused one
// returns -4 with exactly one text. Tests that loop over cases clear the records before each case
// so that texts do not pile up.
class SceneBlock : public ::testing::Test {
protected:
    void SetUp() override { test_support::fresh_platform(); }

    // Loads the block as a single-block file; returns loadfile's result.
    int32_t load(const std::vector<uint8_t>& block) {
        // The same name serves each load, so a test that loads twice replaces its earlier file.
        const std::string path = dir.write("block.dat", block);
        return scene::loadfile(path.c_str());
    }
    int32_t load(const SceneSource& source) { return load(authoring::write_scene_block(source)); }
    // A single-block file fills scene 0, so the tests look at no other slot. The reference is to
    // global state, not to a copy.
    const scene::Scene& slot() const { return scene::Load.scenes[0]; }
    std::vector<std::string> texts() const { return test_support::info_texts(); }

    TempDir dir;
};

std::vector<uint16_t> blank_map() { return std::vector<uint16_t>(scene::MapWords, 0); }

TEST_F(SceneBlock, HeadLimits) {
    // frameMaps is how many leading map entries must differ from BlankMap after the load. A null
    // text marks a case that must load; otherwise text is the one message expected.
    struct Case {
        int16_t lastFrame;
        int16_t sprites;
        int32_t result;
        int frameMaps;
        const char* text;
    };
    const Case cases[] = {
        {18, 0, 0, 19, nullptr},
        {19, 0, -4, 0, "フレーム数が最大値を越えました。"},
        {-1, 0, 0, 0, nullptr},
        {-300, 0, 0, 0, nullptr},
        {0, 60, 0, 1, nullptr},
        {0, 61, -4, 0, "スプライト数が最大値を越えました。"},
        {0, -5, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        headless::clear_records();
        SceneSource source = small_scene();
        // The maps written stop at 19 and the sprites at 60, whatever the head claims. With
        // lastFrame 19 the head asks for 20 maps and the block holds 19, and a negative value
        // writes none.
        source.frameMaps.assign(c.lastFrame < 0 ? 0 : std::min<int>(c.lastFrame + 1, 19), blank_map());
        source.lastFrameField = c.lastFrame;
        source.sprites.assign(c.sprites < 0 ? 0 : std::min<int>(c.sprites, 60), SpriteSource{1, 2, 8, 8, {0}});
        source.spriteCountField = c.sprites;
        EXPECT_EQ(load(source), c.result) << c.lastFrame << " " << c.sprites;
        if (c.text) {
            EXPECT_EQ(texts(), std::vector<std::string>{c.text});
            continue;
        }
        EXPECT_TRUE(texts().empty());
        // The head's values are kept as they came, negatives included: lastFrame -300 stays -300
        // and spriteCount -5 stays -5, though both mean that nothing is loaded.
        EXPECT_EQ(slot().lastFrame, c.lastFrame);
        EXPECT_EQ(slot().spriteCount, c.sprites);
        for (int i = 0; i < scene::MaxFrameMaps; ++i) {
            // Compares two truths, so it fails both for a missing map and for one too many. With
            // lastFrame 18 entries 0 to 18 must have their own map; with -1 every entry must be
            // BlankMap.
            EXPECT_EQ(slot().frameMaps[i] == scene::BlankMap, i >= c.frameMaps) << "map " << i;
        }
        EXPECT_EQ(slot().programLength, 2) << "the program follows the last section";
    }
}

TEST_F(SceneBlock, SceneWithoutFrameMapsNeverShowsLeftovers) {
    SceneSource busy = small_scene();
    std::vector<uint16_t> map(scene::MapWords, 0x1234);
    busy.frameMaps = {map};
    // Puts nonzero words into the map store first; without this load, a slot still pointing at old
    // map data could go unnoticed.
    ASSERT_EQ(load(busy), 0);
    SceneSource none = small_scene();
    none.frameMaps.clear();
    ASSERT_EQ(load(none), 0);
    EXPECT_EQ(slot().frameMaps[0], scene::BlankMap);
    EXPECT_EQ(slot().frameMapWords[0], 0u);
    // BlankMap is shared by every entry without a map, so a load that wrote into it would show up
    // in all of them.
    EXPECT_TRUE(std::all_of(scene::BlankMap, scene::BlankMap + scene::MapWords, [](uint16_t w) { return w == 0; }));
}

TEST_F(SceneBlock, SpriteRecords) {
    SceneSource source = small_scene();
    source.sprites = {
        {0xF123, 0x0045, 12, 8, {0x0102}},                 // top bits ignored; 12 pixels make 1 cell
        {5, 6, 7, 16, {}},                                  // 7 pixels: 0 cells, a 10-byte record
        {7, 8, 16, 24, {0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2}},  // 2 x 3, column by column
    };
    ASSERT_EQ(load(source), 0);
    ASSERT_EQ(slot().spriteCount, 3);
    const scene::Sprite& one = *slot().sprites[0];
    EXPECT_EQ(one.homeX, 0x123);
    EXPECT_EQ(one.homeY, 0x45);
    EXPECT_EQ(one.curX, 0x123);
    EXPECT_EQ(one.curY, 0x45);
    EXPECT_EQ(one.widthCells, 1);
    EXPECT_EQ(one.heightCells, 1);
    EXPECT_EQ(formats::be16(one.cellWords()), 0x0102);
    const scene::Sprite& empty = *slot().sprites[1];
    EXPECT_EQ(empty.widthCells, 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&empty), reinterpret_cast<const uint8_t*>(&one) + 12);
    const scene::Sprite& grid = *slot().sprites[2];
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&grid), reinterpret_cast<const uint8_t*>(&empty) + 10);
    EXPECT_EQ(grid.widthCells, 2);
    EXPECT_EQ(grid.heightCells, 3);
    const uint16_t expected[] = {0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(formats::be16(grid.cellWords() + 2 * i), expected[i]) << i;
    EXPECT_EQ(scene::Load.SpriteCursor, scene::stores.SpriteBuffer + 12 + 10 + 22);
}

TEST_F(SceneBlock, SpriteOverTwoHundredFiftyFiveCellsKeepsItsTopLeftAndTheRestStaysInPlace) {
    SceneSource source = small_scene();
    SpriteSource wide{0, 0, 257 * 8, 2 * 8, {}};  // 257 columns of 2 rows
    for (int column = 0; column < 257; ++column) wide.cellWords.insert(wide.cellWords.end(), {uint16_t(column), uint16_t(1000 + column)});
    SpriteSource tall{0, 0, 8, 300 * 8, {}};
    for (int row = 0; row < 300; ++row) tall.cellWords.push_back(static_cast<uint16_t>(row));
    source.sprites = {wide, tall, {3, 4, 8, 8, {0x7777}}};
    ASSERT_EQ(load(source), 0) << (texts().empty() ? "" : texts()[0]);
    const scene::Sprite& w = *slot().sprites[0];
    EXPECT_EQ(w.widthCells, 255);
    EXPECT_EQ(w.heightCells, 2);
    EXPECT_EQ(formats::be16(w.cellWords() + 2 * (254 * 2 + 1)), 1254);
    const scene::Sprite& t = *slot().sprites[1];
    EXPECT_EQ(t.heightCells, 255);
    EXPECT_EQ(formats::be16(t.cellWords() + 2 * 254), 254);
    EXPECT_EQ(formats::be16(slot().sprites[2]->cellWords()), 0x7777) << "the next record was read from its own place";
    EXPECT_EQ(slot().programLength, 2);
}

TEST_F(SceneBlock, DataPartLimit) {
    SceneSource source = small_scene();
    // The limit counts the data part alone, so the block head is taken off before working out how
    // many trailing bytes fill it exactly.
    const size_t base = authoring::write_scene_block(source).size() - scene::BlockHeadBytes;
    source.trailing.assign(scene::ReadBufferSize - base, 0x55);
    EXPECT_EQ(load(source), 0) << "exactly 230,000 bytes fit";
    source.trailing.push_back(0x55);
    EXPECT_EQ(load(source), -4);
    EXPECT_EQ(texts(), std::vector<std::string>{"データリードバッファが足りません。"});
}

// Each pair holds one source that fills a store to its last byte and one that goes past it. The
// loads follow one another, so a fitting source also shows that the store is filled from its start
// again and not after the previous scene.
TEST_F(SceneBlock, StoresFillExactlyToTheirEnds) {
    struct Case {
        const char* name;
        SceneSource fits;
        SceneSource over;
        const char* text;
    };
    // Patterns: 1,200,000 bytes in one scene.
    SceneSource patterns = small_scene();
    // Equal bytes throughout let the encoded section stay within the 230,000 bytes of the data
    // part while it unpacks to 1,200,000.
    patterns.patterns.assign(scene::PatternBufferSize, 0x11);
    SceneSource patternsOver = patterns;
    patternsOver.patterns.push_back(0x11);
    // Maps: one stream of 500,000 words.
    SceneSource maps = small_scene();
    maps.frameMaps = {std::vector<uint16_t>(scene::MapBufferSize / 2, 3)};
    SceneSource mapsOver = maps;
    mapsOver.frameMaps[0].push_back(3);
    // Sprites: records of 10 + 2 x 8,900 and 10 + 2 x 90 bytes make 18,000.
    SceneSource sprites = small_scene();
    sprites.sprites = {{0, 0, 89 * 8, 100 * 8, std::vector<uint16_t>(8900, 1)}, {0, 0, 9 * 8, 10 * 8, std::vector<uint16_t>(90, 2)}};
    SceneSource spritesOver = sprites;
    // 91 cells make 10 + 182 = 192 bytes, and with the first record's 17,810 that is 18,002. Cells
    // are whole words, so two bytes over is the smallest excess they allow.
    spritesOver.sprites[1] = {0, 0, 91 * 8, 1 * 8, std::vector<uint16_t>(91, 2)};
    // Programs: 21,000 bytes; a length with its top bit set is a length too.
    SceneSource program = small_scene();
    program.program.assign(scene::DirectiveBufferSize, 0x10);
    SceneSource programOver = program;
    programOver.program.push_back(0x10);
    SceneSource programTopBit = program;
    // Read as a signed word, 0x8000 would be negative and slip under an upper limit. It has to
    // count as 32,768, which is more than 21,000.
    programTopBit.program.assign(0x8000, 0x10);
    const Case cases[] = {
        {"patterns", patterns, patternsOver, "フォントバッファが足りません。"},
        {"maps", maps, mapsOver, "フレームバッファが足りません。"},
        {"sprites", sprites, spritesOver, "スプライトバッファが足りません。"},
        {"program", program, programOver, "ディレクティブバッファが足りません。"},
        {"program top bit", program, programTopBit, "ディレクティブバッファが足りません。"},
    };
    for (const Case& c : cases) {
        headless::clear_records();
        EXPECT_EQ(load(c.fits), 0) << c.name << (texts().empty() ? "" : texts()[0]);
        EXPECT_TRUE(texts().empty()) << c.name;
        EXPECT_EQ(load(c.over), -4) << c.name;
        EXPECT_EQ(texts(), std::vector<std::string>{c.text}) << c.name;
    }
}

TEST_F(SceneBlock, ProgramAndIgnoredBytes) {
    SceneSource source = small_scene();
    source.unusedField = 0xBEEF;
    source.program = {0x80, 0x03, 0x02, 0x80, 0x00};
    // These bytes follow the program inside the data part. The length word ends the program, so
    // they must not reach the store, and the length stays 5.
    source.trailing = {0x80, 0x01, 0x02};
    ASSERT_EQ(load(source), 0);
    EXPECT_EQ(slot().programLength, 5);
    EXPECT_EQ(std::vector<uint8_t>(scene::program_start(0), scene::program_start(0) + 5), source.program);
    // ProgramEnd[n + 1] is where scene n's program ends, and entry 0 is the start of the first
    // one.
    EXPECT_EQ(scene::Load.ProgramEnd[1], scene::stores.DirectiveBuffer + 5);

    source.program.clear();
    ASSERT_EQ(load(source), 0);
    EXPECT_EQ(slot().programLength, 0);
    EXPECT_EQ(scene::Load.ProgramEnd[1], scene::Load.ProgramEnd[0]) << "an empty program leaves the end where it was";
}

TEST_F(SceneBlock, SectionsRunningPastTheDataPartAreRefused) {
    // Each block is cut or made so that a section needs bytes the data part does not have.
    const std::vector<uint8_t> whole = authoring::write_scene_block(small_scene());
    // Keeps the first bytes of the valid block, so all that comes before the cut is still well
    // formed and the load fails at the section named.
    auto cut = [&](size_t keep) { return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(keep)); };
    std::vector<uint8_t> zeroCount(whole.begin(), whole.begin() + scene::BlockHeadBytes);
    zeroCount.insert(zeroCount.end(), {0x80, 0, 0, 0, 0, 0x10, 0x00});
    SceneSource sprite = small_scene();
    sprite.sprites = {{0, 0, 16, 16, {1, 2, 3, 4}}};
    const std::vector<uint8_t> withSprite = authoring::write_scene_block(sprite);
    const size_t programBytes = 2 + 2;  // length word and 80 00
    // Cuts are measured from the end where the section lies near it. The sprite record has 10 + 2
    // x 4 = 18 bytes; dropping the 4 program bytes and 3 more leaves 15 of them. The last case
    // keeps the length word, which promises 2 bytes, but only one follows.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"no pattern section", cut(scene::BlockHeadBytes)},
        {"pattern section without its end", cut(scene::BlockHeadBytes + 3)},
        {"nibble-run count of 0", zeroCount},
        {"map stream without its end", cut(whole.size() - programBytes - 1)},
        {"sprite record cut", std::vector<uint8_t>(withSprite.begin(), withSprite.end() - programBytes - 3)},
        {"no program length", cut(whole.size() - programBytes)},
        {"program cut", cut(whole.size() - 1)},
    };
    for (const auto& [name, block] : cases) {
        headless::clear_records();
        EXPECT_EQ(load(block), -4) << name;
        EXPECT_EQ(texts(), std::vector<std::string>{"ファイルリードエラー(set_picdat:3)"}) << name;
    }
}

}  // namespace
