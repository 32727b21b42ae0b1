// compose_frame with both planes on full maps of drawn cells and 60 sprites in the two lists, against
// memset of the frame's pixel bytes three times (one pass per layer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "bench/bench_inputs.h"
#include "bench/benchmarks.h"
#include "scene/scene.h"
#include "video/video.h"

namespace bench {

namespace {

constexpr size_t FrameBytes = 336 * 240;
constexpr int SpriteCells = 4 * 4;
constexpr int Sprites = 60;
constexpr size_t SpriteRecord = 10 + 2 * SpriteCells;

// Two frame maps of drawn cells and 60 sprites of 4 x 4 cells spread over the visible area, 30 in each
// list, stored in the load stores as a load leaves them.
void prepare_frame() {
    Rng rng(42);
    uint16_t* maps = scene::stores.MapBuffer;
    const std::vector<uint16_t> mapB = structured_map(rng, 1);
    const std::vector<uint16_t> mapA = structured_map(rng, 700);
    std::memcpy(maps, mapB.data(), mapB.size() * 2);
    std::memcpy(maps + MapWordCount, mapA.data(), mapA.size() * 2);
    size_t cells = 1;
    for (size_t i = 0; i < mapB.size(); ++i) cells = std::max<size_t>({cells, mapB[i] + 1u, mapA[i] + 1u});
    const std::vector<uint8_t> patterns = picture_cells(rng, cells);
    check(patterns.size() <= scene::PatternBufferSize, "too many patterns");
    std::memcpy(scene::stores.PatternBuffer, patterns.data(), patterns.size());

    video::init_frame_header();
    video::reset_draw_origin();
    video::Layers = {};
    video::set_pattern_base(scene::stores.PatternBuffer);
    video::Layers.PlaneBMap = maps;
    video::Layers.PlaneAMap = maps + MapWordCount;
    video::Layers.PlaneBScrollX = 123;
    video::Layers.PlaneBScrollY = 45;
    video::Layers.PlaneAScrollX = 601;  // across the right edge of the map: the wrap is walked too
    video::Layers.PlaneAScrollY = 300;
    for (int i = 0; i < Sprites; ++i) {
        uint8_t* record = scene::stores.SpriteBuffer + SpriteRecord * i;
        auto* s = new (record) scene::Sprite;
        s->curX = s->homeX = static_cast<int16_t>(rng.range(-16, 320));
        s->curY = s->homeY = static_cast<int16_t>(rng.range(-16, 224));
        s->widthCells = s->heightCells = 4;
        for (int c = 0; c < SpriteCells; ++c) {
            const int word = rng.range(0, static_cast<int>(cells) - 1);
            record[10 + 2 * c] = static_cast<uint8_t>(word >> 8);
            record[11 + 2 * c] = static_cast<uint8_t>(word);
        }
        if (i % 2) video::Layers.FrontSprites[video::Layers.FrontCount++] = s;
        else video::Layers.RearSprites[video::Layers.RearCount++] = s;
    }
}

void compose(benchmark::State& state) {
    prepare_frame();
    for (auto _ : state) {
        video::compose_frame();
        benchmark::DoNotOptimize(video::frame_pixels()[8 * 336 + 8]);
        benchmark::ClobberMemory();
    }
    // Every visible pixel of plane B's line or drawn over it: a frame that drew nothing fails here.
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) check(video::DrawOrigin[y * 336 + x] < 64, "a pixel outside the palette");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void fill_three_times(benchmark::State& state) {
    uint8_t* pixels = video::frame_pixels();
    int value = 0;
    for (auto _ : state) {
        for (int layer = 0; layer < 3; ++layer) std::memset(pixels, ++value & 0x3F, FrameBytes);
        benchmark::ClobberMemory();
    }
}

}  // namespace

void register_compose_benchmarks() {
    timed(benchmark::RegisterBenchmark("memset_frame_x3", fill_three_times), benchmark::kMicrosecond);
    timed(benchmark::RegisterBenchmark("compose_frame", compose), benchmark::kMicrosecond);
}

}  // namespace bench
