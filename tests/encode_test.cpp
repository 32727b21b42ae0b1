// The authoring encoders: every stream decodes back to exactly its input through the scene decoders and
// is read to its last byte; the byte-run code is the shortest there is and never begins with 0x80; the
// nibble-run code spends the fewest nibbles its runs allow; the pattern encoder picks the shorter code;
// the map encoder carries words above 0x3FFF inside ascending runs and never repeats a run value it has not
// set; and input a code cannot carry is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "authoring/encode.h"
#include "scene/decompress.h"
#include "tests/support/test_data.h"

namespace {

using scene::Unpack;
using namespace test_data;

// ---- Helpers --------------------------------------------------------------------------------------------

Bytes repeat(const Bytes& unit, size_t n) {  // N bytes of UNIT over and over
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = unit[i % unit.size()];
    return out;
}

Words cat_words(std::initializer_list<Words> parts) {
    Words out;
    for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}


// ---- Decoding -------------------------------------------------------------------------------------------

template <class T>
struct Decoded {
    Unpack status = Unpack::Malformed;
    std::vector<T> out;
    size_t consumed = 0;
    bool guardKept = true;  // nothing written past the store's end
};

constexpr size_t Guard = 64;

// Decodes STREAM from a heap block of exactly its size into a store of CAP elements followed by a guard.
template <class T, class Decode>
Decoded<T> decode(const Bytes& stream, size_t cap, Decode fn) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[stream.size()]);
    std::copy(stream.begin(), stream.end(), block.get());
    std::vector<T> store(cap + Guard, static_cast<T>(0xC3A5));
    const uint8_t* in = block.get();
    T* out = store.data();
    Decoded<T> d;
    d.status = fn(in, block.get() + stream.size(), out, store.data() + cap);
    d.consumed = static_cast<size_t>(in - block.get());
    d.out.assign(store.data(), out);
    for (size_t i = cap; i < store.size(); ++i) d.guardKept = d.guardKept && store[i] == static_cast<T>(0xC3A5);
    return d;
}

template <class T>
::testing::AssertionResult decodes_to(const Decoded<T>& d, const std::vector<T>& data, size_t streamSize, const char* via) {
    if (d.status != Unpack::Ok) return ::testing::AssertionFailure() << via << ": not Ok (" << static_cast<int>(d.status) << ")";
    if (d.consumed != streamSize)
        return ::testing::AssertionFailure() << via << ": read " << d.consumed << " of the stream's " << streamSize << " bytes";
    if (d.out != data) return ::testing::AssertionFailure() << via << ": " << d.out.size() << " elements differ from the input's " << data.size();
    if (!d.guardKept) return ::testing::AssertionFailure() << via << ": written past the store";
    return ::testing::AssertionSuccess();
}

// STREAM, a cell pattern section, gives back DATA in a store of exactly DATA's size, through the section
// decoder and through the decoder of its own code.
::testing::AssertionResult pattern_round_trip(const Bytes& data, const Bytes& stream) {
    if (stream.empty()) return ::testing::AssertionFailure() << "empty stream";
    auto whole = decodes_to(decode<uint8_t>(stream, data.size(), scene::unpack_patterns), data, stream.size(), "section");
    if (!whole) return whole;
    if (stream[0] != 0x80) return decodes_to(decode<uint8_t>(stream, data.size(), scene::unpack_byte_runs), data, stream.size(), "byte runs");
    if (stream.size() < 5) return ::testing::AssertionFailure() << "nibble-run head cut short";
    const uint32_t count = formats::be32(stream.data() + 1);
    if (count != data.size()) return ::testing::AssertionFailure() << "head count " << count << " for " << data.size() << " bytes";
    const Bytes runs(stream.begin() + 5, stream.end());
    return decodes_to(decode<uint8_t>(runs, data.size(),
                                      [count](const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
                                          return scene::unpack_nibble_runs(in, inEnd, count, out, outEnd);
                                      }),
                      data, runs.size(), "nibble runs");
}

::testing::AssertionResult map_round_trip(const Words& words, const Bytes& stream) {
    return decodes_to(decode<uint16_t>(stream, words.size(), scene::unpack_map), words, stream.size(), "map");
}

// ---- Samples --------------------------------------------------------------------------------------------

struct Sample {
    std::string name;
    Bytes data;
};

