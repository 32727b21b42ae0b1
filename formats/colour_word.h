// The colour words of the game's data: three levels of 0 to 7 for red, green and blue in one 16-bit word,
// laid out one way in a scene block and another in the menu graphics files; and a level's 0 to 255 value.
#pragma once

#include <cstdint>

namespace formats {

struct ColourLevels {
    int red;    // 0 to 7
    int green;
    int blue;
};

// A scene block's colour word (big-endian as stored): red in bits 0-2, green in 4-6, blue in 8-10.
constexpr uint16_t SceneColourUnusedBits = 0xF888;
constexpr ColourLevels scene_colour_levels(uint16_t word) { return {word & 7, (word >> 4) & 7, (word >> 8) & 7}; }
// The scene colour word of three levels (each taken modulo 8).
constexpr uint16_t scene_colour_word(int red, int green, int blue) {
    return static_cast<uint16_t>((blue & 7) << 8 | (green & 7) << 4 | (red & 7));
}

// A menu graphics file's colour word: red in bits 1-3, green in 5-7, blue in 9-11.
constexpr ColourLevels menu_colour_levels(uint16_t word) { return {(word >> 1) & 7, (word >> 5) & 7, (word >> 9) & 7}; }

// The 0 to 255 value a level (taken modulo 8) shows as, and the level nearest to such a value.
constexpr uint8_t level_value(int level) { return static_cast<uint8_t>(((level & 7) * 255) / 7); }
constexpr int nearest_level(int value) { return (value * 7 + 127) / 255; }

}  // namespace formats
