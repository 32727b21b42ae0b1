// Authors SAMPLE.DAT, a small scene file of this project's own: two scenes (one per pattern code) with
// drawn cells, frame maps and sprites, and a voice block between them.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "formats/colour_word.h"
#include "authoring/scene_writer.h"

namespace {

using formats::scene_colour_word;

constexpr int Cells = 16;

// Cell n: a ring of colour (n % 15) + 1 on colour 0, its radius growing with n.
std::vector<uint8_t> drawn_cells() {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < Cells; ++n) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; x += 2) {
                auto pixel = [&](int px) {
                    const double d = std::hypot(px - 3.5, y - 3.5);
                    return d < 1.0 + n * 0.2 ? (n % 15) + 1 : (d < 4.5 ? 1 : 0);
                };
                bytes.push_back(static_cast<uint8_t>(pixel(x) << 4 | pixel(x + 1)));
            }
        }
    }
    return bytes;
}

std::vector<uint16_t> tiled_map(int shift) {
    std::vector<uint16_t> words(80 * 64);
    for (int column = 0; column < 80; ++column) {
        for (int row = 0; row < 64; ++row) words[column * 64 + row] = static_cast<uint16_t>(((column + row + shift) / 4) % Cells);
    }
    return words;
}

authoring::SceneSource sample_scene(int shift, authoring::PatternCode code) {
    authoring::SceneSource scene;
    for (int i = 0; i < 64; ++i) {
        const uint16_t word = scene_colour_word(i % 8, (i / 8) % 8, (i + shift) % 8);
        scene.colours[2 * i] = static_cast<uint8_t>(word >> 8);
        scene.colours[2 * i + 1] = static_cast<uint8_t>(word);
    }
    scene.patterns = drawn_cells();
    scene.patternCode = code;
    scene.frameMaps = {tiled_map(shift), tiled_map(shift + 1)};
    authoring::SpriteSource sprite;
    sprite.x = 100;
    sprite.y = 80;
    sprite.widthPixels = 16;
    sprite.heightPixels = 24;
    sprite.cellWords = {3, 4, 5, 6, 7, 8};
    scene.sprites = {sprite};
    scene.program = {0x80, 0x03, 0x04, 0x80, 0x00};  // one frame of four ticks, then the end
    return scene;
}

// A voice block of the earlier edition: a half-second tone at 16,000 samples a second, in sign and
// magnitude.
std::vector<uint8_t> tone_voice() {
    constexpr int Samples = 8000;
    std::vector<uint8_t> block(20, 0);
    block[0] = 0;
    block[1] = 0;
    block[2] = Samples >> 8;
    block[3] = Samples & 0xFF;
    const int lengthUnits = (Samples * 1000 / 16000) / 17;
    block[16] = static_cast<uint8_t>(lengthUnits >> 8);
    block[17] = static_cast<uint8_t>(lengthUnits);
    for (int i = 0; i < Samples; ++i) {
        const double s = std::sin(2 * M_PI * 440.0 * i / 16000.0) * 100.0;
        const int magnitude = static_cast<int>(std::lround(std::fabs(s)));
        block.push_back(static_cast<uint8_t>(s >= 0 ? 0x80 | magnitude : magnitude));
    }
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelora-make-sample OUT\n");
        return 2;
    }
    const std::vector<uint8_t> file = authoring::write_scene_file({
        {0x0, authoring::write_scene_block(sample_scene(0, authoring::PatternCode::ByteRuns)), {}},
        {0x8, tone_voice(), {}},
        {0x0, authoring::write_scene_block(sample_scene(3, authoring::PatternCode::NibbleRuns)), {}},
    });
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "pelora-make-sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
