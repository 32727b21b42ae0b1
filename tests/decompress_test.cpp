// The decoders of the scene data codes (byte runs, nibble runs, maps): the worked streams, the edge cases
// of each code, the results at the end of the data and at the end of the store, and a comparison with a
// plain one-step-at-a-time decoder over many streams, cut and bounded at every offset near both ends so
// that the fast loop hands over to the exact loop everywhere.
//
// Every stream is decoded from a heap block of exactly its size, so that the address checker of the
// sanitizer build catches a read at or past the end of the data; every store is followed (and preceded)
// by a guard of known values that must be untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "authoring/encode.h"
#include "formats/cpu_level.h"
#include "scene/decompress.h"
#include "tests/support/test_data.h"

namespace {

using scene::Unpack;
using namespace test_data;

constexpr size_t Unbounded = std::numeric_limits<size_t>::max();

// ---- Helpers --------------------------------------------------------------------------------------------

const char* status_name(Unpack u) {
    switch (u) {
        case Unpack::Ok: return "Ok";
        case Unpack::Truncated: return "Truncated";
        case Unpack::Overflow: return "Overflow";
        case Unpack::Malformed: return "Malformed";
    }
    return "(not a result)";
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes counting_bytes(uint8_t first, size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

Bytes nibble_head(uint32_t count) {
    return {0x80, static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count)};
}

std::string describe(const Bytes& s, size_t cap) {
    std::string t = std::to_string(s.size()) + " bytes, store of " + std::to_string(cap) + ":";
    char b[8];
    for (size_t i = 0; i < s.size() && i < 48; ++i) {
        std::snprintf(b, sizeof b, " %02X", s[i]);
        t += b;
    }
    if (s.size() > 48) t += " ...";
    return t;
}

// A value from LO to HI that is one of the two ends half of the time.
size_t biased(std::mt19937& rng, size_t lo, size_t hi) {
    switch (rng() % 4) {
        case 0: return lo;
        case 1: return hi;
        default: return uniform(rng, lo, hi);
    }
}

// ---- Running the decoders -------------------------------------------------------------------------------

template <class T>
struct Result {
    Unpack status = Unpack::Malformed;
    std::vector<T> out;   // what the decoder wrote, from the store's start to its cursor
    size_t consumed = 0;  // how far the data position moved
};

constexpr size_t Guard = 96;  // elements of known values before and after the store

template <class T>
T guard_value(size_t i) {
    return static_cast<T>(0xA5C3u ^ (i * 0x9E37u));
}

// Runs DECODE over STREAM (in a heap block of exactly its size) into a store of CAP elements, and checks
// that the data position and the cursor stay inside their ranges and that nothing outside the store is
// written.
template <class T, class Decode>
Result<T> run_decoder(const Bytes& stream, size_t cap, Decode decode) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[stream.size()]);
    std::copy(stream.begin(), stream.end(), block.get());
    std::vector<T> store(Guard + cap + Guard);
    for (size_t i = 0; i < store.size(); ++i) store[i] = guard_value<T>(i);
    const uint8_t* const inBegin = block.get();
    const uint8_t* const inEnd = inBegin + stream.size();
    T* const outBegin = store.data() + Guard;
    T* const outEnd = outBegin + cap;
    const uint8_t* in = inBegin;
    T* out = outBegin;
    Result<T> r;
    r.status = decode(in, inEnd, out, outEnd);
    for (size_t i = 0; i < store.size(); ++i) {
        if (i >= Guard && i < Guard + cap) continue;
        if (store[i] != guard_value<T>(i)) {
            ADD_FAILURE() << "written outside the store, at offset " << static_cast<long>(i) - static_cast<long>(Guard)
                          << " from its start (store of " << cap << ")";
            break;
        }
    }
    if (in < inBegin || in > inEnd) {
        ADD_FAILURE() << "the data position left the data";
        return r;
    }
    if (out < outBegin || out > outEnd) {
        ADD_FAILURE() << "the cursor left the store";
        return r;
    }
    r.consumed = static_cast<size_t>(in - inBegin);
    r.out.assign(outBegin, out);
    return r;
}

Result<uint8_t> real_patterns(const Bytes& s, size_t cap) { return run_decoder<uint8_t>(s, cap, scene::unpack_patterns); }
Result<uint8_t> real_byte_runs(const Bytes& s, size_t cap) { return run_decoder<uint8_t>(s, cap, scene::unpack_byte_runs); }
Result<uint8_t> real_nibble_runs(const Bytes& s, uint32_t count, size_t cap) {
    return run_decoder<uint8_t>(s, cap, [count](const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
        return scene::unpack_nibble_runs(in, inEnd, count, out, outEnd);
    });
}
Result<uint16_t> real_map(const Bytes& s, size_t cap) { return run_decoder<uint16_t>(s, cap, scene::unpack_map); }

// ---- The plain decoder ----------------------------------------------------------------------------------
// Straight from the rules of each code, with nothing of the real decoders' loops: one byte (or nibble) at
// a time; a code is read whole before any of its output is written (a code whose bytes are not all there
// is Truncated); every element is written on its own while the store has room, and the first that does
// not fit makes it Overflow.

class Source {
public:
    Source(const Bytes& s, size_t pos) : s_(s), pos_(pos) {}
    bool byte(uint8_t& b) {
        if (pos_ >= s_.size()) return false;
        b = s_[pos_++];
        return true;
    }
    size_t pos() const { return pos_; }

private:
    const Bytes& s_;
    size_t pos_;
};

template <class T>
class Sink {
public:
    explicit Sink(size_t cap) : cap_(cap) {}
    bool put(T v) {
        if (out_.size() >= cap_) return false;
        out_.push_back(v);
        return true;
    }
    size_t size() const { return out_.size(); }
    const std::vector<T>& out() const { return out_; }

private:
    size_t cap_;
    std::vector<T> out_;
};

Result<uint8_t> plain_byte_runs(const Bytes& s, size_t start, size_t cap) {
    Source src(s, start);
    Sink<uint8_t> sink(cap);
    auto finish = [&](Unpack u) { return Result<uint8_t>{u, sink.out(), src.pos()}; };
    for (;;) {
        uint8_t k = 0;
        if (!src.byte(k)) return finish(Unpack::Truncated);
        if (k == 0x80) return finish(Unpack::Ok);
        const size_t n = (k & 0x3Fu) + 1;
        Bytes run;
        switch (k & 0xC0) {
            case 0x00: run.assign(n, 0x00); break;
            case 0x40: run.assign(n, 0xFF); break;
            case 0x80: {
                uint8_t v = 0;
                if (!src.byte(v)) return finish(Unpack::Truncated);
                run.assign(n, v);
                break;
            }
            default:
                for (size_t i = 0; i < n; ++i) {
                    uint8_t b = 0;
                    if (!src.byte(b)) return finish(Unpack::Truncated);
                    run.push_back(b);
                }
                break;
        }
        for (uint8_t b : run) {
            if (!sink.put(b)) return finish(Unpack::Overflow);
        }
    }
}

