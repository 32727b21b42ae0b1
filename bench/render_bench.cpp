// A headless render of a long show against the show's own length: pelora-tool's render path (file mode on
// the virtual clock, PNG and GIF writing off) over a two-minute show of two scenes that scroll both
// planes and move sprites on every frame; and render writing the frames and the GIF, of the demo show and
// of the long show, on several workers, against real time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// A folder of the benchmark's own for the frames, written again at every repetition (--force).
std::string frames_folder(const char* name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("pelora-bench-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Renders FILE writing the frames (or, with `gif`, the GIF only) on RenderWriters workers.
void render_writing(benchmark::State& state, const char* name, const std::string& file, bool gif, double shortest) {
    tools::RenderOptions options;
    options.file = file;
    options.progress = false;
    options.force = true;
    options.writers = RenderWriters;
    const std::string folder = frames_folder(name);
    if (gif) {
        options.gifPath = folder + "/show.gif";
    } else {
        options.outDir = folder + "/frames";
    }
    tools::RenderResult result;
    for (auto _ : state) {
        result = tools::render(options);
        benchmark::DoNotOptimize(result.frames);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    check(result.status == 0 && result.showMs >= shortest * 1000, "the show did not play whole");
    state.counters["frames"] = static_cast<double>(result.frames);
    state.counters["show_s"] = result.showMs / 1000.0;
    note_show_seconds(name, result.showMs / 1000.0);
}

std::map<std::string, double>& shows() {
    static std::map<std::string, double> seconds;
    return seconds;
}

}  // namespace

void note_show_seconds(const char* benchmark, double seconds) { shows()[benchmark] = seconds; }
double show_seconds(const char* benchmark) {
    const auto found = shows().find(benchmark);
    return found == shows().end() ? -1 : found->second;
}

void register_render_benchmarks() {
    timed(benchmark::RegisterBenchmark("render/long_show", render_long_show), benchmark::kMillisecond);
    // The demo show, as the build authors it; the long show above, its frames written.
    timed(benchmark::RegisterBenchmark("render/demo_frames",
                                       [](benchmark::State& state) { render_writing(state, "render/demo_frames", PELORA_DEMO, false, 50); }),
          benchmark::kMillisecond)->UseRealTime();
    timed(benchmark::RegisterBenchmark("render/long_show_frames",
                                       [](benchmark::State& state) {
                                           static const std::string path = write_long_show();
                                           render_writing(state, "render/long_show_frames", path, false, LongShowSeconds);
                                       }),
          benchmark::kMillisecond)->UseRealTime();
    timed(benchmark::RegisterBenchmark("render/demo_gif",
                                       [](benchmark::State& state) { render_writing(state, "render/demo_gif", PELORA_DEMO, true, 50); }),
          benchmark::kMillisecond)->UseRealTime();
}

}  // namespace bench
