// write_scene_block and write_scene_file.
#include "authoring/scene_writer.h"

#include <stdexcept>

#include "authoring/encode.h"
#include "formats/bytes.h"

namespace authoring {

namespace {

using formats::append_be16;
using formats::append_be32;

}  // namespace

std::vector<uint8_t> write_scene_block(const SceneSource& scene) {
    std::vector<uint8_t> out(scene.colours.begin(), scene.colours.end());
    formats::append_be16(out, scene.unusedField);
    formats::append_be16(out, static_cast<uint16_t>(scene.lastFrameField.value_or(static_cast<int16_t>(scene.frameMaps.size()) - 1)));
    formats::append_be16(out, static_cast<uint16_t>(scene.spriteCountField.value_or(static_cast<int16_t>(scene.sprites.size()))));

    std::vector<uint8_t> patterns;
    switch (scene.patternCode) {
        case PatternCode::Shortest: patterns = encode_patterns(scene.patterns); break;
        case PatternCode::NibbleRuns: patterns = encode_nibble_runs(scene.patterns); break;
        case PatternCode::ByteRuns: patterns = encode_byte_runs(scene.patterns); break;
    }
    out.insert(out.end(), patterns.begin(), patterns.end());
    for (const auto& map : scene.frameMaps) {
        const std::vector<uint8_t> stream = encode_map(map);
        out.insert(out.end(), stream.begin(), stream.end());
    }
    for (const SpriteSource& sprite : scene.sprites) {
        const size_t cells = static_cast<size_t>((sprite.widthPixels & 0xFFF) / 8) * ((sprite.heightPixels & 0xFFF) / 8);
        if (sprite.cellWords.size() != cells) throw std::invalid_argument("a sprite's cell words do not match its size");
        formats::append_be16(out, sprite.x);
        formats::append_be16(out, sprite.y);
        formats::append_be16(out, sprite.widthPixels);
        formats::append_be16(out, sprite.heightPixels);
        for (uint16_t word : sprite.cellWords) formats::append_be16(out, word);
    }
    if (scene.program.size() > 0xFFFF) throw std::invalid_argument("a directive program is longer than 65,535 bytes");
    formats::append_be16(out, static_cast<uint16_t>(scene.program.size()));
    out.insert(out.end(), scene.program.begin(), scene.program.end());
    out.insert(out.end(), scene.trailing.begin(), scene.trailing.end());
    return out;
}

std::vector<uint8_t> write_scene_file(const std::vector<BlockSource>& blocks) {
    std::vector<uint8_t> out = {'A', 'B', 'L', 'K'};
    uint32_t offset = static_cast<uint32_t>(4 + 4 * (blocks.size() + 1));
    for (const BlockSource& block : blocks) {
        formats::append_be32(out, block.entryWord.value_or(static_cast<uint32_t>(block.kind & 0xF) << 28 | ((offset - 4) & 0x0FFFFFFF)));
        offset += static_cast<uint32_t>(block.bytes.size());
    }
    formats::append_be32(out, 0xF0000000u);
    for (const BlockSource& block : blocks) out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    return out;
}

}  // namespace authoring