const std::vector<Sample>& pattern_samples() {
    static const std::vector<Sample> samples = [] {
        std::mt19937 rng(20240601);
        std::vector<Sample> s;
        for (size_t n = 1; n <= 200; ++n) {
            const std::string len = ", " + std::to_string(n) + " bytes";
            s.push_back({"random" + len, random_bytes(rng, n)});
            Bytes p = picture(rng, (n + 31) / 32);
            p.resize(n);
            s.push_back({"picture" + len, p});
            for (uint8_t v : {0x00, 0xFF, 0x33, 0x80}) s.push_back({"all " + std::to_string(v) + len, Bytes(n, v)});
            s.push_back({"alternating 00 FF" + len, repeat({0x00, 0xFF}, n)});
            s.push_back({"alternating 12 34" + len, repeat({0x12, 0x34}, n)});
            s.push_back({"11 11 22 over and over" + len, repeat({0x11, 0x11, 0x22}, n)});
        }
        s.push_back({"random, 100000 bytes", random_bytes(rng, 100000)});
        s.push_back({"picture, 3125 cells", picture(rng, 3125)});
        s.push_back({"all 0, 100000 bytes", Bytes(100000, 0x00)});
        s.push_back({"all 0x33, 100000 bytes", Bytes(100000, 0x33)});
        s.push_back({"alternating 00 FF, 100000 bytes", repeat({0x00, 0xFF}, 100000)});
        return s;
    }();
    return samples;
}

// Words of SEGMENTS runs, all at most 0x3FFF: equal runs, ascending runs and lone words, up to 600 long,
// often joining the run before them. SIZE_BOUND gets the most bytes a coding needs: 3 for each 256 words of
// a segment, and the end code.
Words map_segments(std::mt19937& rng, size_t segments, size_t* sizeBound = nullptr) {
    Words w;
    size_t bound = 2;
    for (size_t seg = 0; seg < segments; ++seg) {
        uint16_t v = static_cast<uint16_t>(rng() % 0x4000);
        switch (rng() % 6) {
            case 0: v = 0x3FFF; break;
            case 1: v = 0x3FFE; break;
            case 2:
                if (!w.empty()) v = static_cast<uint16_t>(std::min<int>(w.back() + static_cast<int>(rng() % 2), 0x3FFF));
                break;
            default: break;
        }
        size_t n = rng() % 4 == 0 ? uniform(rng, 250, 600) : uniform(rng, 1, 40);
        switch (rng() % 3) {
            case 0: w.insert(w.end(), n, v); break;
            case 1:
                n = std::min<size_t>(n, 0x4000u - v);
                for (size_t k = 0; k < n; ++k) w.push_back(static_cast<uint16_t>(v + k));
                break;
            default: n = 1; w.push_back(v); break;
        }
        bound += 3 * ((n + 255) / 256);
    }
    if (sizeBound) *sizeBound = bound;
    return w;
}

struct Coding {
    size_t bytes;  // end byte included
    size_t codes;  // end byte not included
};

// The shortest byte-run coding of DATA, and of those the one of the fewest codes: the shortest path over
// the positions 0 to n, each code an edge from the position of its first byte to the one after its last.
Coding best_byte_run_coding(const Bytes& d) {
    const size_t n = d.size();
    const Coding none{std::numeric_limits<size_t>::max(), 0};
    std::vector<Coding> best(n + 1, none);
    best[0] = {0, 0};
    auto relax = [&](size_t from, size_t to, size_t bytes) {
        const Coding c{best[from].bytes + bytes, best[from].codes + 1};
        if (c.bytes < best[to].bytes || (c.bytes == best[to].bytes && c.codes < best[to].codes)) best[to] = c;
    };
    for (size_t i = 0; i < n; ++i) {
        if (best[i].bytes == none.bytes) continue;
        for (size_t k = 1; k <= 64 && i + k <= n; ++k) relax(i, i + k, 1 + k);  // copy
        for (size_t k = 1; k <= 64 && i + k <= n && d[i + k - 1] == d[i]; ++k) {  // fill
            if (d[i] == 0x00 || d[i] == 0xFF) relax(i, i + k, 1);
            else if (k >= 2) relax(i, i + k, 2);
        }
    }
    return {best[n].bytes + 1, best[n].codes};
}

