// export --menu and build --menu: the menu patterns and palettes between the disc's files and a picture.
#include "tools/menu_files.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/drive_map.h"
#include "platform/headless/headless.h"
#include "scenario/scenario.h"
#include "state/setting_words.h"
#include "formats/bytes.h"
#include "formats/colour_word.h"
#include "formats/png_file.h"

namespace tools {

namespace {

// The picture holds 16 patterns across and 4 down in each half of 32 rows; the lower half repeats
// the upper in the second palette.
constexpr int Width = 128, Height = 64, Half = 32;
// 8 rows of 4 bytes, two pixels to a byte.
constexpr int PatternBytes = 32;

// Where the two editions keep the menu: file and offset of the patterns and of the palettes.
constexpr long EarlierPatterns = 4012, EarlierPalettes = 9764, LaterPalettes = 55482, LaterPatterns = 55546;

// The left pixel of a pair is the high half of the byte. For p = 1, x = 3, y = 2 the byte is 32 +
// 8 + 1 = 41, and the odd x takes its low half.
int nibble(const uint8_t* patterns, int p, int x, int y) {
    const uint8_t b = patterns[PatternBytes * p + 4 * y + x / 2];
    return x % 2 == 0 ? b >> 4 : b & 0x0F;
}

// Rounds to the nearest of the levels 0 to 7, so colours between two levels are accepted: 36 gives
// 1, 128 gives 4, 255 gives 7.
int level_of(uint8_t value) { return static_cast<int>(std::lround(value * 7.0 / 255.0)); }

// A file that cannot be opened reads as empty, which lets patch() create a missing one.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts `bytes` at `offset` of the file (kept as it is around them), creating or extending it with zeros.
formats::Result<> patch(const std::filesystem::path& path, long offset, const std::vector<uint8_t>& bytes, std::ostream& log) {
    std::vector<uint8_t> file = read_file(path);
    if (file.size() < static_cast<size_t>(offset) + bytes.size()) file.resize(static_cast<size_t>(offset) + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), file.begin() + offset);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) return formats::refuse_with("cannot write " + path.string());
    log << path.string() << '\n';
    return {};
}

}  // namespace

formats::Result<> export_menu(const std::string& disc, int remix, const std::string& outDir, std::ostream& log) {
    std::error_code error;
    if (!std::filesystem::is_directory(disc, error)) return formats::refuse_with(disc + " is not a folder");
    state::set_setting(state::Remix, static_cast<int16_t>(remix));
    const char letter = static_cast<char>('A' + state::setting(state::CdDrive));
    platform::map_drive(letter, disc.c_str());
    char advice[512];
    const bool otherEdition = scenario::edition_advice(letter, remix, advice, sizeof advice);
    if (scenario::load_mchr() < 0 || scenario::load_mpalette() < 0) {
        return formats::refuse_with(std::string("the menu files: ") + headless::last_info() +
                                    (otherEdition ? std::string(" — ") + advice : ""));
    }
    formats::IndexedImage image;
    image.width = Width;
    image.height = Height;
    image.pixels.assign(Width * Height, 0);
    for (int p = 0; p < 64; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int v = nibble(scenario::Menu.MenuPatterns, p, x, y);
                const int px = 8 * (p % 16) + x, py = 8 * (p / 16) + y;
                image.pixels[py * Width + px] = static_cast<uint8_t>(v);
                image.pixels[(py + Half) * Width + px] = static_cast<uint8_t>(16 + v);
            }
    for (int i = 0; i < 32; ++i) {
        const formats::ColourLevels level = formats::menu_colour_levels(formats::be16(scenario::Menu.MenuPalettes + 2 * i));
        image.palette.insert(image.palette.end(), {formats::level_value(level.red), formats::level_value(level.green),
                                                   formats::level_value(level.blue)});
    }
    std::filesystem::create_directories(outDir, error);
    const std::string path = (std::filesystem::path(outDir) / "menu-patterns.png").string();
    if (const std::string e = formats::write_png(path, image); !e.empty()) return formats::refuse_with(e);
    log << path << '\n';
    return {};
}

formats::Result<> build_menu(const std::string& picture, int edition, const std::string& outDir, std::ostream& log) {
    formats::IndexedImage image;
    if (const std::string e = formats::read_png(picture, image); !e.empty()) return formats::refuse_with(picture + ": " + e);
    if (image.width != Width || image.height != Height) {
        return formats::refuse_with(picture + ": a menu picture is 128 x 64, not " + std::to_string(image.width) + " x " +
                                    std::to_string(image.height));
    }
    if (image.palette.size() < 3 * 32) return formats::refuse_with(picture + ": a menu picture has the 32 colours of the two palettes");
    std::vector<uint8_t> patterns(64 * PatternBytes, 0), palettes(64, 0);
    for (int py = 0; py < Half; ++py)
        for (int px = 0; px < Width; ++px) {
            const int v = image.pixels[py * Width + px], below = image.pixels[(py + Half) * Width + px];
            const std::string at = " (" + std::to_string(px) + ", " + std::to_string(py);
            if (v > 15) {
                return formats::refuse_with(picture + ": pixel" + at + ") is entry " + std::to_string(v) +
                                            ", outside palette 0 (0 to 15)");
            }
            // An edit of one half only would be lost: both halves must show the same patterns.
            if (below != v + 16) {
                return formats::refuse_with(picture + ": pixel (" + std::to_string(px) + ", " + std::to_string(py + Half) +
                                            ") is entry " + std::to_string(below) + ", not " + std::to_string(v + 16) +
                                            " as the pattern above it");
            }
            const int p = 16 * (py / 8) + px / 8, x = px % 8, y = py % 8;
            uint8_t& b = patterns[PatternBytes * p + 4 * y + x / 2];
            b = static_cast<uint8_t>(x % 2 == 0 ? (b & 0x0F) | (v << 4) : (b & 0xF0) | v);
        }
    for (int i = 0; i < 32; ++i) {
        const uint8_t* rgb = &image.palette[3 * i];
        const uint16_t w = static_cast<uint16_t>((level_of(rgb[0]) << 1) | (level_of(rgb[1]) << 5) | (level_of(rgb[2]) << 9));
        palettes[2 * i] = static_cast<uint8_t>(w >> 8);
        palettes[2 * i + 1] = static_cast<uint8_t>(w);
    }
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    const std::filesystem::path dir(outDir);
    if (edition == 0) {
        if (formats::Result<> patched = patch(dir / "MSTART.BIN", EarlierPatterns, patterns, log); !patched) return patched;
        return patch(dir / "SSTART.BIN", EarlierPalettes, palettes, log);
    }
    // The later edition reads the first 14 patterns of each group of 16, then the pairs 14 and 15.
    std::vector<uint8_t> later(palettes);
    for (int g = 0; g < 4; ++g) later.insert(later.end(), patterns.begin() + 512 * g, patterns.begin() + 512 * g + 448);
    for (int g = 0; g < 4; ++g) later.insert(later.end(), patterns.begin() + 512 * g + 448, patterns.begin() + 512 * (g + 1));
    return patch(dir / "KOTANIME.BIN", LaterPalettes, later, log);
}

}  // namespace tools
