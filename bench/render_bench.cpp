// A headless render of a long show against the show's own length: pelora-tool's render path (file mode on
// the virtual clock, PNG and GIF writing off) over a two-minute show of two scenes that scroll both
// planes and move sprites on every frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "authoring/directive_text.h"
#include "authoring/scene_writer.h"
#include "bench/bench_inputs.h"
#include "bench/benchmarks.h"
#include "platform/headless/headless.h"
#include "tools/render.h"

namespace bench {

namespace {

// One scene: frames of 2 ticks in a loop closed by LoopUntilTime one minute after its PlayTrack.
const char* const LongShow = R"(PlayTrack 2
SelectMap 0
ShowRearSprites [0 1 2 3]
ShowFrontSprites [4 5 6 7]
LoopStart 0
MoveScrollB 3 1 2 20
MoveScrollA -2 1 2 20
MoveSprites 2 1 2 20
LoopUntilTime 1 0 0
End
)";

std::string write_long_show() {
    Rng rng(7);
    authoring::SceneSource s;
    for (int i = 0; i < 64; ++i) s.colours[2 * i + 1] = static_cast<uint8_t>(i);
    s.patterns = picture_cells(rng, 600);
    std::vector<uint16_t> a(80 * 64), b(80 * 64);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint16_t>(rng.range(0, 599));
        b[i] = static_cast<uint16_t>(rng.range(0, 599));
    }
    s.frameMaps = {b, a};
    for (int i = 0; i < 8; ++i) {
        authoring::SpriteSource sprite{static_cast<uint16_t>(20 + 35 * i), static_cast<uint16_t>(30 + 20 * i), 32, 32, {}};
        for (int c = 0; c < 16; ++c) sprite.cellWords.push_back(static_cast<uint16_t>(rng.range(1, 599)));
        s.sprites.push_back(sprite);
    }
    s.program = authoring::assemble(LongShow);
    const std::vector<uint8_t> block = authoring::write_scene_block(s);
    const std::vector<uint8_t> file = authoring::write_scene_file({{0x0, block, {}}, {0x0, block, {}}});
    const std::string path = (std::filesystem::temp_directory_path() / ("pelora-bench-" + std::to_string(::getpid()) +
                                                                         "-LONG.DAT")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    return path;
}

void render_long_show(benchmark::State& state) {
    static const std::string path = write_long_show();
    tools::RenderOptions options;
    options.file = path;
    options.progress = false;
    // Without an output, render writes the frames into a folder of its own, which the next repetition
    // would find not empty: the colours noted per scene are the one output, and cost nothing per frame.
    tools::ShownColours shown;
    options.shown = &shown;
    tools::RenderResult result;
    for (auto _ : state) {
        result = tools::render(options);
        benchmark::DoNotOptimize(result.frames);
    }
    check(result.status == 0 && result.frames > 3000, "the long show did not play");
    state.counters["frames"] = static_cast<double>(result.frames);
    state.counters["show_s"] = result.showMs / 1000.0;
    check(result.showMs >= LongShowSeconds * 1000 && result.showMs < LongShowSeconds * 1000 + 5000,
          "the long show did not last its two minutes");
}

}  // namespace

void register_render_benchmarks() {
    timed(benchmark::RegisterBenchmark("render/long_show", render_long_show), benchmark::kMillisecond);
}

}  // namespace bench