size_t fewest_byte_run_bytes(const Bytes& d) { return best_byte_run_coding(d).bytes; }

// The codes of a byte-run stream, its end byte not counted.
size_t byte_run_codes(const Bytes& s) {
    size_t codes = 0;
    for (size_t i = 0; i < s.size() && s[i] != 0x80; ++codes) {
        const uint8_t k = s[i];
        i += 1 + ((k & 0xC0) == 0x80 ? 1 : 0) + ((k & 0xC0) == 0xC0 ? (k & 0x3Fu) + 1 : 0);
    }
    return codes;
}

// The fewest nibbles of any nibble-run coding of DATA's pixels: each maximal run of equal pixels takes 3
// nibbles for every 136 pixels, and 2 more for a rest of 1 to 8 pixels or 3 for a longer rest.
size_t fewest_nibbles(const Bytes& d) {
    size_t nibbles = 0;
    const size_t pixels = d.size() * 2;
    auto pixel = [&](size_t i) { return i % 2 ? d[i / 2] & 0x0F : d[i / 2] >> 4; };
    for (size_t i = 0; i < pixels;) {
        size_t len = 1;
        while (i + len < pixels && pixel(i + len) == pixel(i)) ++len;
        nibbles += 3 * (len / 136) + (len % 136 == 0 ? 0 : len % 136 <= 8 ? 2 : 3);
        i += len;
    }
    return nibbles;
}

// False if the map stream has a 0x40 code (a repeat of the run value) before its first 0x80 code.
bool sets_the_run_value_before_repeating_it(const Bytes& s) {
    bool set = false;
    for (size_t i = 0; i + 1 < s.size();) {
        if (s[i] == 0xFF && s[i + 1] == 0xFF) break;
        switch (s[i] & 0xC0) {
            case 0x00: i += 2; break;
            case 0x40:
                if (!set) return false;
                i += 2;
                break;
            case 0x80:
                set = true;
                i += 3;
                break;
            default: i += 3; break;
        }
    }
    return true;
}

// ---- Byte-run code --------------------------------------------------------------------------------------

TEST(EncodeByteRuns, RoundTripsEverySample) {
    for (const Sample& s : pattern_samples()) {
        const Bytes stream = authoring::encode_byte_runs(s.data);
        ASSERT_FALSE(stream.empty()) << s.name;
        EXPECT_NE(stream[0], 0x80) << s.name << ": would read as the nibble-run code";
        ASSERT_TRUE(pattern_round_trip(s.data, stream)) << s.name;
    }
}

