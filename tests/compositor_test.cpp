// The layer compositor: the plane walk through the four pages, the scroll wrap, sprite clipping through
// the camera, the two list orders, the pixel rules, menu cells, and inputs the data may get wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "formats/cpu_level.h"
#include "scene/scene.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

constexpr int Stride = 336;

// A sprite record with its cell words, laid out as the sprite store holds it.
struct SpriteRecord {
    alignas(2) uint8_t bytes[10 + 2 * 64] = {};
    scene::Sprite& sprite() { return *std::launder(reinterpret_cast<scene::Sprite*>(bytes)); }
    SpriteRecord(int16_t x, int16_t y, int width, int height, const std::vector<uint16_t>& words) {
        scene::Sprite* s = new (bytes) scene::Sprite;
        s->homeX = s->curX = x;
        s->homeY = s->curY = y;
        s->widthCells = static_cast<uint8_t>(width);
        s->heightCells = static_cast<uint8_t>(height);
        for (size_t i = 0; i < words.size(); ++i) {
            bytes[10 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
            bytes[11 + 2 * i] = static_cast<uint8_t>(words[i]);
        }
    }
};

// Every test runs at each processor level the compositor draws rows of cells for, as far as the processor
// has it.
class Compositor : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (formats::limit_cpu_level_for_testing(GetParam()) != GetParam()) {
            formats::limit_cpu_level_for_testing(2);
            GTEST_SKIP() << "this processor has no level " << GetParam();
        }
        test_support::fresh_platform();
        std::memset(video::FrameBuffer, 0, video::FrameBufferSize);
        video::init_frame_header();
        video::reset_draw_origin();
        video::Layers = {};
        patterns = scene::stores.PatternBuffer;
        std::memset(patterns, 0, scene::PatternBufferSize);
        video::set_pattern_base(patterns);
    }
    // Pattern n with every pixel v.
    void solid(int n, int v) { std::memset(patterns + 32 * n, v * 0x11, 32); }
    // Patterns 0 to 5119 whose top row spells n + 1 in four nibbles, so a drawn cell names its map word.
    void naming_patterns() {
        for (int n = 0; n < 5120; ++n) {
            const int id = n + 1;
            patterns[32 * n] = static_cast<uint8_t>(id >> 8);
            patterns[32 * n + 1] = static_cast<uint8_t>(id);
        }
    }
    static std::vector<uint16_t> identity_map() {
        std::vector<uint16_t> map(5120);
        for (int i = 0; i < 5120; ++i) map[i] = static_cast<uint16_t>(i);
        return map;
    }
    // The map word of the cell drawn under plane B's rule with its top-left pixel at visible (x, y).
    static int drawn_word(int x, int y) {
        const uint8_t* p = video::DrawOrigin + y * Stride + x;
        int id = 0;
        for (int k = 0; k < 4; ++k) id = id << 4 | (p[k] - 32);
        return id - 1;
    }
    static uint8_t pixel(int x, int y) { return video::DrawOrigin[y * Stride + x]; }
    static std::vector<uint8_t> frame() {
        return std::vector<uint8_t>(video::frame_pixels(), video::frame_pixels() + 336 * 240);
    }
    void TearDown() override { formats::limit_cpu_level_for_testing(2); }
    uint8_t* patterns = nullptr;
};

TEST_P(Compositor, WrapScrollExamples) {
    struct Case {
        int16_t x, y, wantX, wantY;
    };
    const Case cases[] = {
        {640, 0, 0, 256},   {-8, 0, 632, 256},     {0, 512, 320, 0},     {0, -8, 320, 504},
        {700, 600, 60, 344}, {639, 511, 639, 511}, {0, 0, 0, 0},         {-640, -512, 320, 256},
        {1279, 1023, 319, 255},
    };
    for (const Case& c : cases) {
        int16_t x = c.x, y = c.y;
        EXPECT_EQ(video::wrap_scroll(x, y), 0);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
    }
}

