// The pattern and map encoders.
#include "authoring/encode.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "formats/bytes.h"

namespace authoring {

std::vector<uint8_t> encode_byte_runs(std::span<const uint8_t> in) {
    const size_t n = in.size();
    if (n == 0) throw std::invalid_argument("the byte-run code cannot carry an empty section");
    constexpr size_t MaxRun = 64;
    // equal[i]: how many bytes from i equal in[i], at most 64.
    std::vector<uint8_t> equal(n);
    for (size_t i = n; i-- > 0;) {
        equal[i] = (i + 1 < n && in[i + 1] == in[i]) ? static_cast<uint8_t>(std::min<size_t>(equal[i + 1] + 1, MaxRun)) : 1;
    }
    // cost[i]: fewest bytes that code in[i..n), and among those the fewest codes (each code is one step
    // of the decoder's serial loop, so fewer codes decode faster); packed as bytes << 32 | codes.
    // step[i]: the code chosen there (length, literal or fill).
    constexpr uint64_t Never = std::numeric_limits<uint64_t>::max();
    constexpr uint64_t OneCode = 1;
    auto bytes = [](uint64_t b) { return b << 32; };
    std::vector<uint64_t> cost(n + 1, Never);
    std::vector<uint8_t> length(n), literal(n);
    cost[n] = 0;
    for (size_t i = n; i-- > 0;) {
        const bool cheapFill = in[i] == 0x00 || in[i] == 0xFF;
        // A fill of any other value needs at least two bytes: a count of one would be the end byte 0x80.
        for (size_t k = cheapFill ? 1 : 2; k <= equal[i]; ++k) {
            const uint64_t c = bytes(cheapFill ? 1 : 2) + OneCode + cost[i + k];
            if (c < cost[i]) {
                cost[i] = c;
                length[i] = static_cast<uint8_t>(k);
                literal[i] = 0;
            }
        }
        for (size_t k = 1; k <= MaxRun && i + k <= n; ++k) {
            const uint64_t c = bytes(1 + k) + OneCode + cost[i + k];
            if (c < cost[i]) {
                cost[i] = c;
                length[i] = static_cast<uint8_t>(k);
                literal[i] = 1;
            }
        }
    }
    std::vector<uint8_t> out;
    out.reserve((cost[0] >> 32) + 1);
    for (size_t i = 0; i < n; i += length[i]) {
        const uint8_t count = static_cast<uint8_t>(length[i] - 1);
        if (literal[i]) {
            out.push_back(static_cast<uint8_t>(0xC0 | count));
            out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(i), in.begin() + static_cast<ptrdiff_t>(i + length[i]));
        } else if (in[i] == 0x00) {
            out.push_back(count);
        } else if (in[i] == 0xFF) {
            out.push_back(static_cast<uint8_t>(0x40 | count));
        } else {
            out.push_back(static_cast<uint8_t>(0x80 | count));
            out.push_back(in[i]);
        }
    }
    out.push_back(0x80);
    return out;
}

std::vector<uint8_t> encode_nibble_runs(std::span<const uint8_t> in) {
    if (in.empty()) throw std::invalid_argument("the nibble-run code cannot carry an empty section");
    if (in.size() > 0xFFFFFFFFu) throw std::invalid_argument("too many bytes for the nibble-run head");
    std::vector<uint8_t> nibbles;
    const size_t pixels = in.size() * 2;
    auto pixel = [&](size_t i) -> uint8_t { return (i & 1) ? in[i >> 1] & 0xF : in[i >> 1] >> 4; };
    for (size_t i = 0; i < pixels;) {
        const uint8_t p = pixel(i);
        size_t run = 1;
        while (i + run < pixels && run < 136 && pixel(i + run) == p) ++run;
        nibbles.push_back(p);
        if (run <= 8) {
            nibbles.push_back(static_cast<uint8_t>(run - 1));
        } else {
            const size_t extra = run - 9;  // 0 to 127: X carries the top three bits, Y the low four
            nibbles.push_back(static_cast<uint8_t>(8 | (extra >> 4)));
            nibbles.push_back(static_cast<uint8_t>(extra & 0xF));
        }
        i += run;
    }
    std::vector<uint8_t> out(5 + (nibbles.size() + 1) / 2, 0);
    const uint32_t count = static_cast<uint32_t>(in.size());
    out[0] = 0x80;
    formats::put_be32(out.data() + 1, count);
    for (size_t i = 0; i < nibbles.size(); ++i) out[5 + i / 2] |= static_cast<uint8_t>((i & 1) ? nibbles[i] : nibbles[i] << 4);
    return out;
}