TEST(EncodeByteRuns, ShortestOnWorkedCases) {
    struct Case {
        const char* what;
        Bytes data;
        size_t size;  // end byte included
    };
    Bytes distinct64(64), distinct65(65), distinct128(128);
    for (size_t i = 0; i < 128; ++i) {
        if (i < 64) distinct64[i] = static_cast<uint8_t>(i + 1);
        if (i < 65) distinct65[i] = static_cast<uint8_t>(i + 1);
        distinct128[i] = static_cast<uint8_t>(i + 1);
    }
    const Case cases[] = {
        {"one zero: 00 80", {0x00}, 2},
        {"64 zeros: 3F 80", Bytes(64, 0x00), 2},
        {"65 zeros: two fills", Bytes(65, 0x00), 3},
        {"64 0xFF: 7F 80", Bytes(64, 0xFF), 2},
        {"one 5A: C0 5A 80 (no fill of one)", {0x5A}, 3},
        {"two 5A: 81 5A 80", {0x5A, 0x5A}, 3},
        {"64 5A: BF 5A 80", Bytes(64, 0x5A), 3},
        {"65 5A: a fill of 64 and a copy of one", Bytes(65, 0x5A), 5},
        {"130 0x77: three fills", Bytes(130, 0x77), 7},
        {"01 02 03: one copy", hex("01 02 03"), 5},
        {"01 02 02 03: one copy beats copy, fill, copy", hex("01 02 02 03"), 6},
        {"01 02 02 02 02 03: copy, fill, copy", hex("01 02 02 02 02 03"), 7},
        {"01 00 02: one copy", hex("01 00 02"), 5},
        {"01 00 00 00 02: copy, fill, copy", hex("01 00 00 00 02"), 6},
        {"00 FF 00 FF: four one-byte fills", hex("00 FF 00 FF"), 5},
        {"200 bytes of 00 FF: one byte each", repeat({0x00, 0xFF}, 200), 201},
        {"64 distinct bytes: one copy", distinct64, 66},
        {"65 distinct bytes: two copies", distinct65, 68},
        {"128 distinct bytes: two copies", distinct128, 131},
        {"one 0x80: C0 80 80", {0x80}, 3},
        {"two 0x80: 81 80 80", {0x80, 0x80}, 3},
    };
    for (const Case& c : cases) {
        const Bytes stream = authoring::encode_byte_runs(c.data);
        EXPECT_EQ(stream.size(), c.size) << c.what;
        EXPECT_EQ(fewest_byte_run_bytes(c.data), c.size) << c.what;
        EXPECT_TRUE(pattern_round_trip(c.data, stream)) << c.what;
    }
    // Of 01 00 00 02, a copy of four bytes is as short as copy, fill, copy and has fewer codes.
    EXPECT_EQ(authoring::encode_byte_runs(hex("01 00 00 02")), hex("C3 01 00 00 02 80"));
    // Where there is only one shortest coding, it is the stream.
    EXPECT_EQ(authoring::encode_byte_runs(hex("01 02 02 03")), hex("C3 01 02 02 03 80"));
    EXPECT_EQ(authoring::encode_byte_runs(hex("00 00 00 00 FF FF 5A 5A 5A 11 22 33")), hex("03 41 82 5A C2 11 22 33 80"));
    EXPECT_EQ(authoring::encode_byte_runs(hex("00 FF 00 FF")), hex("00 40 00 40 80"));
    EXPECT_EQ(authoring::encode_byte_runs(Bytes(64, 0x00)), hex("3F 80"));
    EXPECT_EQ(authoring::encode_byte_runs(hex("5A 5A")), hex("81 5A 80"));
}

// The shortest coding, and of the shortest ones one of the fewest codes.
TEST(EncodeByteRuns, ShortestOnEveryShortInputAndOnTheSamples) {
    // Every input of 1 to 7 bytes over 00, FF, 5A, A5.
    const uint8_t alphabet[] = {0x00, 0xFF, 0x5A, 0xA5};
    for (size_t n = 1; n <= 7; ++n) {
        size_t total = 1;
        for (size_t i = 0; i < n; ++i) total *= 4;
        for (size_t code = 0; code < total; ++code) {
            Bytes d(n);
            for (size_t i = 0, c = code; i < n; ++i, c /= 4) d[i] = alphabet[c % 4];
            const Bytes stream = authoring::encode_byte_runs(d);
            const Coding best = best_byte_run_coding(d);
            ASSERT_EQ(stream.size(), best.bytes) << "input number " << code << " of " << n << " bytes";
            ASSERT_EQ(byte_run_codes(stream), best.codes) << "input number " << code << " of " << n << " bytes";
            ASSERT_TRUE(pattern_round_trip(d, stream)) << "input number " << code << " of " << n << " bytes";
        }
    }
    // Runs of 1 to 100 equal bytes, so that fills and copies of every length compete.
    std::mt19937 rng(77);
    for (int i = 0; i < 300; ++i) {
        Bytes d;
        while (d.size() < 400) d.insert(d.end(), uniform(rng, 1, 100), alphabet[rng() % 4]);
        const Bytes stream = authoring::encode_byte_runs(d);
        const Coding best = best_byte_run_coding(d);
        ASSERT_EQ(stream.size(), best.bytes) << "case " << i;
        ASSERT_EQ(byte_run_codes(stream), best.codes) << "case " << i;
    }
    for (const Sample& s : pattern_samples()) {
        const Bytes stream = authoring::encode_byte_runs(s.data);
        const Coding best = best_byte_run_coding(s.data);
        ASSERT_EQ(stream.size(), best.bytes) << s.name;
        ASSERT_EQ(byte_run_codes(stream), best.codes) << s.name;
    }
}

// ---- Nibble-run code ------------------------------------------------------------------------------------

TEST(EncodeNibbleRuns, RoundTripsEverySampleInTheFewestNibbles) {
    for (const Sample& s : pattern_samples()) {
        const Bytes stream = authoring::encode_nibble_runs(s.data);
        ASSERT_TRUE(pattern_round_trip(s.data, stream)) << s.name;
        EXPECT_EQ(stream.size(), 5 + (fewest_nibbles(s.data) + 1) / 2) << s.name;
    }
}

