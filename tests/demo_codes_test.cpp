// The demo show carries every code of the formats: each kind of byte run, both lengths of nibble run,
// each map code, and voices of both editions. The sections are found with the loader's own decoders; the
// codes are then told apart here, from the bytes as the file stores them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "scene/decompress.h"
#include "scene/scene.h"

namespace {

// A file that cannot be opened yields an empty vector, which blocks_of turns into no blocks, so
// for the earlier edition the test stops at its first assertion.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


// A copy of one block's bytes with its 4-bit kind: 0x0 is read below as a scene, 0x8 as a voice.
struct Block {
    int kind;
    std::vector<uint8_t> bytes;
};

// The blocks of a container file with their kinds, as the block table lays them out.
std::vector<Block> blocks_of(const std::vector<uint8_t>& file) {
    std::vector<Block> blocks;
    if (file.size() < 8 || std::string(file.begin(), file.begin() + 4) != "ABLK") return blocks;
    std::vector<std::pair<int, uint32_t>> entries;
    for (size_t at = 4; at + 4 <= file.size(); at += 4) {
        const uint32_t word = formats::be32(&file[at]);
        entries.push_back({static_cast<int>(word >> 28), (word & 0x7FFFFFFFu) + 4});
        if (word >> 28 == 0xF) break;
    }
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].first != 0x0 && entries[i].first != 0x8) continue;
        const uint32_t end = entries[i + 1].first == 0xF ? static_cast<uint32_t>(file.size()) : entries[i + 1].second;
        blocks.push_back({entries[i].first, {file.begin() + entries[i].second, file.begin() + end}});
    }
    return blocks;
}

// Counts of each code in the scene blocks of a file.
std::map<std::string, int> codes_of(const std::vector<Block>& blocks) {
    std::map<std::string, int> seen;
    static std::vector<uint8_t> patterns(scene::PatternBufferSize);
    static std::vector<uint16_t> words(scene::MapBufferSize / 2);
    for (const Block& block : blocks) {
        if (block.kind != 0x0) continue;
        const uint8_t* const data = block.bytes.data() + scene::BlockHeadBytes;
        const uint8_t* const end = block.bytes.data() + block.bytes.size();
        const uint8_t* in = data;
        uint8_t* out = patterns.data();
        if (scene::unpack_patterns(in, end, out, patterns.data() + patterns.size()) != scene::Unpack::Ok) {
            ADD_FAILURE() << "a pattern section of the demo does not decode";
            return seen;
        }
        if (data[0] == 0x80) {
            ++seen["nibble-run code"];
            // Runs of two nibbles (1 to 8 pixels) and of three (9 to 136).
            const size_t nibbles = 2 * static_cast<size_t>(in - data - 5);
            auto nibble = [&](size_t n) { return n % 2 == 0 ? data[5 + n / 2] >> 4 : data[5 + n / 2] & 0xF; };
            for (size_t n = 0; n + 2 <= nibbles;) {
                const bool three = (nibble(n + 1) & 8) != 0;
                ++seen[three ? "nibble run of 9 to 136" : "nibble run of 1 to 8"];
                n += three ? 3 : 2;
            }
        } else {
            ++seen["byte-run code"];
            for (const uint8_t* k = data; *k != 0x80; ++k) {
                const int n = (*k & 0x3F) + 1;
                switch (*k & 0xC0) {
                    case 0x00: ++seen["byte run of 0x00"]; break;
                    case 0x40: ++seen["byte run of 0xFF"]; break;
                    case 0x80: ++seen["byte run of a value"]; ++k; break;
                    default: ++seen["byte run copied"]; k += n; break;
                }
            }
        }
        for (int m = 0; m <= formats::be16s(block.bytes.data() + 130); ++m) {
            const uint8_t* stream = in;
            uint16_t* cursor = words.data();
            if (scene::unpack_map(in, end, cursor, words.data() + words.size()) != scene::Unpack::Ok) {
                ADD_FAILURE() << "a map stream of the demo does not decode";
                return seen;
            }
            for (const uint8_t* c = stream; !(c[0] == 0xFF && c[1] == 0xFF);) {
                switch (c[0] & 0xC0) {
                    case 0x00: ++seen["map word"]; c += 2; break;
                    case 0x40: ++seen["map repeat of the run value"]; c += 2; break;
                    case 0x80: ++seen["map run value set and repeated"]; c += 3; break;
                    default: ++seen["map ascending run"]; c += 3; break;
                }
            }
        }
    }
    return seen;
}

TEST(DemoCodes, EveryCodeOfTheFormatsIsUsed) {
    const std::vector<Block> earlier = blocks_of(read_file(PELORA_DEMO_DIR "/DEMO.DAT"));
    const std::vector<Block> later = blocks_of(read_file(PELORA_DEMO_DIR "/DEMO_R.DAT"));
    ASSERT_FALSE(earlier.empty());
    const std::map<std::string, int> seen = codes_of(earlier);
    for (const char* code : {"nibble-run code", "nibble run of 1 to 8", "nibble run of 9 to 136", "byte-run code",
                             "byte run of 0x00", "byte run of 0xFF", "byte run of a value", "byte run copied", "map word",
                             "map repeat of the run value", "map run value set and repeated", "map ascending run"}) {
        EXPECT_GT(seen.count(code) ? seen.at(code) : 0, 0) << code;
    }

    // The voice in both editions: 8-bit sign and magnitude after a 20-byte head, 16-bit words after 32.
    int voices = 0;
    for (size_t i = 0; i < earlier.size() && i < later.size(); ++i) {
        if (earlier[i].kind != 0x8) continue;
        ++voices;
        const uint32_t samples = formats::be32(earlier[i].bytes.data());
        EXPECT_EQ(earlier[i].bytes.size(), 20u + samples);
        ASSERT_EQ(later[i].kind, 0x8);
        EXPECT_EQ(formats::be32(later[i].bytes.data() + 20), samples);
        EXPECT_EQ(later[i].bytes.size(), 32u + 2u * samples);
    }
    EXPECT_EQ(voices, 1);
}

}  // namespace