Result<uint8_t> plain_nibble_runs(const Bytes& s, size_t start, uint32_t count, size_t cap) {
    if (count == 0) return {Unpack::Malformed, {}, start};
    Sink<uint8_t> sink(cap);
    size_t nib = 0;  // nibbles taken from START on
    auto nibble = [&](unsigned& v) {
        const size_t at = start + nib / 2;
        if (at >= s.size()) return false;
        v = nib % 2 == 0 ? static_cast<unsigned>(s[at] >> 4) : static_cast<unsigned>(s[at] & 0x0F);
        ++nib;
        return true;
    };
    auto finish = [&](Unpack u) { return Result<uint8_t>{u, sink.out(), start + (nib + 1) / 2}; };
    int held = -1;
    for (;;) {
        // 1. P, X and, when bit 3 of X is set, Y.
        unsigned p = 0, x = 0, y = 0;
        if (!nibble(p) || !nibble(x)) return finish(Unpack::Truncated);
        unsigned c = (x & 7) + 1;
        if (x & 8) {
            if (!nibble(y)) return finish(Unpack::Truncated);
            c = (x & 7) * 16 + y + 9;
        }
        // 2. A held pixel pairs with the first pixel of the run.
        if (held >= 0) {
            if (!sink.put(static_cast<uint8_t>(held * 16 + static_cast<int>(p)))) return finish(Unpack::Overflow);
            held = -1;
            --c;
            if (sink.size() >= count) return finish(Unpack::Ok);
            if (c == 0) continue;
        }
        // 3. A single pixel is held; the count is not tested.
        if (c == 1) {
            held = static_cast<int>(p);
            continue;
        }
        // 4. Pairs of the run's pixel; an odd one is held; then the count is tested.
        for (unsigned i = 0; i < c / 2; ++i) {
            if (!sink.put(static_cast<uint8_t>(p * 17))) return finish(Unpack::Overflow);
        }
        if (c % 2 == 1) held = static_cast<int>(p);
        if (sink.size() >= count) return finish(Unpack::Ok);
    }
}

Result<uint8_t> plain_patterns(const Bytes& s, size_t cap) {
    if (s.empty()) return {Unpack::Truncated, {}, 0};
    if (s[0] != 0x80) return plain_byte_runs(s, 0, cap);
    if (s.size() < 5) return {Unpack::Truncated, {}, s.size()};
    const uint32_t count = formats::be32(s.data() + 1);
    return plain_nibble_runs(s, 5, count, cap);
}

Result<uint16_t> plain_map(const Bytes& s, size_t cap) {
    Source src(s, 0);
    Sink<uint16_t> sink(cap);
    auto finish = [&](Unpack u) { return Result<uint16_t>{u, sink.out(), src.pos()}; };
    uint16_t run = 0;
    for (;;) {
        uint8_t b0 = 0, b1 = 0, b2 = 0;
        if (!src.byte(b0) || !src.byte(b1)) return finish(Unpack::Truncated);
        if (b0 == 0xFF && b1 == 0xFF) return finish(Unpack::Ok);
        const uint16_t field = static_cast<uint16_t>((b0 & 0x3F) << 8 | b1);
        Words words;
        switch (b0 & 0xC0) {
            case 0x00: words.push_back(static_cast<uint16_t>(b0 << 8 | b1)); break;
            case 0x40: words.assign(b1 + 1u, run); break;
            case 0x80:
                if (!src.byte(b2)) return finish(Unpack::Truncated);
                run = field;
                words.assign(b2 + 1u, run);
                break;
            default:
                if (!src.byte(b2)) return finish(Unpack::Truncated);
                for (unsigned i = 0; i <= b2; ++i) words.push_back(static_cast<uint16_t>(field + i));
                break;
        }
        for (uint16_t w : words) {
            if (!sink.put(w)) return finish(Unpack::Overflow);
        }
    }
}

// ---- Comparing ------------------------------------------------------------------------------------------

// The status and everything written must agree; the data position must agree where the stream ended
// (after Truncated, Overflow or Malformed the data is given up and only its range is checked).
template <class T>
void expect_same(const Result<T>& real, const Result<T>& plain) {
    EXPECT_STREQ(status_name(real.status), status_name(plain.status));
    if (real.out != plain.out) {
        size_t i = 0;
        while (i < real.out.size() && i < plain.out.size() && real.out[i] == plain.out[i]) ++i;
        ADD_FAILURE() << "output differs: " << real.out.size() << " elements written, " << plain.out.size()
                      << " expected, first difference at " << i;
    }
    if (plain.status == Unpack::Ok) {
        EXPECT_EQ(real.consumed, plain.consumed);
    }
}

template <class T>
void expect_result(const Result<T>& r, Unpack status, const std::vector<T>& out, size_t consumed) {
    EXPECT_STREQ(status_name(r.status), status_name(status));
    EXPECT_EQ(r.out, out);
    if (status == Unpack::Ok) {
        EXPECT_EQ(r.consumed, consumed);
    }
}

void check_patterns(const Bytes& s, size_t cap) {
    SCOPED_TRACE("sections: " + describe(s, cap));
    expect_same(real_patterns(s, cap), plain_patterns(s, cap));
}
void check_byte_runs(const Bytes& s, size_t cap) {
    SCOPED_TRACE("byte runs: " + describe(s, cap));
    expect_same(real_byte_runs(s, cap), plain_byte_runs(s, 0, cap));
}
void check_nibble_runs(const Bytes& s, uint32_t count, size_t cap) {
    SCOPED_TRACE("nibble runs, count " + std::to_string(count) + ": " + describe(s, cap));
    expect_same(real_nibble_runs(s, count, cap), plain_nibble_runs(s, 0, count, cap));
}
void check_map(const Bytes& s, size_t cap) {
    SCOPED_TRACE("map: " + describe(s, cap));
    expect_same(real_map(s, cap), plain_map(s, cap));
}

bool failed() { return ::testing::Test::HasFailure(); }

// Decodes S with stores of 0, of exactly the size it needs, one less, one more, much more, and one random
// size below the need; and a random prefix of S with room to spare.
template <class Check, class Need>
void check_around(const Bytes& s, std::mt19937& rng, Check check, Need need) {
    const size_t full = need(s);
    std::vector<size_t> caps = {0, full, full + 1, full + 400, full + 1000};
    if (full > 0) caps.push_back(full - 1);
    if (full > 1) caps.push_back(uniform(rng, 1, full - 1));
    for (size_t cap : caps) check(s, cap);
    const Bytes part(s.begin(), s.begin() + static_cast<ptrdiff_t>(uniform(rng, 0, s.size())));
    check(part, need(part) + 400);
}

