// pelora_bench: runs every benchmark in one process, so the decoders and their baselines are measured on
// the same machine state, then prints each decoder's time (and loadfile's) as a multiple of its
// baseline's. Targets are reported, not enforced: the exit status only says whether every benchmark ran
// and checked its results.
//
// By default each benchmark runs 5 times, the repetitions of all benchmarks shuffled together (so a slow
// spell of the machine does not fall on one benchmark only), and its median is used; flags given on the
// command line win.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/buffers.h"
#include "bench/benchmarks.h"
#include "platform/headless/headless.h"

namespace {

// Keeps the CPU time of every repetition of each benchmark, and passes the runs on to the chosen display
// reporter: of a repeated benchmark only its aggregates (mean, median, ...), which the library computes.
class TimeCollector : public benchmark::BenchmarkReporter {
public:
    explicit TimeCollector(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
    void Finalize() override { display_->Finalize(); }
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            failed_ |= run.error_occurred;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                medians_[run.run_name.function_name] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                realMedians_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
            if (run.run_type == Run::RT_Iteration) {
                if (!run.error_occurred) {
                    times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime() /
                                                                  benchmark::GetTimeUnitMultiplier(run.time_unit));
                    realTimes_[run.run_name.function_name].push_back(run.GetAdjustedRealTime() /
                                                                      benchmark::GetTimeUnitMultiplier(run.time_unit));
                }
                if (run.repetitions > 1 && !run.error_occurred) continue;
            }
            shown.push_back(run);
        }
        if (!shown.empty()) display_->ReportRuns(shown);
    }

    bool failed() const { return failed_; }
    // Seconds per iteration: the median of the repetitions, or with `fastest` the fastest one; negative
    // when the benchmark did not run, or for `fastest` when only the aggregates were reported
    // (--benchmark_report_aggregates_only), of which the library's median is used.
    // `real`: of real time instead (the benchmarks of work on several threads).
    double seconds(const std::string& name, bool fastest = false, bool real = false) const {
        const auto& times = real ? realTimes_ : times_;
        const auto& medians = real ? realMedians_ : medians_;
        const auto found = times.find(name);
        if (found == times.end()) {
            const auto median = medians.find(name);
            return median == medians.end() || fastest ? -1 : median->second;
        }
        std::vector<double> t = found->second;
        std::sort(t.begin(), t.end());
        if (fastest) return t.front();
        const size_t half = t.size() / 2;
        return t.size() % 2 ? t[half] : (t[half - 1] + t[half]) / 2;
    }

private:
    benchmark::BenchmarkReporter* display_;
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> realTimes_;
    std::map<std::string, double> realMedians_;
    bool failed_ = false;
};

struct Ratio {
    const char* label;
    const char* measured;
    const char* baseline;
    double target;  // 0: none
    double baselineSeconds = 0;  // a baseline of fixed length instead of a benchmark (baseline nullptr);
                                 // -1: the length of the show the benchmark noted
    bool realTime = false;       // measured in real time (work on several threads), not CPU time
};

constexpr Ratio Ratios[] = {
    {"byte-run structured", "byte_runs/structured", "memcpy", 5},
    {"nibble-run structured", "nibble_runs/structured", "memcpy", 10},
    {"map structured", "map/structured", "memcpy", 5},
    {"byte-run worst (1-byte codes)", "byte_runs/worst_1byte_codes", "memcpy", 0},
    {"byte-run worst (64-byte literals)", "byte_runs/worst_literals", "memcpy", 0},
    {"nibble-run worst (1-pixel runs)", "nibble_runs/worst", "memcpy", 0},
    {"map worst (1 code per word)", "map/worst", "memcpy", 0},
    {"loadfile / read", "loadfile/largest", "read_file/largest", 3},
    {"compose_frame / memset x3", "compose_frame", "memset_frame_x3", 4},
    // The show's length is the baseline (at least 120 s, which the benchmark checks, so the speed shown is a
    // lower bound): 500 times faster than real time is a ratio of 0.002.
    {"headless render / real time", "render/long_show", nullptr, 1.0 / 500, bench::LongShowSeconds},
    // Writing the outputs on RenderWriters workers, in real time against the show's own length.
    {"render demo frames / real time", "render/demo_frames", nullptr, 1.0 / 1000, -1, true},
    {"render long show frames / real time", "render/long_show_frames", nullptr, 1.0 / 100, -1, true},
    {"render demo GIF / real time", "render/demo_gif", nullptr, 1.0 / 500, -1, true},
};

}  // namespace

int main(int argc, char** argv) {
    headless::set_quiet(true);
    if (app::allocate_shared_buffers() != 0) return 1;

    // The defaults go first, so the same flags from the command line override them.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaved = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args = {argv[0], repetitions.data(), interleaved.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    bench::register_decoder_benchmarks();
    bench::register_loadfile_benchmarks();
    bench::register_compose_benchmarks();
    bench::register_render_benchmarks();
    // The library's display reporter, chosen by --benchmark_format; it is not deleted, since the library
    // may keep it.
    TimeCollector collector(benchmark::CreateDefaultDisplayReporter());
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const std::string filter = benchmark::GetBenchmarkFilter();
    const bool all = filter.empty() || filter == "." || filter == "all";
    bool missing = false;
    // The medians give the ratio; the fastest repetitions, which a busy machine disturbs least, give the
    // one in brackets.
    std::printf("\nTime as a multiple of the baseline's (median CPU time, fastest repetitions in brackets):\n");
    for (const Ratio& r : Ratios) {
        const double measured = collector.seconds(r.measured, false, r.realTime);
        const double fixed = r.baselineSeconds < 0 ? bench::show_seconds(r.measured) : r.baselineSeconds;
        const double baseline = r.baseline == nullptr ? fixed : collector.seconds(r.baseline);
        if (measured < 0 || baseline < 0) {
            std::printf("ratio %s: not run\n", r.label);
            missing = true;
            continue;
        }
        const double ratio = measured / baseline;
        const double fastestMeasured = collector.seconds(r.measured, true, r.realTime);
        const double fastestBaseline = r.baseline == nullptr ? baseline : collector.seconds(r.baseline, true);
        char fastest[32] = "";
        if (fastestMeasured >= 0 && fastestBaseline >= 0) {
            std::snprintf(fastest, sizeof fastest, r.baseline == nullptr ? " [%.5f]" : " [%.2f]",
                          fastestMeasured / fastestBaseline);
        }
        if (r.baseline == nullptr) {
            std::printf("ratio %s: %.5f%s, %.0fx faster than real time (target %.0fx: %s)%s\n", r.label, ratio, fastest,
                        1 / ratio, 1 / r.target, ratio <= r.target ? "met" : "MISSED",
                        r.realTime ? " in real time" : "");
            continue;
        }
        if (r.target == 0) {
            std::printf("ratio %s: %.2f%s (no target)\n", r.label, ratio, fastest);
        } else if (ratio <= r.target) {
            std::printf("ratio %s: %.2f%s (target %g: met)\n", r.label, ratio, fastest, r.target);
        } else {
            std::printf("ratio %s: %.2f%s (target %g: MISSED by %.2fx)\n", r.label, ratio, fastest, r.target,
                        ratio / r.target);
        }
    }
    if (ran == 0 || collector.failed() || (all && missing)) {
        std::fprintf(stderr, "pelora_bench: a benchmark did not run or failed\n");
        return 1;
    }
    return 0;
}