TEST(EncodeNibbleRuns, WorkedSizes) {
    // L pixels of 3 then L pixels of 5 (L bytes): twice the nibbles of a run of L.
    auto halves = [](size_t len) {
        std::vector<uint8_t> pixels(len, 3);
        pixels.insert(pixels.end(), len, 5);
        Bytes d(len);
        for (size_t i = 0; i < len; ++i) d[i] = static_cast<uint8_t>(pixels[2 * i] << 4 | pixels[2 * i + 1]);
        return d;
    };
    struct Case {
        const char* what;
        Bytes data;
        size_t size;  // head included
    };
    const Case cases[] = {
        {"runs of 1: 2 nibbles each", halves(1), 7},
        {"runs of 8: 2 nibbles each", halves(8), 7},
        {"runs of 9: 3 nibbles each", halves(9), 8},
        {"runs of 136: 3 nibbles each", halves(136), 8},
        {"runs of 137: 136 and 1, 5 nibbles each", halves(137), 10},
        {"runs of 272: two of 136", halves(272), 11},
        {"runs of 273: two of 136 and 1", halves(273), 13},
        {"512 bytes of 0x33: 7 runs of 136 and one of 72", Bytes(512, 0x33), 17},
        {"640 bytes of 0x33: 9 runs of 136 and one of 56", Bytes(640, 0x33), 20},
        {"100000 bytes of 0x33: 1470 runs of 136 and one of 80", Bytes(100000, 0x33), 2212},
    };
    for (const Case& c : cases) {
        const Bytes stream = authoring::encode_nibble_runs(c.data);
        EXPECT_EQ(stream.size(), c.size) << c.what;
        EXPECT_TRUE(pattern_round_trip(c.data, stream)) << c.what;
    }
    EXPECT_EQ(authoring::encode_nibble_runs(Bytes(4, 0x22)), hex("80 00 00 00 04 27"));
    // Runs of 3, 1, 12 and 2 pixels; the last byte holds one nibble of the stream and one unused.
    Bytes stream = authoring::encode_nibble_runs(hex("55 5A 33 33 33 33 33 33 77"));
    ASSERT_EQ(stream.size(), 10u);
    stream[9] &= 0xF0;
    EXPECT_EQ(stream, hex("80 00 00 00 09 52 A0 38 37 10"));
}

// ---- Choosing the code ----------------------------------------------------------------------------------

TEST(EncodePatterns, PicksTheShorterCode) {
    struct Case {
        const char* what;
        Bytes data;
        bool nibbleRuns;  // the code chosen
        size_t size;
    };
    const Case cases[] = {
        {"512 bytes of 0x33: both codes take 17 bytes, the byte-run code wins the tie", Bytes(512, 0x33), false, 17},
        {"640 bytes of 0x33: nibble runs 20, byte runs 21", Bytes(640, 0x33), true, 20},
        {"100000 bytes of 0x33: nibble runs 2212, byte runs 3127", Bytes(100000, 0x33), true, 2212},
        {"100000 zeros: byte runs 1564, nibble runs 2212", Bytes(100000, 0x00), false, 1564},
        {"one byte: byte runs 3, nibble runs 7", {0x12}, false, 3},
    };
    for (const Case& c : cases) {
        const Bytes stream = authoring::encode_patterns(c.data);
        EXPECT_EQ(stream.size(), c.size) << c.what;
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream[0] == 0x80, c.nibbleRuns) << c.what;
        EXPECT_TRUE(pattern_round_trip(c.data, stream)) << c.what;
    }
    EXPECT_EQ(authoring::encode_byte_runs(Bytes(512, 0x33)).size(), 17u);
    EXPECT_EQ(authoring::encode_nibble_runs(Bytes(512, 0x33)).size(), 17u);
    EXPECT_EQ(authoring::encode_byte_runs(Bytes(640, 0x33)).size(), 21u);
    EXPECT_EQ(authoring::encode_byte_runs(Bytes(100000, 0x33)).size(), 3127u);

    for (const Sample& s : pattern_samples()) {
        const Bytes stream = authoring::encode_patterns(s.data);
        const Bytes byteRuns = authoring::encode_byte_runs(s.data);
        const Bytes nibbleRuns = authoring::encode_nibble_runs(s.data);
        EXPECT_EQ(stream, nibbleRuns.size() < byteRuns.size() ? nibbleRuns : byteRuns) << s.name;
        ASSERT_TRUE(pattern_round_trip(s.data, stream)) << s.name;
    }
}