// Decodes S with every store size from 0 to 400 past its need, every prefix of S (with a store of exactly
// its need and one with room), and S followed by 1 to 80 more bytes.
template <class Check, class Need>
void sweep(const Bytes& s, std::mt19937& rng, Check check, Need need) {
    const size_t full = need(s);
    for (size_t cap = 0; cap <= full + 400 && !failed(); ++cap) check(s, cap);
    for (size_t cut = 0; cut <= s.size() && !failed(); ++cut) {
        const Bytes part(s.begin(), s.begin() + static_cast<ptrdiff_t>(cut));
        const size_t partNeed = need(part);
        check(part, partNeed);
        check(part, partNeed + 400);
    }
    Bytes longer = s;
    for (size_t extra = 1; extra <= 80 && !failed(); ++extra) {
        longer.push_back(random_byte(rng));
        check(longer, full);
        check(longer, full + 400);
    }
}

// ---- Random streams -------------------------------------------------------------------------------------

// CODES byte-run codes of every kind, with counts often 1 or 64, and the end byte.
Bytes random_byte_runs(std::mt19937& rng, size_t codes) {
    Bytes s;
    for (size_t c = 0; c < codes; ++c) {
        size_t n = biased(rng, 1, 64);
        switch (rng() % 4) {
            case 0: s.push_back(static_cast<uint8_t>(n - 1)); break;
            case 1: s.push_back(static_cast<uint8_t>(0x40 | (n - 1))); break;
            case 2:
                n = std::max<size_t>(n, 2);
                s.push_back(static_cast<uint8_t>(0x80 | (n - 1)));
                s.push_back(random_byte(rng));
                break;
            default: {
                s.push_back(static_cast<uint8_t>(0xC0 | (n - 1)));
                const Bytes copy = random_bytes(rng, n);
                s.insert(s.end(), copy.begin(), copy.end());
                break;
            }
        }
    }
    s.push_back(0x80);
    return s;
}

struct NibbleRuns {
    std::vector<uint8_t> nibbles;  // one nibble a value
    uint64_t pixels;               // pixels of all runs
};