TEST_P(Compositor, PlaneWalksRightIntoTheOtherHalf) {
    naming_patterns();
    const std::vector<uint16_t> map = identity_map();
    video::draw_plane(map.data(), 636, 0, video::PixelRule::PlaneB);
    for (int j = 0; j < 29; ++j) {
        ASSERT_EQ(drawn_word(-4, 8 * j), 79 * 64 + j) << "row " << j;
        for (int i = 1; i < 41; ++i) ASSERT_EQ(drawn_word(8 * i - 4, 8 * j), (i - 1) * 64 + 32 + j) << i << "," << j;
    }
}

TEST_P(Compositor, PlaneWalksDownIntoTheOtherHalf) {
    naming_patterns();
    const std::vector<uint16_t> map = identity_map();
    video::draw_plane(map.data(), 0, 508, video::PixelRule::PlaneB);
    for (int i = 0; i < 41; ++i) ASSERT_EQ(drawn_word(8 * i, -4), i * 64 + 63) << i;
    for (int j = 1; j < 29; ++j) {
        for (int i = 0; i < 40; ++i) ASSERT_EQ(drawn_word(8 * i, 8 * j - 4), (40 + i) * 64 + j - 1) << i << "," << j;
        ASSERT_EQ(drawn_word(320, 8 * j - 4), 32 + j - 1) << "last cell of row " << j;
    }
}