TEST(EncodePatterns, RefusesEmptyInput) {
    EXPECT_THROW(authoring::encode_byte_runs({}), std::invalid_argument);
    EXPECT_THROW(authoring::encode_nibble_runs({}), std::invalid_argument);
    EXPECT_THROW(authoring::encode_patterns({}), std::invalid_argument);
}

// ---- Map code -------------------------------------------------------------------------------------------

TEST(EncodeMap, RoundTripsRandomAndStructuredWords) {
    std::mt19937 rng(0x3AB5);
    for (size_t n = 0; n <= 200; ++n) {
        Words w(n);
        for (uint16_t& v : w) v = static_cast<uint16_t>(rng() % 0x4000);
        const Bytes stream = authoring::encode_map(w);
        ASSERT_TRUE(map_round_trip(w, stream)) << n << " random words";
        ASSERT_TRUE(sets_the_run_value_before_repeating_it(stream)) << n << " random words";
    }
    for (int i = 0; i < 300; ++i) {
        size_t bound = 0;
        const Words w = map_segments(rng, uniform(rng, 1, 30), &bound);
        const Bytes stream = authoring::encode_map(w);
        ASSERT_TRUE(map_round_trip(w, stream)) << "case " << i;
        ASSERT_TRUE(sets_the_run_value_before_repeating_it(stream)) << "case " << i;
        EXPECT_LE(stream.size(), bound) << "case " << i;
    }
    size_t bound = 0;
    const Words large = map_segments(rng, 1000, &bound);
    ASSERT_GT(large.size(), 50000u);
    const Bytes stream = authoring::encode_map(large);
    EXPECT_TRUE(map_round_trip(large, stream));
    EXPECT_LE(stream.size(), bound);
}

TEST(EncodeMap, WorkedSizes) {
    struct Case {
        const char* what;
        Words words;
        size_t size;  // end code included
    };
    const Case cases[] = {
        {"no words: FF FF", {}, 2},
        {"one word: a plain word", {0x1234}, 4},
        {"two equal words: one set", {0x0005, 0x0005}, 5},
        {"1000 equal words: a set of 256 and three repeats", Words(1000, 0x0123), 11},
        {"1000 ascending words: four ascending runs", ascending_words(0, 1000), 14},
        {"words up to 0x40FD from 0x3FFE: one ascending run", ascending_words(0x3FFE, 256), 5},
    };
    for (const Case& c : cases) {
        const Bytes stream = authoring::encode_map(c.words);
        EXPECT_EQ(stream.size(), c.size) << c.what;
        EXPECT_TRUE(map_round_trip(c.words, stream)) << c.what;
    }
    // Streams that are the only shortest coding of their words.
    EXPECT_EQ(authoring::encode_map({}), hex("FF FF"));
    // Not 40 02: the stream does not rely on the run value it starts with.
    EXPECT_EQ(authoring::encode_map(Words{0x0000, 0x0000, 0x0000}), hex("80 00 02 FF FF"));
    EXPECT_EQ(authoring::encode_map(Words{0x0005, 0x0010, 0x0010, 0x0010, 0x0010, 0x0010, 0x0010, 0x0020, 0x0021, 0x0022, 0x0123}),
              hex("00 05 80 10 05 C0 20 02 01 23 FF FF"));
    EXPECT_EQ(authoring::encode_map(ascending_words(0x3FFE, 256)), hex("FF FE FF FF FF"));
}