// The nibbles packed two to a byte, high nibble first, the last low nibble random when their count is odd.
Bytes pack(std::mt19937& rng, std::vector<uint8_t> nibbles) {
    if (nibbles.size() % 2) nibbles.push_back(static_cast<uint8_t>(rng() % 16));
    Bytes bytes(nibbles.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
    return bytes;
}

// RUNS runs of random pixels: a share LONGEST of them (in percent) of the longest length, 136, the others
// short or long alike, with lengths often at the ends of their range.
NibbleRuns random_nibble_runs(std::mt19937& rng, size_t runs, unsigned longest = 0) {
    std::vector<uint8_t> nibbles;
    uint64_t pixels = 0;
    for (size_t r = 0; r < runs; ++r) {
        const uint8_t p = static_cast<uint8_t>(rng() % 16);
        nibbles.push_back(p);
        if (rng() % 100 < longest) {
            nibbles.insert(nibbles.end(), {0xF, 0xF});
            pixels += 136;
        } else if (rng() % 2) {
            const uint8_t x = static_cast<uint8_t>(biased(rng, 0, 7));
            nibbles.push_back(x);
            pixels += x + 1u;
        } else {
            const uint8_t x = static_cast<uint8_t>(biased(rng, 8, 15));
            const uint8_t y = static_cast<uint8_t>(biased(rng, 0, 15));
            nibbles.push_back(x);
            nibbles.push_back(y);
            pixels += (x & 7u) * 16 + y + 9;
        }
    }
    return {nibbles, pixels};
}

// A count for runs of PIXELS pixels: often the one that ends them, otherwise anything near or below it.
uint32_t random_count(std::mt19937& rng, uint64_t pixels) {
    const uint64_t whole = std::max<uint64_t>(pixels / 2, 1);
    switch (rng() % 4) {
        case 0: return static_cast<uint32_t>(whole);
        case 1: return static_cast<uint32_t>(std::max<uint64_t>((pixels + 1) / 2, 1));
        case 2: return static_cast<uint32_t>(uniform(rng, 1, whole + 3));
        default: return static_cast<uint32_t>(uniform(rng, 1, whole));
    }
}

// CODES map codes of every kind (none of them the end code), counts often 1 or 256, and the end code.
Bytes random_map(std::mt19937& rng, size_t codes, size_t maxCount = 255) {
    Bytes s;
    for (size_t c = 0; c < codes; ++c) {
        uint16_t v = static_cast<uint16_t>(rng() % 0x4000);
        if (rng() % 8 == 0) v = static_cast<uint16_t>(0x3FF0 + rng() % 16);
        const uint8_t count = static_cast<uint8_t>(biased(rng, 0, maxCount));
        switch (rng() % 4) {
            case 0:
                s.push_back(static_cast<uint8_t>(v >> 8));
                s.push_back(static_cast<uint8_t>(v));
                break;
            case 1:
                s.push_back(static_cast<uint8_t>(0x40 | (rng() & 0x3F)));
                s.push_back(count);
                break;
            case 2:
                s.push_back(static_cast<uint8_t>(0x80 | v >> 8));
                s.push_back(static_cast<uint8_t>(v));
                s.push_back(count);
                break;
            default:
                if (v == 0x3FFF) v = 0x3FFE;  // C0|3F FF would be the end code
                s.push_back(static_cast<uint8_t>(0xC0 | v >> 8));
                s.push_back(static_cast<uint8_t>(v));
                s.push_back(count);
                break;
        }
    }
    s.push_back(0xFF);
    s.push_back(0xFF);
    return s;
}

// One to three bytes changed, inserted or removed.
Bytes mutate(std::mt19937& rng, Bytes s) {
    const size_t edits = uniform(rng, 1, 3);
    for (size_t e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = uniform(rng, 0, s.size() - 1);
        switch (rng() % 3) {
            case 0: s[at] = random_byte(rng); break;
            case 1: s.insert(s.begin() + static_cast<ptrdiff_t>(at), random_byte(rng)); break;
            default: s.erase(s.begin() + static_cast<ptrdiff_t>(at)); break;
        }
    }
    return s;
}


size_t need_patterns(const Bytes& s) { return plain_patterns(s, Unbounded).out.size(); }
size_t need_byte_runs(const Bytes& s) { return plain_byte_runs(s, 0, Unbounded).out.size(); }
size_t need_map(const Bytes& s) { return plain_map(s, Unbounded).out.size(); }

// ---- The worked streams ---------------------------------------------------------------------------------

TEST(UnpackByteRuns, WorkedSection) {
    const Bytes in = hex("03 41 82 5A C2 11 22 33 80");
    const Bytes out = hex("00 00 00 00 FF FF 5A 5A 5A 11 22 33");
    // Through the section decoder and the byte-run decoder; with a store of exactly 12 bytes, and with
    // more data after the section and a large store (where the fast loop runs).
    const Bytes longer = cat({in, Bytes(100, 0xEE)});
    for (auto decode : {real_patterns, real_byte_runs}) {
        expect_result(decode(in, 12), Unpack::Ok, out, 9);
        expect_result(decode(longer, 4096), Unpack::Ok, out, 9);
    }
    expect_result(plain_patterns(in, 12), Unpack::Ok, out, 9);
}

TEST(UnpackNibbleRuns, WorkedSections) {
    struct Case {
        const char* what;
        Bytes section;
        Bytes out;
        size_t consumed;
    };
    const Case cases[] = {
        {"runs of 3, 1, 12 and 2 pixels; the held pixel pairs with the single one", hex("80 00 00 00 09 52 A0 38 37 10"),
         hex("55 5A 33 33 33 33 33 33 77"), 10},
        {"a run of 8 with a count of 3 writes all 4 bytes", hex("80 00 00 00 03 27"), hex("22 22 22 22"), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes runs(c.section.begin() + 5, c.section.end());
        const uint32_t count = c.section[4];
        const Bytes longer = cat({c.section, Bytes(40, 0xEE)});
        const Bytes longerRuns = cat({runs, Bytes(40, 0xEE)});
        expect_result(real_patterns(c.section, c.out.size()), Unpack::Ok, c.out, c.consumed);
        expect_result(real_patterns(longer, 4096), Unpack::Ok, c.out, c.consumed);
        expect_result(real_nibble_runs(runs, count, c.out.size()), Unpack::Ok, c.out, c.consumed - 5);
        expect_result(real_nibble_runs(longerRuns, count, 4096), Unpack::Ok, c.out, c.consumed - 5);
        expect_result(plain_patterns(c.section, c.out.size()), Unpack::Ok, c.out, c.consumed);
    }
}

TEST(UnpackMap, WorkedStream) {
    const Bytes in = hex("00 05 80 10 03 40 01 C0 20 02 01 23 FF FF");
    const Words out = {0x0005, 0x0010, 0x0010, 0x0010, 0x0010, 0x0010, 0x0010, 0x0020, 0x0021, 0x0022, 0x0123};
    expect_result(real_map(in, 11), Unpack::Ok, out, 14);
    expect_result(real_map(cat({in, Bytes(40, 0xEE)}), 4096), Unpack::Ok, out, 14);
    expect_result(plain_map(in, 11), Unpack::Ok, out, 14);
}

// ---- Edge cases of each code ----------------------------------------------------------------------------

TEST(UnpackByteRuns, ControlBytes) {
    struct Case {
        const char* what;
        Bytes in;
        Bytes out;
        size_t consumed;
    };
    const Case cases[] = {
        {"00 writes one 0x00", hex("00 80"), {0x00}, 2},
        {"3F writes 64 0x00", hex("3F 80"), Bytes(64, 0x00), 2},
        {"40 writes one 0xFF", hex("40 80"), {0xFF}, 2},
        {"7F writes 64 0xFF", hex("7F 80"), Bytes(64, 0xFF), 2},
        {"81 V writes V twice", hex("81 5A 80"), {0x5A, 0x5A}, 3},
        {"BF V writes V 64 times", hex("BF 5A 80"), Bytes(64, 0x5A), 3},
        {"C0 copies one byte", hex("C0 77 80"), {0x77}, 3},
        {"FF copies 64 bytes", cat({{0xFF}, counting_bytes(0x40, 64), {0x80}}), counting_bytes(0x40, 64), 66},
        {"a fill value of 0x80 is not the end", hex("81 80 80"), {0x80, 0x80}, 3},
        {"0x80 inside a copy is not the end", hex("C1 80 80 80"), {0x80, 0x80}, 4},
        {"bytes after the end byte are not read", hex("00 80 00"), {0x00}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes longer = cat({c.in, Bytes(100, 0x3F)});
        for (auto decode : {real_patterns, real_byte_runs}) {
            expect_result(decode(c.in, c.out.size()), Unpack::Ok, c.out, c.consumed);
            expect_result(decode(longer, 4096), Unpack::Ok, c.out, c.consumed);
        }
        expect_result(plain_byte_runs(c.in, 0, c.out.size()), Unpack::Ok, c.out, c.consumed);
    }
}

TEST(UnpackNibbleRuns, RunsAndTheStopRule) {
    struct Case {
        const char* what;
        Bytes runs;  // the nibble stream after the head
        uint32_t count;
        Bytes out;
        size_t consumed;  // from the first byte after the head
    };
    const Case cases[] = {
        {"3 F F is the longest run, 136 pixels", hex("3F F0"), 68, Bytes(68, 0x33), 2},
        {"3 7 is a run of 8", hex("37"), 4, Bytes(4, 0x33), 1},
        // 2 8 0 (9 pixels), then 4 8 1 (10 pixels) from a low nibble, ending on a byte boundary, then 5 2.
        {"a run with a third nibble from a low nibble ends on a byte boundary", hex("28 04 81 52"), 11,
         hex("22 22 22 22 24 44 44 44 44 45 55"), 4},
        // 3 8 0 (9 pixels), then 6 0 (1 pixel) from a low nibble, then 9 8 3 (12 pixels) from a low nibble.
        {"a run without a third nibble leaves the next starting in a low nibble", hex("38 06 09 83"), 11,
         hex("33 33 33 33 36 99 99 99 99 99 99"), 4},
        {"a held pixel and a run of 1 give one byte and nothing held", hex("52 A0 31"), 3, hex("55 5A 33"), 3},
        {"the count reached by the pairing byte drops the rest of the run", hex("10 27"), 1, {0x12}, 2},
        {"the pairing byte reaches the count; the untaken low nibble is lost", hex("48 07 1F"), 5,
         hex("44 44 44 44 47"), 3},
        {"the count reached by a run's own bytes keeps them all, a new held pixel is dropped", hex("10 27"), 3,
         hex("12 22 22 22"), 2},
        {"a long run passing the count is written whole", hex("1A 00"), 3, Bytes(20, 0x11), 2},
        {"runs after the count are not read", hex("37 37 37"), 4, Bytes(4, 0x33), 1},
        {"a run of 2 after a held pixel leaves its second pixel held", hex("30 51 70"), 2, hex("35 57"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes section = cat({nibble_head(c.count), c.runs});
        expect_result(real_nibble_runs(c.runs, c.count, c.out.size()), Unpack::Ok, c.out, c.consumed);
        expect_result(real_nibble_runs(cat({c.runs, Bytes(40, 0x77)}), c.count, 4096), Unpack::Ok, c.out, c.consumed);
        expect_result(real_patterns(section, c.out.size()), Unpack::Ok, c.out, c.consumed + 5);
        expect_result(real_patterns(cat({section, Bytes(40, 0x77)}), 4096), Unpack::Ok, c.out, c.consumed + 5);
        expect_result(plain_nibble_runs(c.runs, 0, c.count, c.out.size()), Unpack::Ok, c.out, c.consumed);
    }
}

TEST(UnpackMap, Codes) {
    struct Case {
        const char* what;
        Bytes in;
        Words out;
        size_t consumed;
    };
    const Case cases[] = {
        {"FF FF at once is an empty map", hex("FF FF"), {}, 2},
        {"bytes after the end code are not read", hex("FF FF 00 05"), {}, 2},
        {"C0 20 FF gives the 256 words 0x0020 to 0x011F", hex("C0 20 FF FF FF"), ascending_words(0x0020, 256), 5},
        {"an ascending run passes 0x3FFF", hex("FF F0 1F FF FF"), ascending_words(0x3FF0, 32), 5},
        {"an ascending run of one word from 0x3FFE", hex("FF FE 00 FF FF"), {0x3FFE}, 5},
        {"0x40 repeats the latest 0x80 value across a 0xC0 code", hex("80 10 01 C0 20 01 40 00 FF FF"),
         {0x0010, 0x0010, 0x0020, 0x0021, 0x0010}, 10},
        {"a later 0x80 code replaces the run value", hex("80 10 00 80 22 01 40 01 FF FF"),
         {0x0010, 0x0022, 0x0022, 0x0022, 0x0022}, 10},
        {"the run value starts at 0", hex("40 02 FF FF"), {0x0000, 0x0000, 0x0000}, 4},
        {"the low six bits of a 0x40 code are not used", hex("80 07 00 7F 01 FF FF"), {0x0007, 0x0007, 0x0007}, 7},
        {"the plain word 0x3FFF is not the end code", hex("3F FF FF FF"), {0x3FFF}, 4},
        {"a run value of 0x3FFF", hex("BF FF 00 40 00 FF FF"), {0x3FFF, 0x3FFF}, 7},
        {"runs of 256", hex("80 10 FF 40 FF FF FF"), Words(512, 0x0010), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_result(real_map(c.in, c.out.size()), Unpack::Ok, c.out, c.consumed);
        expect_result(real_map(cat({c.in, Bytes(40, 0x40)}), 4096), Unpack::Ok, c.out, c.consumed);
        expect_result(plain_map(c.in, c.out.size()), Unpack::Ok, c.out, c.consumed);
    }
}

TEST(UnpackMap, RunValueStartsAtZeroInEveryStream) {
    // The first stream sets the run value to 0x0010; the next stream's repeat still repeats 0x0000.
    for (size_t cap : {2, 4096}) {
        expect_result(real_map(hex("80 10 00 FF FF"), cap), Unpack::Ok, {0x0010}, 5);
        expect_result(real_map(hex("40 01 FF FF"), cap), Unpack::Ok, {0x0000, 0x0000}, 4);
    }
}

TEST(UnpackPatterns, FirstByteSelectsTheCode) {
    // 81 ... is a byte-run section; 80 ... is a nibble-run section whose head holds the count.
    expect_result(real_patterns(hex("81 00 80"), 2), Unpack::Ok, {0x00, 0x00}, 3);
    expect_result(real_patterns(hex("80 00 00 00 01 01"), 1), Unpack::Ok, {0x00}, 6);
    // A big-endian count: 0x00000104 = 260 bytes = 520 pixels = 4 runs of 130 (5 F 9).
    const Bytes section = cat({hex("80 00 00 01 04"), hex("5F 95 F9 5F 95 F9")});
    expect_result(real_patterns(section, 260), Unpack::Ok, Bytes(260, 0x55), 11);
}

// ---- Results at the end of the data and of the store ----------------------------------------------------

TEST(UnpackResults, DataEndingBeforeTheStream) {
    Bytes longestRuns;  // 20 runs 3 F F of 136 pixels
    for (int i = 0; i < 10; ++i) longestRuns = cat({longestRuns, hex("3F F3 FF")});
    struct Case {
        const char* what;
        Bytes in;
        Bytes out;  // written before the data ran out
    };
    const Case sections[] = {
        {"no data", {}, {}},
        {"no end byte", hex("03"), Bytes(4, 0x00)},
        {"no end byte after two codes", hex("03 41"), hex("00 00 00 00 FF FF")},
        {"a fill without its value", hex("03 85"), Bytes(4, 0x00)},
        {"a copy one byte short", hex("C3 01 02 03"), {}},
        {"a copy with nothing after its control byte", hex("FF"), {}},
        {"a nibble-run head of one byte", hex("80"), {}},
        {"a nibble-run head of four bytes", hex("80 00 00 00"), {}},
        {"a head and no runs", hex("80 00 00 00 01"), {}},
        {"a run without its third nibble", hex("80 00 00 00 01 38"), {}},
        {"runs that end short of the count", hex("80 00 00 00 02 31"), {0x33}},
        {"a held pixel and no more runs", hex("80 00 00 00 05 37 30"), Bytes(4, 0x33)},
        {"a huge count", cat({hex("80 FF FF FF FF"), longestRuns}), Bytes(20 * 68, 0x33)},
    };
    for (const Case& c : sections) {
        SCOPED_TRACE(c.what);
        expect_result(real_patterns(c.in, 4096), Unpack::Truncated, c.out, 0);
        expect_result(plain_patterns(c.in, 4096), Unpack::Truncated, c.out, 0);
        if (c.in.empty() || c.in[0] != 0x80) expect_result(real_byte_runs(c.in, 4096), Unpack::Truncated, c.out, 0);
        if (c.in.size() >= 5) {
            const uint32_t count = formats::be32(c.in.data() + 1);
            if (c.in[0] == 0x80) {
                expect_result(real_nibble_runs(Bytes(c.in.begin() + 5, c.in.end()), count, 4096), Unpack::Truncated, c.out, 0);
            }
        }
    }
    struct MapCase {
        const char* what;
        Bytes in;
        Words out;
    };
    const MapCase maps[] = {
        {"no data", {}, {}},
        {"one byte of the end code", hex("FF"), {}},
        {"no end code", hex("00 05"), {0x0005}},
        {"a word and half an end code", hex("00 05 FF"), {0x0005}},
        {"a set without its count", hex("00 05 80 10"), {0x0005}},
        {"an ascending run without its count", hex("C0 20"), {}},
        {"a repeat and half a code", hex("80 10 03 40"), Words(4, 0x0010)},
    };
    for (const MapCase& c : maps) {
        SCOPED_TRACE(c.what);
        expect_result(real_map(c.in, 4096), Unpack::Truncated, c.out, 0);
        expect_result(plain_map(c.in, 4096), Unpack::Truncated, c.out, 0);
    }
}

TEST(UnpackResults, NibbleCountZeroIsMalformed) {
    const Bytes runs = Bytes(64, 0x37);
    expect_result(real_patterns(cat({nibble_head(0), runs}), 4096), Unpack::Malformed, {}, 0);
    expect_result(real_patterns(nibble_head(0), 4096), Unpack::Malformed, {}, 0);
    expect_result(real_nibble_runs(runs, 0, 4096), Unpack::Malformed, {}, 0);
    expect_result(real_nibble_runs({}, 0, 0), Unpack::Malformed, {}, 0);
}

TEST(UnpackResults, StoreEnd) {
    struct Case {
        const char* what;
        Bytes in;
        size_t cap;
        Unpack status;
        Bytes out;
    };
    const Case sections[] = {
        {"64 zeros in a store of 64", hex("3F 80"), 64, Unpack::Ok, Bytes(64, 0x00)},
        {"64 zeros in a store of 63", hex("3F 80"), 63, Unpack::Overflow, Bytes(63, 0x00)},
        {"a full store and one more code", hex("3F 00 80"), 64, Unpack::Overflow, Bytes(64, 0x00)},
        {"a copy that fits exactly", hex("C3 01 02 03 04 80"), 4, Unpack::Ok, hex("01 02 03 04")},
        {"a copy cut by the store", hex("C3 01 02 03 04 80"), 2, Unpack::Overflow, hex("01 02")},
        {"a fill cut by the store", hex("81 5A 80"), 1, Unpack::Overflow, {0x5A}},
        {"an empty store", hex("81 5A 80"), 0, Unpack::Overflow, {}},
        {"a run of 8 with a count of 3 in a store of 4", hex("80 00 00 00 03 27"), 4, Unpack::Ok, Bytes(4, 0x22)},
        {"a run of 8 with a count of 3 in a store of 3", hex("80 00 00 00 03 27"), 3, Unpack::Overflow, Bytes(3, 0x22)},
        {"nine bytes in a store of 9", hex("80 00 00 00 09 52 A0 38 37 10"), 9, Unpack::Ok,
         hex("55 5A 33 33 33 33 33 33 77")},
        {"nine bytes in a store of 8", hex("80 00 00 00 09 52 A0 38 37 10"), 8, Unpack::Overflow,
         hex("55 5A 33 33 33 33 33 33")},
        {"the pairing byte as the last of the store", hex("80 00 00 00 01 10 27"), 1, Unpack::Ok, {0x12}},
        {"the pairing byte and an empty store", hex("80 00 00 00 01 10 27"), 0, Unpack::Overflow, {}},
        {"a run's bytes past the count need room", hex("80 00 00 00 02 10 27"), 2, Unpack::Overflow, hex("12 22")},
        {"a run's bytes past the count with room", hex("80 00 00 00 02 10 27"), 4, Unpack::Ok, hex("12 22 22 22")},
    };
    for (const Case& c : sections) {
        SCOPED_TRACE(c.what);
        expect_result(real_patterns(c.in, c.cap), c.status, c.out, c.in.size());
        expect_result(plain_patterns(c.in, c.cap), c.status, c.out, c.in.size());
    }
    struct MapCase {
        const char* what;
        Bytes in;
        size_t cap;
        Unpack status;
        Words out;
    };
    const MapCase maps[] = {
        {"256 repeats in a store of 256", hex("80 10 FF FF FF"), 256, Unpack::Ok, Words(256, 0x0010)},
        {"256 repeats in a store of 255", hex("80 10 FF FF FF"), 255, Unpack::Overflow, Words(255, 0x0010)},
        {"one word in a store of 1", hex("00 05 FF FF"), 1, Unpack::Ok, {0x0005}},
        {"one word in an empty store", hex("00 05 FF FF"), 0, Unpack::Overflow, {}},
        {"an empty map in an empty store", hex("FF FF"), 0, Unpack::Ok, {}},
        {"two words in a store of 1", hex("00 05 00 06 FF FF"), 1, Unpack::Overflow, {0x0005}},
        {"an ascending run cut by the store", hex("C0 20 FF FF FF"), 100, Unpack::Overflow, ascending_words(0x0020, 100)},
    };
    for (const MapCase& c : maps) {
        SCOPED_TRACE(c.what);
        expect_result(real_map(c.in, c.cap), c.status, c.out, c.in.size());
        expect_result(plain_map(c.in, c.cap), c.status, c.out, c.in.size());
    }
}

// ---- Against the plain decoder --------------------------------------------------------------------------

// The decoders against the plain rules, at each level of the decoders that the processor has: the base
// form, the form for AVX2 and BMI2, and the one that may also use AVX-512BW.
class UnpackDifferential : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (formats::limit_cpu_level_for_testing(GetParam()) != GetParam()) GTEST_SKIP() << "not on this processor";
    }
    void TearDown() override { formats::limit_cpu_level_for_testing(2); }
};
INSTANTIATE_TEST_SUITE_P(Levels, UnpackDifferential, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return level.param == 0 ? "Base" : level.param == 1 ? "V3" : "V4";
                         });

TEST_P(UnpackDifferential, ByteRunStreams) {
    std::mt19937 rng(0xB17E5);
    auto check = [](const Bytes& s, size_t cap) {
        check_byte_runs(s, cap);
        check_patterns(s, cap);
    };
    for (int i = 0; i < 300 && !failed(); ++i) {
        const Bytes s = random_byte_runs(rng, uniform(rng, 1, 40));
        check_around(s, rng, check, need_byte_runs);
        check_around(mutate(rng, s), rng, check, need_byte_runs);
    }
    for (int i = 0; i < 300 && !failed(); ++i) check_around(random_bytes(rng, uniform(rng, 0, 400)), rng, check, need_byte_runs);
}

// Streams long enough for the chunked walk: thousands of codes across many chunks, mostly short fills
// (so that most steps take two codes) or any kind, cut and bounded near both ends.
TEST_P(UnpackDifferential, LongByteRunStreams) {
    std::mt19937 rng(0x10C4);
    auto short_fills = [&](size_t codes) {
        Bytes s;
        for (size_t c = 0; c < codes; ++c) {
            const unsigned n = static_cast<unsigned>(uniform(rng, 1, 6));
            switch (rng() % 5) {
                case 0: s.push_back(static_cast<uint8_t>(n - 1)); break;
                case 1: s.push_back(static_cast<uint8_t>(0x40 | (n - 1))); break;
                case 2:  // a literal of bytes that look like the end code
                    s.push_back(static_cast<uint8_t>(0xC0 | (n - 1)));
                    s.resize(s.size() + n, 0x80);
                    break;
                default: s.insert(s.end(), {static_cast<uint8_t>(0x80 | n), random_byte(rng)}); break;
            }
        }
        s.push_back(0x80);
        return s;
    };
    for (int i = 0; i < 6 && !failed(); ++i) {
        Bytes s = i % 2 ? random_byte_runs(rng, uniform(rng, 200, 2500)) : short_fills(uniform(rng, 1500, 6000));
        if (i == 4) s = cat({s, random_bytes(rng, 3000)});  // another section after the end code
        check_around(s, rng, check_byte_runs, need_byte_runs);
        const size_t full = need_byte_runs(s);
        for (size_t short_by = 0; short_by <= 200 && short_by <= full && !failed(); short_by += 7) {
            check_byte_runs(s, full - short_by);
        }
        for (size_t cut = s.size() > 1300 ? s.size() - 1300 : 0; cut <= s.size() && !failed(); cut += 13) {
            check_byte_runs(Bytes(s.begin(), s.begin() + static_cast<ptrdiff_t>(cut)), full + 200);
        }
    }
}

TEST_P(UnpackDifferential, NibbleRunStreams) {
    std::mt19937 rng(0x41BB1E);
    for (int i = 0; i < 400 && !failed(); ++i) {
        const NibbleRuns runs = random_nibble_runs(rng, uniform(rng, 1, 60), i % 3 == 0 ? 90 : 0);
        const uint32_t count = random_count(rng, runs.pixels);
        const Bytes extra = random_bytes(rng, uniform(rng, 0, 12));
        const Bytes s = cat({pack(rng, runs.nibbles), extra});
        check_around(s, rng, [count](const Bytes& b, size_t cap) { check_nibble_runs(b, count, cap); },
                     [count](const Bytes& b) { return plain_nibble_runs(b, 0, count, Unbounded).out.size(); });
        check_around(cat({nibble_head(count), s}), rng, check_patterns, need_patterns);
        check_around(mutate(rng, cat({nibble_head(count), s})), rng, check_patterns, need_patterns);
    }
    // Random bytes: small counts, huge counts, any count.
    for (int i = 0; i < 300 && !failed(); ++i) {
        const Bytes s = random_bytes(rng, uniform(rng, 0, 300));
        uint32_t count = static_cast<uint32_t>(rng());
        if (i % 3 == 0) count = static_cast<uint32_t>(uniform(rng, 1, 64));
        if (i % 7 == 0) count = 0xFFFFFFFF;
        if (i % 11 == 0) count = 0;
        check_around(s, rng, [count](const Bytes& b, size_t cap) { check_nibble_runs(b, count, cap); },
                     [count](const Bytes& b) { return plain_nibble_runs(b, 0, count, Unbounded).out.size(); });
        check_around(cat({nibble_head(count), s}), rng, check_patterns, need_patterns);
    }
}

// Nibble-run streams long enough for the fast loop to run through many of its pixel chunks, of run
// lengths on either side of its 32-pixel stores, stopped by the count, the store's end and the data's end
// at many places.
TEST_P(UnpackDifferential, LongNibbleRunStreams) {
    std::mt19937 rng(0x5EED);
    struct Mix {
        const char* what;
        std::vector<unsigned> lengths;
        size_t runs;
    };
    const Mix mixes[] = {
        {"drawn: short runs, some long", {1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 16, 24, 32, 40, 136}, 6000},
        {"around one and two stores", {31, 32, 33, 34, 63, 64, 65, 66, 1, 2}, 2500},
        {"the longest runs", {136, 135, 1}, 1200},
        {"1-pixel runs", {1}, 20000},
    };
    for (const Mix& m : mixes) {
        SCOPED_TRACE(m.what);
        std::vector<uint8_t> nibbles;
        uint64_t pixels = 0;
        for (size_t i = 0; i < m.runs; ++i) {
            const unsigned c = m.lengths[rng() % m.lengths.size()];
            nibbles.push_back(static_cast<uint8_t>(rng() % 16));
            if (c <= 8) {
                nibbles.push_back(static_cast<uint8_t>(c - 1));
            } else {
                nibbles.insert(nibbles.end(), {static_cast<uint8_t>(8 | (c - 9) >> 4), static_cast<uint8_t>((c - 9) & 0xF)});
            }
            pixels += c;
        }
        const Bytes s = pack(rng, nibbles);
        const uint32_t all = static_cast<uint32_t>(pixels / 2);
        for (int i = 0; i < 24 && !failed(); ++i) {
            check_nibble_runs(s, static_cast<uint32_t>(uniform(rng, 1, all)), all + 1024);
            check_nibble_runs(s, all + 1, uniform(rng, 0, all));
            check_nibble_runs(Bytes(s.begin(), s.begin() + static_cast<ptrdiff_t>(uniform(rng, 0, s.size()))), all, all + 1024);
        }
        check_nibble_runs(s, all, all);  // ends exactly at the count, in a store just as large
    }
}

TEST_P(UnpackDifferential, MapStreams) {
    std::mt19937 rng(0x3A9);
    for (int i = 0; i < 300 && !failed(); ++i) {
        const Bytes s = random_map(rng, uniform(rng, 1, 30));
        check_around(s, rng, check_map, need_map);
        check_around(mutate(rng, s), rng, check_map, need_map);
    }
    for (int i = 0; i < 300 && !failed(); ++i) {
        Bytes s = random_bytes(rng, uniform(rng, 0, 300));
        if (i % 2 && !s.empty()) {  // an end code somewhere, so that some of them end
            const size_t at = uniform(rng, 0, s.size() - 1);
            s.insert(s.begin() + static_cast<ptrdiff_t>(at), {0xFF, 0xFF});
        }
        check_around(s, rng, check_map, need_map);
    }
}

TEST_P(UnpackDifferential, HandOverAtEveryOffsetNearTheEnds) {
    std::mt19937 rng(0x0FF5E7);
    for (int round = 0; round < 2 && !failed(); ++round) {
        // Byte runs, through both entry points.
        const Bytes bytes = random_byte_runs(rng, 50);
        sweep(bytes, rng, check_byte_runs, need_byte_runs);
        sweep(bytes, rng, check_patterns, need_patterns);

        // Nibble runs of mixed lengths and runs mostly of the longest length, that end exactly at their
        // count; and the same runs with a count that stops them early.
        for (unsigned longest : {0u, 85u}) {
            NibbleRuns runs = random_nibble_runs(rng, longest ? 40 : 80, longest);
            if (runs.pixels % 2) {  // a run of one pixel more, so that the runs end on a whole byte
                runs.nibbles.insert(runs.nibbles.end(), {0x0, 0x0});
                runs.pixels += 1;
            }
            const Bytes packed = pack(rng, runs.nibbles);
            for (uint32_t count : {static_cast<uint32_t>(runs.pixels / 2), static_cast<uint32_t>(runs.pixels / 3 + 1)}) {
                sweep(packed, rng, [count](const Bytes& b, size_t cap) { check_nibble_runs(b, count, cap); },
                      [count](const Bytes& b) { return plain_nibble_runs(b, 0, count, Unbounded).out.size(); });
                sweep(cat({nibble_head(count), packed}), rng, check_patterns, need_patterns);
            }
        }

        // Maps with small counts (so many codes fall near either end) and a few long ones.
        Bytes map = random_map(rng, 60, 24);
        map.pop_back();  // its end code removed, and more codes after
        map.pop_back();
        map = cat({map, random_map(rng, 6)});
        sweep(map, rng, check_map, need_map);
    }
}

TEST_P(UnpackDifferential, EncoderOutputs) {
    std::mt19937 rng(0xE2C0DE);
    for (int i = 0; i < 60 && !failed(); ++i) {
        Bytes data;
        switch (i % 4) {
            case 0: data = picture(rng, uniform(rng, 1, 40)); break;
            case 1: data = random_bytes(rng, uniform(rng, 1, 600)); break;
            case 2: data = Bytes(uniform(rng, 1, 3000), static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 256)); break;
            default: data = cat({picture(rng, 8), Bytes(uniform(rng, 1, 900), 0x11), random_bytes(rng, 50)}); break;
        }
        const Bytes streams[] = {authoring::encode_patterns(data), authoring::encode_byte_runs(data),
                                 authoring::encode_nibble_runs(data)};
        for (const Bytes& s : streams) {
            for (size_t cap : {data.size() - 1, data.size(), data.size() + 1, data.size() + 500}) check_patterns(s, cap);
            const Bytes part(s.begin(), s.begin() + static_cast<ptrdiff_t>(uniform(rng, 0, s.size() - 1)));
            check_patterns(part, data.size() + 500);
        }
        const Bytes nibbles(streams[2].begin() + 5, streams[2].end());
        const uint32_t count = static_cast<uint32_t>(data.size());
        for (size_t cap : {data.size() - 1, data.size(), data.size() + 500}) check_nibble_runs(nibbles, count, cap);

        Words words;
        while (words.size() < 2000) {
            const uint16_t v = static_cast<uint16_t>(rng() % 0x3F00);
            const size_t n = uniform(rng, 1, 400);
            const bool up = rng() % 2;
            for (size_t k = 0; k < n; ++k) words.push_back(static_cast<uint16_t>(up ? v + k % 0x80 : v));
        }
        const Bytes map = authoring::encode_map(words);
        for (size_t cap : {words.size() - 1, words.size(), words.size() + 1, words.size() + 500}) check_map(map, cap);
        check_map(Bytes(map.begin(), map.begin() + static_cast<ptrdiff_t>(uniform(rng, 0, map.size() - 1))), words.size());
    }
}

// A map stream whose end code falls at every place of the fast loop's step of eight codes (in either of
// its groups of four), with the next stream's codes after it and a store large enough for the fast loop
// to run up to it; the codes before it hold run-value codes and runs on either side of 16 and 32 words.
TEST_P(UnpackDifferential, MapEndCodeAtEveryPlaceOfAStep) {
    std::mt19937 rng(0xE7D5);
    for (int i = 0; i < 400 && !failed(); ++i) {
        const size_t place = static_cast<size_t>(i % 20);
        const Bytes s = cat({random_map(rng, place, i % 3 == 0 ? 40 : 255), random_map(rng, 16)});
        const size_t need = need_map(s);
        check_map(s, need + 4096);
        check_map(s, need + uniform(rng, 0, 2100));
    }
}

// Stretches of codes of one word each (single words, and repeats and ascending runs of one word, now and
// then one that sets the run value), which the fast loop may store a whole step of at once, between
// other codes and with the end code at any place in or after them.
TEST_P(UnpackDifferential, MapStretchesOfOneWordCodes) {
    std::mt19937 rng(0x51D6);
    for (int i = 0; i < 300 && !failed(); ++i) {
        Bytes s = random_map(rng, uniform(rng, 0, 6), 40);
        s.pop_back();  // its end code
        s.pop_back();
        const size_t stretch = uniform(rng, 0, 70);
        for (size_t c = 0; c < stretch; ++c) {
            const uint16_t v = static_cast<uint16_t>(rng() % 0x3FFF);  // 0x3FFF ascending would be the end code
            const unsigned pick = rng() % 16;
            const uint8_t kind = pick == 0 ? 0x80 : pick < 6 ? 0x40 : pick < 11 ? 0xC0 : 0x00;
            if (kind == 0x40) s = cat({s, Bytes{0x40, 0x00}});
            else if (kind == 0x00) s = cat({s, Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}});
            else s = cat({s, Bytes{static_cast<uint8_t>(kind | v >> 8), static_cast<uint8_t>(v), 0x00}});
        }
        s = cat({s, random_map(rng, uniform(rng, 0, 20), 40), random_map(rng, 8)});
        const size_t need = need_map(s);
        check_map(s, need + 4096);
        check_map(s, need + uniform(rng, 0, 2100));
        check_map(Bytes(s.begin(), s.begin() + static_cast<ptrdiff_t>(uniform(rng, 0, s.size()))), need + 4096);
    }
}

// Runs of 256 words, the most a step of the fast loop can store, with the store's end anywhere in the
// last 4,400 words (and the next stream's codes after the end code): the fast loop must leave them to
// the exact loop in time.
TEST_P(UnpackDifferential, MapLongestRunsNearTheStoreEnd) {
    Bytes s = hex("80 22 FF");
    for (uint8_t c = 0; c < 40; ++c)
        s = cat({s, c % 2 == 0 ? hex("40 FF") : Bytes{static_cast<uint8_t>(0xC0 | c), 0x10, 0xFF}});
    s = cat({s, hex("FF FF"), Bytes(80, 0x40)});
    const size_t need = need_map(s);
    for (size_t cut = 0; cut <= 4400 && !failed(); cut += 50) check_map(s, need - cut);
}

}  // namespace