std::vector<uint8_t> encode_patterns(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> byteRuns = encode_byte_runs(bytes);
    std::vector<uint8_t> nibbleRuns = encode_nibble_runs(bytes);
    return nibbleRuns.size() < byteRuns.size() ? nibbleRuns : byteRuns;
}

std::vector<uint8_t> encode_map(std::span<const uint16_t> words) {
    constexpr size_t MaxRun = 256;
    constexpr uint16_t LargestPlain = 0x3FFF;
    const size_t n = words.size();
    // How many words from i climb by one each, at most `cap`.
    auto ascending_from = [&](size_t i, size_t cap = 256) {
        size_t a = 1;
        while (i + a < n && a < cap && words[i + a] == static_cast<uint16_t>(words[i] + a)) ++a;
        return a;
    };
    auto reaches_high = [&](size_t i, size_t a) {
        for (size_t k = 0; k < a; ++k) {
            if (words[i + k] > LargestPlain) return true;
        }
        return false;
    };
    std::vector<uint8_t> out;
    int run = -1;  // the decoder's run value, unknown until the first set
    for (size_t i = 0; i < n;) {
        const uint16_t w = words[i];
        size_t equal = 1;
        while (i + equal < n && equal < MaxRun && words[i + equal] == w) ++equal;
        // 0x3FFF cannot start an ascending run: its code would be the end bytes 0xFF 0xFF. A climb that
        // passes 0x3FFF must therefore end in a code that starts at or below 0x3FFE: when the climb is
        // longer than one code, the codes before the last are cut short so that the last one reaches its
        // end. (No climb that can be coded is longer than 0x40FE words.)
        size_t ascending = 1;
        if (w < LargestPlain) {
            const size_t whole = ascending_from(i, 0x40FE);
            ascending = whole > MaxRun && reaches_high(i, whole) ? std::min(MaxRun, whole - MaxRun) : std::min(MaxRun, whole);
        }
        if (w > LargestPlain) {
            char text[96];
            std::snprintf(text, sizeof text, "cell word 0x%04X at index %zu cannot be coded", w, i);
            throw std::invalid_argument(text);
        }
        // Words above 0x3FFF must ride on an ascending run; when one starts at the last equal word, stop
        // the equal run short of it.
        if (equal >= 2 && words[i + equal - 1] < LargestPlain) {
            const size_t tail = ascending_from(i + equal - 1);
            if (tail >= 2 && reaches_high(i + equal - 1, tail)) --equal;
        }
        if (ascending >= 2 && (ascending > equal || reaches_high(i, ascending))) {
            out.push_back(static_cast<uint8_t>(0xC0 | w >> 8));
            out.push_back(static_cast<uint8_t>(w));
            out.push_back(static_cast<uint8_t>(ascending - 1));
            i += ascending;
        } else if (run == w) {
            out.push_back(0x40);
            out.push_back(static_cast<uint8_t>(equal - 1));
            i += equal;
        } else if (equal >= 2) {
            out.push_back(static_cast<uint8_t>(0x80 | w >> 8));
            out.push_back(static_cast<uint8_t>(w));
            out.push_back(static_cast<uint8_t>(equal - 1));
            run = w;
            i += equal;
        } else {
            out.push_back(static_cast<uint8_t>(w >> 8));
            out.push_back(static_cast<uint8_t>(w));
            i += 1;
        }
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    return out;
}

}  // namespace authoring
