// The pictures of every scene, drawn cell by cell with the compositor's own pixel rules:
//   scene-PP-patterns.png   the cell patterns, 16 to a row, pixel value v as palette entry v
//   scene-PP-map-FF.png     frame map FF as plane B shows it (entry 32 + v), 640 x 512
//   scene-PP-sprite-SS.png  sprite SS as drawn (entry 16 + v), its pixel 0 transparent (entry 16)
#include "tools/export.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "scene/bytes.h"
#include "scene/scene.h"
#include "tools/png_file.h"
#include "video/video.h"

namespace tools {

namespace {

constexpr int SheetColumns = 16;
constexpr uint8_t SpriteClear = 16;  // a sprite's pixel 0: the entry of line 1 that sprites never show

// The scene's palette as the player sets it, read back from the colour table (blue, green, red, 0).
std::vector<uint8_t> scene_palette(const scene::Scene& s) {
    video::load_palette(s.colours);
    std::vector<uint8_t> rgb(3 * video::PaletteEntries);
    const uint8_t* table = video::colour_table();
    for (int i = 0; i < video::PaletteEntries; ++i) {
        rgb[3 * i] = table[4 * i + 2];
        rgb[3 * i + 1] = table[4 * i + 1];
        rgb[3 * i + 2] = table[4 * i];
    }
    return rgb;
}

std::string name(int position, const char* what, int index) {
    char text[64];
    if (index < 0) std::snprintf(text, sizeof text, "scene-%02d-%s.png", position, what);
    else std::snprintf(text, sizeof text, "scene-%02d-%s-%02d.png", position, what, index);
    return text;
}

}  // namespace

std::string export_scene_pictures(const std::string& outDir, std::ostream& log) {
    std::error_code failed;
    std::filesystem::create_directories(outDir, failed);
    if (failed) return "cannot create " + outDir + ": " + failed.message();
    video::init_frame_header();
    video::create_display_palette();

    auto write = [&](const std::string& file, const IndexedImage& image) -> std::string {
        const std::string path = (std::filesystem::path(outDir) / file).string();
        const std::string error = write_png(path, image);
        if (!error.empty()) return "cannot write " + path + ": " + error;
        log << path << '\n';
        return "";
    };

    for (int position = 0; position < scene::MaxPositions; ++position) {
        if (scene::Load.EntryKind[position] != scene::SceneEntry || position > scene::Load.LastPosition) continue;
        const scene::Scene& s = scene::Load.scenes[position];
        if (s.patternStart == nullptr) continue;
        const std::vector<uint8_t> palette = scene_palette(s);
        video::set_pattern_base(s.patternStart);

        // The sheet: every whole pattern the scene decoded, and a last partial one padded with 0.
        const int cells = static_cast<int>((s.patternBytes + scene::PatternBytes - 1) / scene::PatternBytes);
        if (cells > 0) {
            IndexedImage sheet;
            sheet.width = 8 * std::min(cells, SheetColumns);
            sheet.height = 8 * ((cells + SheetColumns - 1) / SheetColumns);
            sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
            sheet.palette = palette;
            for (int n = 0; n < cells; ++n) {
                uint8_t pattern[scene::PatternBytes] = {};
                const uint32_t start = static_cast<uint32_t>(n) * scene::PatternBytes;
                for (uint32_t b = 0; b < scene::PatternBytes && start + b < s.patternBytes; ++b) pattern[b] = s.patternStart[start + b];
                uint8_t* at = sheet.pixels.data() + static_cast<size_t>(8 * (n / SheetColumns)) * sheet.width + 8 * (n % SheetColumns);
                video::draw_cell_into(at, sheet.width, pattern, video::PixelRule::PlaneA);
            }
            if (std::string e = write(name(position, "patterns", -1), sheet); !e.empty()) return e;
        }

        for (int f = 0; f <= s.lastFrame && f < scene::MaxFrameMaps; ++f) {
            IndexedImage map;
            map.width = 8 * scene::MapColumns;
            map.height = 8 * scene::MapRows;
            map.pixels.assign(static_cast<size_t>(map.width) * map.height, 0);
            map.palette = palette;
            // Words a short map did not yield show as the compositor reads them.
            const uint16_t* words = video::whole_map(s.frameMaps[f]);
            for (int c = 0; c < scene::MapColumns; ++c) {
                for (int r = 0; r < scene::MapRows; ++r) {
                    const uint32_t word = words[c * scene::MapRows + r];
                    uint8_t* at = map.pixels.data() + static_cast<size_t>(8 * r) * map.width + 8 * c;
                    video::draw_cell_into(at, map.width, video::cell_pattern(word), video::PixelRule::PlaneB);
                }
            }
            if (std::string e = write(name(position, "map", f), map); !e.empty()) return e;
        }

        for (int i = 0; i < s.spriteCount && i < scene::MaxSprites; ++i) {
            const scene::Sprite* sprite = s.sprites[i];
            if (sprite == nullptr || sprite->widthCells == 0 || sprite->heightCells == 0) continue;
            IndexedImage picture;
            picture.width = 8 * sprite->widthCells;
            picture.height = 8 * sprite->heightCells;
            picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, SpriteClear);
            picture.palette = palette;
            picture.transparent = SpriteClear;
            const uint8_t* cellWords = sprite->cellWords();
            for (int column = 0; column < sprite->widthCells; ++column) {
                for (int row = 0; row < sprite->heightCells; ++row) {
                    const uint8_t* w = cellWords + 2 * (column * sprite->heightCells + row);
                    uint8_t* at = picture.pixels.data() + static_cast<size_t>(8 * row) * picture.width + 8 * column;
                    video::draw_cell_into(at, picture.width, video::cell_pattern(scene::be16(w)),
                                          video::PixelRule::Sprite);
                }
            }
            if (std::string e = write(name(position, "sprite", i), picture); !e.empty()) return e;
        }
    }
    return "";
}

}  // namespace tools
