// Encoders for the three codes of a scene block: each produces a compact stream that the matching
// decoder turns back into exactly its input. They throw std::invalid_argument for input the code cannot
// carry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace authoring {

// Byte-run code, ending 0x80 included; the shortest encoding, and of those the one with the fewest codes
// (dynamic programming over the input).
// The input must not be empty: an empty section would begin with 0x80 and read as the nibble-run code.
std::vector<uint8_t> encode_byte_runs(std::span<const uint8_t> bytes);

// Nibble-run code with its 5-byte head (0x80 and the byte count); the input must not be empty.
std::vector<uint8_t> encode_nibble_runs(std::span<const uint8_t> bytes);

// Whichever of the two pattern codes is shorter (the byte-run code when they tie).
std::vector<uint8_t> encode_patterns(std::span<const uint8_t> bytes);

// Map code, ending 0xFF 0xFF included. Relies on no run value from before the stream. Words above
// 0x3FFF can only be carried inside an ascending run that starts at or below 0x3FFE.
std::vector<uint8_t> encode_map(std::span<const uint16_t> words);

}  // namespace authoring