TEST_P(Compositor, PixelRules) {
    solid(1, 0);
    std::memcpy(patterns + 32 * 2, "\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8);  // rows 0 and 1 of pattern 2
    std::vector<uint16_t> mapB(5120, 2), mapA(5120, 1);
    video::set_palette_entry(32, 7, 7, 7);
    video::draw_plane(mapB.data(), 0, 0, video::PixelRule::PlaneB);
    const uint8_t rowB[8] = {32, 33, 34, 35, 36, 37, 38, 39};
    EXPECT_EQ(std::memcmp(&video::DrawOrigin[0], rowB, 8), 0);
    EXPECT_EQ(pixel(0, 2), 32) << "plane B's pixel 0 is entry 32";
    EXPECT_EQ(video::colour_table()[4 * 32] | video::colour_table()[4 * 32 + 1] | video::colour_table()[4 * 32 + 2], 0)
        << "entry 32 stays black";
    const std::vector<uint8_t> underA = frame();
    video::draw_plane(mapA.data(), 0, 0, video::PixelRule::PlaneA);
    EXPECT_EQ(frame(), underA) << "plane A's pixel 0 leaves what is under it";
    mapA.assign(5120, 2);
    video::draw_plane(mapA.data(), 0, 0, video::PixelRule::PlaneA);
    const uint8_t rowA[8] = {32, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(std::memcmp(&video::DrawOrigin[0], rowA, 8), 0);
    EXPECT_EQ(pixel(8, 1), 8);

    SpriteRecord s(0, 0, 1, 1, {2});
    video::draw_sprite(s.sprite());
    const uint8_t rowSprite[8] = {32, 17, 18, 19, 20, 21, 22, 23};
    EXPECT_EQ(std::memcmp(&video::DrawOrigin[0], rowSprite, 8), 0);
    video::draw_cell(video::DrawOrigin, patterns + 64);
    const uint8_t rowMenu[8] = {32, 49, 50, 51, 52, 53, 54, 55};
    EXPECT_EQ(std::memcmp(&video::DrawOrigin[0], rowMenu, 8), 0);
}

TEST_P(Compositor, SpritesClipWholeCellsThroughTheCamera) {
    solid(1, 1);
    video::Layers.CameraX = 100;
    video::Layers.CameraY = -40;
    struct Case {
        int16_t visibleX, visibleY;
        std::vector<std::pair<int, int>> drawn;   // visible pixels that must be 17
        std::vector<std::pair<int, int>> clear;   // pixels (in the margin or visible) that must stay 0
    };
    const Case cases[] = {
        {-7, 0, {{-7, 0}, {0, 0}, {0, 7}, {8, 0}}, {{-8, 0}}},
        {-8, 0, {{0, 0}, {7, 7}}, {{-8, 0}, {-1, 0}, {8, 0}}},
        {319, 0, {{319, 0}, {326, 7}}, {{318, 0}, {327, 0}}},
        {320, 0, {}, {{320, 0}, {327, 7}, {319, 0}}},
        {0, -7, {{0, -7}, {0, 0}, {15, 0}}, {{0, -8}}},
        {0, -8, {}, {{0, -8}, {0, -1}, {0, 0}}},
        {0, 223, {{0, 223}, {15, 230}}, {{0, 222}}},
        {0, 224, {}, {{0, 224}, {0, 231}}},
    };
    for (const Case& c : cases) {
        std::memset(video::frame_pixels(), 0, 336 * 240);
        // Two cells wide, one high.
        SpriteRecord s(static_cast<int16_t>(100 + c.visibleX), static_cast<int16_t>(-40 + c.visibleY), 2, 1, {1, 1});
        video::draw_sprite(s.sprite());
        for (auto [x, y] : c.drawn) EXPECT_EQ(pixel(x, y), 17) << c.visibleX << "," << c.visibleY << " at " << x << "," << y;
        for (auto [x, y] : c.clear) EXPECT_EQ(pixel(x, y), 0) << c.visibleX << "," << c.visibleY << " at " << x << "," << y;
    }
    SpriteRecord empty(100, -40, 0, 3, {});
    std::memset(video::frame_pixels(), 0, 336 * 240);
    video::draw_sprite(empty.sprite());
    EXPECT_EQ(frame(), std::vector<uint8_t>(336 * 240, 0)) << "a sprite 0 cells wide draws nothing";
}

TEST_P(Compositor, SpriteCellsWhosePositionsWrapIn16Bits) {
    solid(1, 1);
    solid(2, 2);
    solid(3, 3);
    // Columns at x 32760, then -32768 and -32760 after the wrap: with the camera at -32768 the wrapped
    // columns are on screen at 0 and 8, and the first column is far off it.
    video::Layers.CameraX = -32768;
    video::Layers.CameraY = 0;
    SpriteRecord s(32760, 0, 3, 1, {1, 2, 3});
    video::draw_sprite(s.sprite());
    EXPECT_EQ(pixel(0, 0), 18);
    EXPECT_EQ(pixel(8, 0), 19);
    EXPECT_EQ(pixel(16, 0), 0);
    EXPECT_EQ(pixel(-8, 0), 0);
}

TEST_P(Compositor, ListOrdersOfBothEditions) {
    solid(1, 1);
    solid(2, 2);
    solid(3, 0);
    std::vector<uint16_t> mapB(5120, 3);
    SpriteRecord first(0, 0, 1, 1, {1}), second(4, 0, 1, 1, {2});
    video::Layers.PlaneBMap = mapB.data();
    video::Layers.FrontSprites[0] = &first.sprite();
    video::Layers.FrontSprites[1] = &second.sprite();
    video::Layers.FrontCount = 2;
    video::compose_frame();
    EXPECT_EQ(pixel(5, 0), 17) << "earlier edition: the first entry covers the later ones";
    EXPECT_EQ(pixel(9, 0), 18);
    video::compose_frame_remix(nullptr);
    EXPECT_EQ(pixel(5, 0), 18) << "later edition: the last entry covers the earlier ones";

    // Rear sprites go under plane A, front ones over it.
    std::vector<uint16_t> mapA(5120, 2);
    video::Layers.FrontCount = 0;
    video::Layers.RearSprites[0] = &first.sprite();
    video::Layers.RearCount = 1;
    video::Layers.PlaneAMap = mapA.data();
    video::compose_frame();
    EXPECT_EQ(pixel(0, 0), 2);
    video::Layers.FrontSprites[0] = &first.sprite();
    video::Layers.FrontCount = 1;
    video::compose_frame();
    EXPECT_EQ(pixel(0, 0), 17);
}

TEST_P(Compositor, LaterEditionDrawsTheExtraMapWithoutPlaneA) {
    solid(1, 5);
    solid(2, 0);
    std::vector<uint16_t> mapB(5120, 2), extra(5120, 2);
    extra[64 * 2 + 1] = 1;  // column 2, row 1
    video::Layers.PlaneBMap = mapB.data();
    video::Layers.PlaneAMapSlot = video::NoMapSlot;
    video::Layers.PlaneAMap = nullptr;
    video::compose_frame_remix(extra.data());
    EXPECT_EQ(pixel(16, 8), 5);
    EXPECT_EQ(pixel(15, 8), 32);
    video::compose_frame();
    EXPECT_EQ(pixel(16, 8), 32) << "the earlier edition has no extra map";
}

TEST_P(Compositor, MenuCells) {
    solid(1, 3);
    video::draw_cell(video::DrawOrigin + 16, video::cell_pattern(1));
    EXPECT_EQ(pixel(16, 0), 51);
    EXPECT_EQ(pixel(23, 7), 51);
    EXPECT_EQ(pixel(24, 0), 0);
    EXPECT_EQ(pixel(16, 8), 0);
    // Cells that would leave the frame buffer are not drawn; the ones inside are, up to its last pixel.
    uint8_t* lastRow = video::frame_pixels() + 232 * Stride;
    video::draw_cell(lastRow + 328, video::cell_pattern(1));
    EXPECT_EQ(lastRow[328], 51);
    EXPECT_EQ(lastRow[7 * Stride + 335], 51);
    video::draw_cell(video::frame_pixels() + 233 * Stride, patterns + 32);
    video::draw_cell(video::frame_pixels() + 329, patterns + 32);
    EXPECT_EQ(video::frame_pixels()[233 * Stride + 8], 0);
    EXPECT_EQ(video::frame_pixels()[329], 0);
}

TEST_P(Compositor, DataOutsideItsTablesIsNeverReadOutside) {
    solid(1, 4);
    // Only the last two patterns of the store lie past the base: words 2 and up draw blank cells.
    uint8_t* base = patterns + scene::PatternBufferSize - 64;
    std::memset(base, 0x44, 64);
    video::set_pattern_base(base);
    EXPECT_EQ(video::Layers.PatternCount, 2u);
    std::vector<uint16_t> map(5120, 65535);
    map[0] = 1;
    video::Layers.PlaneBMap = map.data();
    SpriteRecord s(40, 0, 1, 1, {0xFFFF});
    for (auto& entry : video::Layers.RearSprites) entry = &s.sprite();
    video::Layers.RearCount = 1000;
    video::Layers.FrontCount = -5;
    video::compose_frame();
    EXPECT_EQ(pixel(0, 0), 36);
    EXPECT_EQ(pixel(8, 0), 32);
    video::compose_frame_remix(map.data());
    EXPECT_EQ(pixel(0, 0), 4) << "the extra map's word 1 under plane A's rule";
    EXPECT_EQ(pixel(8, 0), 32);
    EXPECT_EQ(pixel(40, 0), 32) << "a sprite cell past the patterns is blank";

    // A last map that runs out before the store's end reads zero words past it.
    video::set_pattern_base(patterns);
    uint16_t* tail = scene::stores.MapBuffer + scene::MapBufferSize / 2 - 100;
    for (int i = 0; i < 100; ++i) tail[i] = 1;
    video::draw_plane(tail, 0, 0, video::PixelRule::PlaneB);
    EXPECT_EQ(pixel(0, 0), 36);    // word 0: column 0, row 0
    EXPECT_EQ(pixel(8, 0), 36);    // word 64
    EXPECT_EQ(pixel(16, 0), 32);   // word 128, past the store
}

TEST_P(Compositor, ScrollsLeftOutsideThePlaneStayInsideTheMap) {
    naming_patterns();
    const std::vector<uint16_t> map = identity_map();
    video::draw_plane(map.data(), 320, 0, video::PixelRule::PlaneB);
    const std::vector<uint8_t> expected = frame();
    // 1280 to the right is 512 down, which is 320 to the right.
    video::draw_plane(map.data(), 1280, 0, video::PixelRule::PlaneB);
    EXPECT_EQ(frame(), expected);
    for (auto [x, y] : {std::pair{32767, 32767}, {-32768, -32768}, {-32768, 32767}, {2000000000, -2000000000}}) {
        std::memset(video::frame_pixels(), 0, 336 * 240);
        video::draw_plane(map.data(), x, y, video::PixelRule::PlaneB);
        for (int row = 0; row < 224; ++row)
            for (int column = 0; column < 320; ++column) ASSERT_GE(pixel(column, row), 32) << x << "," << y;
    }
}

// A frame of an authored scene, loaded as the player loads it, against a picture worked out pixel by
// pixel from the scene's own data: plane B, a rear sprite, plane A with holes, a front sprite.
TEST_P(Compositor, ComposedFrameMatchesThePictureWorkedOutPixelByPixel) {
    authoring::SceneSource source = test_support::small_scene();
    const int cells = 24;
    source.patterns.assign(32 * cells, 0);
    for (int n = 0; n < cells; ++n)
        for (int b = 0; b < 32; ++b) source.patterns[32 * n + b] = static_cast<uint8_t>((n * 7 + b * 13) % 256);
    for (int b = 0; b < 32; b += 3) source.patterns[32 * 5 + b] = 0;  // plane A's pattern 5 has holes
    std::vector<uint16_t> mapB(5120), mapA(5120);
    for (int i = 0; i < 5120; ++i) {
        mapB[i] = static_cast<uint16_t>((i * 5) % cells);
        mapA[i] = static_cast<uint16_t>(i % 3 == 0 ? 5 : i % 7 == 0 ? 6 : 0);  // pattern 0 is drawn too
    }
    source.patterns[0] = 0x10;  // so that pattern 0 is not blank
    source.frameMaps = {mapB, mapA};
    source.sprites = {{0, 0, 24, 16, {7, 8, 9, 10, 11, 12}}, {0, 0, 16, 8, {13, 14}}};
    test_support::TempDir dir;
    const std::string file = test_support::write_scene_file(dir, "frame.dat", {{0x0, authoring::write_scene_block(source), {}}});
    ASSERT_EQ(scene::loadfile(file.c_str()), 0);
    const scene::Scene& s = scene::Load.scenes[0];

    scene::Sprite* rear = s.sprites[0];
    scene::Sprite* front = s.sprites[1];
    rear->curX = 130;
    rear->curY = 97;
    front->curX = 95;
    front->curY = 60;
    video::set_pattern_base(s.patternStart);
    video::Layers.PlaneBMap = s.frameMaps[0];
    video::Layers.PlaneAMap = s.frameMaps[1];
    video::Layers.PlaneBScrollX = 100;
    video::Layers.PlaneBScrollY = 50;
    video::Layers.PlaneAScrollX = 13;
    video::Layers.PlaneAScrollY = 203;
    video::Layers.CameraX = 20;
    video::Layers.CameraY = 30;
    video::Layers.RearSprites[0] = rear;
    video::Layers.RearCount = 1;
    video::Layers.FrontSprites[0] = front;
    video::Layers.FrontCount = 1;
    video::compose_frame();

    auto nibble = [&](uint16_t cell, int x, int y) {
        const uint8_t b = source.patterns[32 * cell + 4 * y + x / 2];
        return x % 2 ? b & 0x0F : b >> 4;
    };
    // A sprite's pixel at visible (x, y), or -1 where it has none (its cells are wholly inside the view).
    auto sprite_pixel = [&](const authoring::SpriteSource& sp, int posX, int posY, int x, int y) {
        const int sx = x + 20 - posX, sy = y + 30 - posY;
        const int w = sp.widthPixels / 8, h = sp.heightPixels / 8;
        if (sx < 0 || sy < 0 || sx >= 8 * w || sy >= 8 * h) return -1;
        const int v = nibble(sp.cellWords[(sx / 8) * h + sy / 8], sx % 8, sy % 8);
        return v ? 16 + v : -1;
    };
    for (int y = 0; y < 224; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int bx = 100 + x, by = 50 + y;  // within the top-left page: no wrap
            int want = 32 + nibble(mapB[(bx / 8) * 64 + by / 8], bx % 8, by % 8);
            if (int v = sprite_pixel(source.sprites[0], 130, 97, x, y); v >= 0) want = v;
            const int ax = 13 + x, ay = 203 + y;
            if (int v = nibble(mapA[(ax / 8) * 64 + ay / 8], ax % 8, ay % 8)) want = v;
            if (int v = sprite_pixel(source.sprites[1], 95, 60, x, y); v >= 0) want = v;
            ASSERT_EQ(pixel(x, y), want) << "at " << x << "," << y;
        }
    }
}

std::string width_name(const ::testing::TestParamInfo<int>& param) {
    static const char* const names[] = {"TwoCells", "FourCells", "FourCellsMasked"};
    return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(Widths, Compositor, ::testing::Values(0, 1, 2), width_name);

}  // namespace
