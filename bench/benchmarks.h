// The benchmarks of pelora_bench, registered by main in the order they run and are reported.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// Every benchmark is timed in the process's CPU time (user and system, so loadfile's reads count), not in
// real time, which on a shared machine also counts the moments another process had the core.
inline benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* b, benchmark::TimeUnit unit) {
    return b->Unit(unit);
}

// memcpy of 1,000,000 bytes, and each decoder producing as many, on drawn art and on its worst case.
void register_decoder_benchmarks();

// loadfile of the largest scene file the stores allow, and reading that file's bytes.
void register_loadfile_benchmarks();

// compose_frame with both planes and 60 sprites, and memset of the frame's bytes once per layer.
void register_compose_benchmarks();

// pelora-tool's render path over a show of LongShowSeconds, PNG writing off; and render writing its
// outputs (the frames of the demo and of the long show, the demo's GIF) with RenderWriters workers, in
// real time.
constexpr double LongShowSeconds = 120;
constexpr int RenderWriters = 4;
void register_render_benchmarks();

// The length of the show a benchmark played, noted by it for its ratio to real time.
void note_show_seconds(const char* benchmark, double seconds);
double show_seconds(const char* benchmark);

}  // namespace bench