TEST(EncodeMap, CarriesWordsAbove0x3FFFInAscendingRuns) {
    EXPECT_EQ(authoring::encode_map(Words{0x3FFE, 0x3FFF, 0x4000, 0x4001}), hex("FF FE 03 FF FF"));
    const Words cases[] = {
        {0x3FFE, 0x3FFF, 0x4000, 0x4001},
        {0x3FFE, 0x3FFE, 0x3FFE, 0x3FFF, 0x4000},            // an equal run before, ending on the run's start
        cat_words({Words(300, 0x3FFE), {0x3FFF, 0x4000}}),  // the same, the equal run longer than one code
        cat_words({Words(257, 0x3FFE), {0x3FFF, 0x4000}}),
        cat_words({Words(258, 0x3FFE), {0x3FFF, 0x4000}}),
        {0x0001, 0x3FFD, 0x3FFE, 0x3FFF, 0x4000, 0x0001},
        cat_words({ascending_words(0x3F10, 200), ascending_words(0x3FF0, 100)}),
        cat_words({{0x3FFF, 0x3FFF}, ascending_words(0x3FFE, 3)}),
    };
    for (const Words& w : cases) {
        Bytes stream;
        ASSERT_NO_THROW(stream = authoring::encode_map(w)) << w.size() << " words";
        EXPECT_TRUE(map_round_trip(w, stream)) << w.size() << " words";
    }
    // Random groups between ordinary segments: an equal run of the start value of an ascending run, or of
    // the value before it, then the ascending run, up to 700 words long, that ends anywhere from 0x4000 to
    // 0x40FD, then a separating word.
    std::mt19937 rng(0x4000);
    for (int i = 0; i < 300; ++i) {
        Words w = map_segments(rng, uniform(rng, 0, 4));
        for (size_t g = uniform(rng, 1, 4); g > 0; --g) {
            const size_t last = uniform(rng, 0x4000, 0x40FD);
            const size_t len = rng() % 2 ? uniform(rng, last - 0x3FFE + 1, 256) : uniform(rng, 257, 700);
            const uint16_t start = static_cast<uint16_t>(last + 1 - len);
            w.push_back(0x0000);
            w.insert(w.end(), uniform(rng, 0, 300), static_cast<uint16_t>(rng() % 2 ? start : start - 1));
            const Words up = ascending_words(start, len);
            w.insert(w.end(), up.begin(), up.end());
            w.push_back(0x0000);
        }
        Bytes stream;
        ASSERT_NO_THROW(stream = authoring::encode_map(w)) << "case " << i;
        ASSERT_TRUE(map_round_trip(w, stream)) << "case " << i;
        ASSERT_TRUE(sets_the_run_value_before_repeating_it(stream)) << "case " << i;
    }
}

TEST(EncodeMap, CarriesCrossingRunsLongerThanOneCode) {
    // Ascending runs past 0x3FFF longer than 256 words: the words above 0x3FFF are within 255 of a word at
    // or below 0x3FFE, so a coding exists, e.g. for 0x3F00..0x4000 the plain word 3F 00 and then the
    // ascending run FF 01 FF (0x3F01..0x4000).
    const Words cases[] = {
        ascending_words(0x3F00, 257),                                 // up to 0x4000
        ascending_words(0x3FFD, 257),                                 // up to 0x40FD, the highest word a run reaches
        ascending_words(0x3EFF, 258),                                 // 0x3FFF at the 257th word, then 0x4000
        ascending_words(0x3E00, 600),                                 // up to 0x4057
        cat_words({{0x3FFD, 0x3FFD}, ascending_words(0x3FFE, 256)}),  // an equal run before one that fills a code
    };
    for (const Words& w : cases) {
        Bytes stream;
        ASSERT_NO_THROW(stream = authoring::encode_map(w)) << "0x" << std::hex << w.front() << " to 0x" << w.back();
        EXPECT_TRUE(map_round_trip(w, stream)) << "0x" << std::hex << w.front() << " to 0x" << w.back();
    }
}

TEST(EncodeMap, RefusesWordsItCannotCarry) {
    const Words cases[] = {
        {0x4000},
        {0xFFFF},
        {0x1234, 0x8000, 0x1234},
        {0x3FFF, 0x4000},  // an ascending run cannot start at 0x3FFF: its code would be the end code
        {0x3FFE, 0x4000},  // not ascending
        {0x4000, 0x4001},  // an ascending run cannot start above 0x3FFF
        ascending_words(0x3FFE, 257),  // 0x40FE is more than 255 past every word at or below 0x3FFE
    };
    for (const Words& w : cases) EXPECT_THROW(authoring::encode_map(w), std::invalid_argument) << w.size() << " words";
}

}  // namespace
