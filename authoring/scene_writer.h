// Writers of scene blocks and scene files: the inverse of the loader, used by tests and the build command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace authoring {

struct SpriteSource {
    uint16_t x = 0;             // low 12 bits stored
    uint16_t y = 0;
    uint16_t widthPixels = 0;   // cells = pixels / 8
    uint16_t heightPixels = 0;
    std::vector<uint16_t> cellWords;  // column by column; (width / 8) x (height / 8) of them
};

enum class PatternCode { Shortest, NibbleRuns, ByteRuns };

struct SceneSource {
    std::array<uint8_t, 128> colours{};        // 64 colour words as stored
    uint16_t unusedField = 0;                  // the head's uninterpreted word
    std::vector<uint8_t> patterns;             // decoded pattern bytes (32 per cell); not empty
    PatternCode patternCode = PatternCode::Shortest;
    std::vector<std::vector<uint16_t>> frameMaps;  // one stream each, usually 80 x 64 words
    std::vector<SpriteSource> sprites;
    std::vector<uint8_t> program;              // directive byte code
    std::vector<uint8_t> trailing;             // ignored bytes after the program
    std::optional<int16_t> lastFrameField;     // written instead of frameMaps.size() - 1
    std::optional<int16_t> spriteCountField;   // written instead of sprites.size()
};

// The block's bytes. Throws std::invalid_argument when a sprite's cell words do not match its size or a
// section cannot be coded.
std::vector<uint8_t> write_scene_block(const SceneSource& scene);

struct BlockSource {
    uint8_t kind = 0x0;                 // entry kind nibble: 0x0 scene, 0x8 voice, 0x1-0x7 and 0x9-0xE inert
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> entryWord;  // written instead of the worked-out entry (for hostile tables)
};

// "ABLK", the block table with its end entry, then the blocks back to back in table order. An entry holds
// its kind in the top nibble and the block's file offset - 4 in the low 28 bits.
std::vector<uint8_t> write_scene_file(const std::vector<BlockSource>& blocks);

}  // namespace authoring
