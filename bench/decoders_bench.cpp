// The three decoders, each producing 1,000,000 bytes into its load store, against memcpy of as many.
// Every input is decoded once and checked against its source before it is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/encode.h"
#include "bench/bench_inputs.h"
#include "bench/benchmarks.h"
#include "scene/decompress.h"
#include "scene/scene.h"

namespace bench {

namespace {

using scene::Unpack;

constexpr size_t OutputBytes = 1000000;
constexpr size_t OutputWords = OutputBytes / 2;
// Bytes after each coded input, as the next section of a data part would follow it: a decoder must stop
// at its own end code, and its fast loop is not cut short by the end of the input.
constexpr size_t FollowingBytes = 256;

enum class Input { Structured, Worst, WorstLiterals };

// Each input is made (and checked) when a benchmark first asks for it, so a filtered run builds only
// what it times.
template <typename T, typename Make>
const T& cached(Input kind, Make make) {
    static std::optional<T> inputs[3];
    std::optional<T>& slot = inputs[static_cast<int>(kind)];
    if (!slot) slot = make(kind);
    return *slot;
}

struct PatternInput {
    std::vector<uint8_t> source;  // the decoded bytes
    std::vector<uint8_t> coded;   // the section, then FollowingBytes of something else
    size_t codedBytes = 0;        // the section alone
};

struct MapInput {
    std::vector<uint16_t> source;       // all words, stream after stream
    std::vector<uint8_t> coded;         // the streams back to back, then FollowingBytes
    size_t codedBytes = 0;
    int streams = 0;
};

const std::vector<uint8_t>& drawn_cells() {
    static const std::vector<uint8_t> cells = [] {
        Rng rng(1);
        return picture_cells(rng, OutputBytes / CellBytes);
    }();
    return cells;
}

PatternInput code_patterns(std::vector<uint8_t> source, std::vector<uint8_t> coded) {
    PatternInput input;
    input.codedBytes = coded.size();
    input.source = std::move(source);
    input.coded = std::move(coded);
    input.coded.resize(input.codedBytes + FollowingBytes, 0x5A);
    return input;
}

uint8_t* pattern_store() { return scene::stores.PatternBuffer; }
uint8_t* pattern_store_end() { return scene::stores.PatternBuffer + scene::PatternBufferSize; }
uint16_t* map_store() { return scene::stores.MapBuffer; }
uint16_t* map_store_end() { return scene::stores.MapBuffer + scene::MapBufferSize / 2; }

// One decode of a pattern input into the PatternBuffer, checked: the stream ends where it was coded to
// end and yields exactly its source.
template <typename Decode>
void check_pattern_decode(const PatternInput& input, Decode decode, const char* what) {
    std::memset(pattern_store(), 0, scene::PatternBufferSize);
    const uint8_t* in = input.coded.data();
    uint8_t* out = pattern_store();
    const Unpack result = decode(in, input.coded.data() + input.coded.size(), out, pattern_store_end());
    check(result == Unpack::Ok, what);
    check(in == input.coded.data() + input.codedBytes, what);
    check(out == pattern_store() + input.source.size(), what);
    check(std::memcmp(pattern_store(), input.source.data(), input.source.size()) == 0, what);
}

Unpack decode_byte_runs(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
    return scene::unpack_byte_runs(in, inEnd, out, outEnd);
}
Unpack decode_patterns(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
    return scene::unpack_patterns(in, inEnd, out, outEnd);
}

const PatternInput& byte_run_input(Input kind) {
    auto make = [](Input k) {
        Rng rng(2);
        std::vector<uint8_t> source = k == Input::Structured ? drawn_cells()
                                      : k == Input::Worst    ? alternating_fills(OutputBytes)
                                                             : unequal_bytes(rng, OutputBytes);
        std::vector<uint8_t> coded = authoring::encode_byte_runs(source);
        // The worst cases are what they claim: one code per byte, or 64-byte literals only.
        if (k == Input::Worst) check(coded.size() == OutputBytes + 1, "byte-run worst case is not 1-byte codes");
        if (k == Input::WorstLiterals) {
            check(coded.size() == OutputBytes + (OutputBytes + 63) / 64 + 1, "byte-run worst case is not 64-byte literals");
        }
        PatternInput input = code_patterns(std::move(source), std::move(coded));
        check_pattern_decode(input, decode_byte_runs, "unpack_byte_runs does not give back its source");
        return input;
    };
    return cached<PatternInput>(kind, make);
}

const PatternInput& nibble_run_input(Input kind) {
    auto make = [](Input k) {
        Rng rng(3);
        std::vector<uint8_t> source = k == Input::Structured ? drawn_cells() : alternating_pixels(rng, OutputBytes);
        std::vector<uint8_t> coded = authoring::encode_nibble_runs(source);
        // Two nibbles per pixel: every run is 1 pixel long.
        if (k == Input::Worst) check(coded.size() == 5 + 2 * OutputBytes, "nibble-run worst case is not 1-pixel runs");
        PatternInput input = code_patterns(std::move(source), std::move(coded));
        check_pattern_decode(input, decode_patterns, "unpack_patterns (nibble runs) does not give back its source");
        return input;
    };
    return cached<PatternInput>(kind, make);
}

// One pass over all streams of a map input; false when a stream did not end well.
bool decode_maps(const MapInput& input, const uint8_t*& in, uint16_t*& out) {
    const uint8_t* const inEnd = input.coded.data() + input.coded.size();
    bool ok = true;
    for (int s = 0; s < input.streams; ++s) ok &= scene::unpack_map(in, inEnd, out, map_store_end()) == Unpack::Ok;
    return ok;
}

// 500,000 words: 97 whole frame maps and the first 3,360 words of a 98th, each its own stream as in a
// scene's data part (the run value starts afresh in each).
const MapInput& map_input(Input kind) {
    auto make = [](Input k) {
        Rng rng(4);
        MapInput input;
        input.source = k == Input::Structured ? std::vector<uint16_t>{} : unordered_words(rng, OutputWords);
        for (size_t done = 0; done < OutputWords; done += MapWordCount) {
            const size_t words = std::min<size_t>(MapWordCount, OutputWords - done);
            if (k == Input::Structured) {
                std::vector<uint16_t> map = structured_map(rng, static_cast<uint16_t>(rng.range(0, 8000)));
                input.source.insert(input.source.end(), map.begin(), map.begin() + static_cast<ptrdiff_t>(words));
            }
            const std::vector<uint8_t> stream = authoring::encode_map(std::span(input.source).subspan(done, words));
            // Every word a 2-byte code of its own.
            if (k == Input::Worst) check(stream.size() == 2 * words + 2, "map worst case is not one code per word");
            input.coded.insert(input.coded.end(), stream.begin(), stream.end());
            ++input.streams;
        }
        input.codedBytes = input.coded.size();
        input.coded.resize(input.codedBytes + FollowingBytes, 0x5A);

        std::memset(map_store(), 0, scene::MapBufferSize);
        const uint8_t* in = input.coded.data();
        uint16_t* out = map_store();
        const char* const what = "unpack_map does not give back its source";
        check(decode_maps(input, in, out), what);
        check(in == input.coded.data() + input.codedBytes, what);
        check(out == map_store() + OutputWords, what);
        check(std::memcmp(map_store(), input.source.data(), OutputBytes) == 0, what);
        return input;
    };
    return cached<MapInput>(kind, make);
}

// Output bytes per second, and the size of the input in the label.
void report(benchmark::State& state, const char* inputKind, size_t inputBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(OutputBytes));
    state.SetLabel(std::string(inputKind) + " " + std::to_string(inputBytes) + " B");
}

void copy_bytes(benchmark::State& state) {
    const std::vector<uint8_t>& source = drawn_cells();
    for (auto _ : state) {
        std::memcpy(pattern_store(), source.data(), OutputBytes);
        benchmark::ClobberMemory();
    }
    report(state, "copied", OutputBytes);
}

template <const PatternInput& (*Make)(Input), Unpack (*Decode)(const uint8_t*&, const uint8_t*, uint8_t*&, uint8_t*)>
void patterns(benchmark::State& state, Input kind) {
    const PatternInput& input = Make(kind);
    const uint8_t* const inEnd = input.coded.data() + input.coded.size();
    bool ok = true;
    for (auto _ : state) {
        const uint8_t* in = input.coded.data();
        uint8_t* out = pattern_store();
        ok &= Decode(in, inEnd, out, pattern_store_end()) == Unpack::Ok;
        benchmark::DoNotOptimize(out);
    }
    check(ok, "a timed pattern decode failed");
    report(state, "coded", input.codedBytes);
}

void maps(benchmark::State& state, Input kind) {
    const MapInput& input = map_input(kind);
    bool ok = true;
    for (auto _ : state) {
        const uint8_t* in = input.coded.data();
        uint16_t* out = map_store();
        ok &= decode_maps(input, in, out);
        benchmark::DoNotOptimize(out);
    }
    check(ok, "a timed map decode failed");
    report(state, "coded", input.codedBytes);
}

}  // namespace

void register_decoder_benchmarks() {
    constexpr auto us = benchmark::kMicrosecond;
    const auto byteRuns = patterns<byte_run_input, decode_byte_runs>;
    const auto nibbleRuns = patterns<nibble_run_input, decode_patterns>;
    timed(benchmark::RegisterBenchmark("memcpy", copy_bytes), us);
    timed(benchmark::RegisterBenchmark("byte_runs/structured", byteRuns, Input::Structured), us);
    timed(benchmark::RegisterBenchmark("byte_runs/worst_1byte_codes", byteRuns, Input::Worst), us);
    timed(benchmark::RegisterBenchmark("byte_runs/worst_literals", byteRuns, Input::WorstLiterals), us);
    timed(benchmark::RegisterBenchmark("nibble_runs/structured", nibbleRuns, Input::Structured), us);
    timed(benchmark::RegisterBenchmark("nibble_runs/worst", nibbleRuns, Input::Worst), us);
    timed(benchmark::RegisterBenchmark("map/structured", maps, Input::Structured), us);
    timed(benchmark::RegisterBenchmark("map/worst", maps, Input::Worst), us);
}

}  // namespace bench
