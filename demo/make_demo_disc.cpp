// Draws the demo game disc's pictures at build time, into the folder given, and writes its menu files:
//   card_NAME.png   plane B of scene file NAME: a sky, hills and the scene's words, line 2
//   menu_NAME.png   the menu block of NAME's choice, from row 32 of column 0 down, line 3 (menu colours)
//   react_NAME.png  what plane A shows after NAME's choice: one page per answer, line 0 (0 clear)
//   MSTART.BIN, SSTART.BIN  the earlier edition's menu patterns (at 4,012) and palettes (at 9,764)
//   KOTANIME.BIN            the later edition's palettes (at 55,482) and patterns behind them
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "demo/art.h"

namespace {

using demo_art::Canvas;
using demo_art::text;

// Plane B, line 2: 32 night, 33-36 sky bands, 37 words, 38 hills, 39 far hills, 40 the landmark.
Canvas card(const std::vector<std::string>& words, int landmark) {
    Canvas c(640, 512, 32);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) c.set(x, y, static_cast<uint8_t>(33 + std::min(3, (y * 8 / 160 + (x + y) % 2) / 2)));
    for (int x = 0; x < 320; ++x) {
        const int far = 150 + (x * 7 % 23) / 3 + (x / 40 % 2) * 6;
        c.rect(x, far, 1, 224 - far, 39);
        const int near = 180 + ((x / 16) % 3) * 3;
        c.rect(x, near, 1, 224 - near, 38);
    }
    switch (landmark) {
        case 1: c.rect(150, 120, 20, 62, 40); c.rect(120, 130, 80, 6, 40); break;            // a signpost
        case 2: for (int i = 0; i < 5; ++i) c.rect(30 + 60 * i, 110, 14, 75, 40); break;     // trees
        case 3: c.rect(0, 196, 320, 10, 40); break;                                          // the river
        case 4: c.rect(120, 120, 80, 62, 40); c.rect(110, 108, 100, 12, 37); break;          // a house
        case 5: c.rect(140, 110, 40, 72, 40); c.rect(156, 140, 8, 8, 37); break;             // a door
        default: break;
    }
    int y = 24;
    for (const std::string& w : words) {
        const int scale = y == 24 ? 3 : 2;
        text(c, (320 - static_cast<int>(w.size()) * 6 * scale) / 2, y, scale, w, 37);
        y += 8 * scale + 10;
    }
    return c;
}

// The menu block, line 3: 49 border, 50 panel, 51 words; one item per 16 rows.
Canvas menu(const std::vector<std::string>& items, int columns) {
    Canvas c(640, 512, 48);
    const int w = 8 * columns, h = 16 * static_cast<int>(items.size());
    c.rect(0, 256, w, h, 49);
    c.rect(1, 257, w - 2, h - 2, 50);
    for (size_t i = 0; i < items.size(); ++i) text(c, 20, 256 + 16 * static_cast<int>(i) + 5, 1, items[i], 51);
    return c;
}

// Plane A, line 0: the answer's words on its page (answer 0 top left, 1 bottom left, 2 top right).
Canvas reactions(const std::vector<std::string>& answers) {
    Canvas c(640, 512, 0);
    const int pages[3][2] = {{0, 0}, {0, 256}, {320, 0}};
    for (size_t i = 0; i < answers.size() && i < 3; ++i) {
        const int x = pages[i][0], y = pages[i][1];
        c.rect(x + 20, y + 88, 280, 32, 2);
        text(c, x + (320 - static_cast<int>(answers[i].size()) * 12) / 2, y + 97, 2, answers[i], 1);
    }
    return c;
}

// The cursor: a pointing hand of 16 x 16 pixels in nibbles (4 fill, 5 outline), as four patterns.
void cursor(uint8_t* patterns, int topLeft, int topRight, int bottomLeft, int bottomRight, uint8_t fill, uint8_t line) {
    static const char* shape[16] = {
        "................", "..5.............", "..55............", "..545...........",
        "..5445..........", "..54445.........", "..544445........", "..5444445.......",
        "..54444445......", "..544444445.....", "..54444555......", "..5455445.......",
        "..55..5445......", "..5....545......", ".......55.......", "................",
    };
    const int cells[4] = {topLeft, topRight, bottomLeft, bottomRight};
    for (int q = 0; q < 4; ++q) {
        uint8_t* cell = patterns + 32 * cells[q];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; col += 2) {
                auto nibble = [&](int x) -> uint8_t {
                    const char ch = shape[(q / 2) * 8 + row][(q % 2) * 8 + x];
                    return ch == '4' ? fill : ch == '5' ? line : 0;
                };
                cell[4 * row + col / 2] = static_cast<uint8_t>((nibble(col) << 4) | nibble(col + 1));
            }
        }
    }
}

// A menu colour word: red in bits 1-3, green 5-7, blue 9-11.
void colour(uint8_t* at, int r, int g, int b) {
    const uint16_t w = static_cast<uint16_t>((r << 1) | (g << 5) | (b << 9));
    at[0] = static_cast<uint8_t>(w >> 8);
    at[1] = static_cast<uint8_t>(w);
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "make_demo_disc: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_disc DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    struct Scene {
        const char* name;
        std::vector<std::string> words;
        int landmark;
        std::vector<std::string> items;
        int columns;
        std::vector<std::string> answers;
    };
    const std::vector<Scene> scenes = {
        {"C100", {"PELORA", "A SHORT TALE"}, 0, {}, 0, {}},
        {"OP1", {"PRESS SPACE", "TO BEGIN"}, 2, {}, 0, {}},
        {"OP_TOVA", {"THE WAY", "OF TOVA"}, 3, {}, 0, {}},
        {"C001", {"CROSSROADS", "WHICH WAY?"}, 1, {"FOREST PATH", "RIVER PATH"}, 15, {}},
        {"C002", {"THE FOREST"}, 2, {"WHISTLE", "SING", "HUM"}, 12, {"A BIRD WHISTLES BACK", "THE TREES LISTEN", "A BEE HUMS ALONG"}},
        {"C003", {"THE RIVER"}, 3, {"SWIM", "WAIT"}, 12, {"COLD BUT FUN", "A BOAT COMES BY"}},
        {"C021", {"AN INN", "REST HERE"}, 4, {}, 0, {}},
        {"C004", {"A DOOR", "IN THE HILLS"}, 5, {"OPEN THE DOOR", "GO HOME"}, 16, {}},
        {"C005", {"THE END", "A NEW WORLD"}, 5, {}, 0, {}},
        {"C006", {"THE END", "HOME AGAIN"}, 4, {}, 0, {}},
    };
    bool ok = true;
    for (const Scene& s : scenes) {
        ok = card(s.words, s.landmark).save(dir + "card_" + s.name + ".png") && ok;
        if (!s.items.empty()) ok = menu(s.items, s.columns).save(dir + "menu_" + s.name + ".png") && ok;
        if (!s.answers.empty()) ok = reactions(s.answers).save(dir + "react_" + s.name + ".png") && ok;
    }
    // The menu patterns: 64, of which the cursors of the two styles are 14, 15, 30, 31 and 46, 47, 62, 63;
    // the rest hold a faint checker, as unused patterns of a real menu file hold other pictures.
    std::vector<uint8_t> patterns(2048);
    for (size_t i = 0; i < patterns.size(); ++i) patterns[i] = (i / 4) % 2 ? 0x10 : 0x01;
    cursor(patterns.data(), 14, 15, 30, 31, 4, 5);
    cursor(patterns.data(), 46, 47, 62, 63, 6, 5);
    // Style 0: a night-blue panel with yellow words and cursor; style 1: a brown one with white words.
    std::vector<uint8_t> palettes(64);
    const int style0[8][3] = {{0, 0, 0}, {7, 7, 7}, {0, 1, 4}, {7, 7, 2}, {7, 6, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}};
    const int style1[8][3] = {{0, 0, 0}, {7, 6, 4}, {3, 1, 0}, {7, 7, 7}, {0, 0, 0}, {1, 1, 1}, {2, 7, 2}, {0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
        colour(&palettes[2 * i], style0[i][0], style0[i][1], style0[i][2]);
        colour(&palettes[32 + 2 * i], style1[i][0], style1[i][1], style1[i][2]);
    }
    std::vector<uint8_t> mstart(4012, 0x4D), sstart(9764, 0x53), kotanime(55482, 0x4B);
    mstart.insert(mstart.end(), patterns.begin(), patterns.end());
    sstart.insert(sstart.end(), palettes.begin(), palettes.end());
    // The later edition's file: the palettes, then the 14 first patterns of each group, then the pairs.
    kotanime.insert(kotanime.end(), palettes.begin(), palettes.end());
    for (int g = 0; g < 4; ++g) kotanime.insert(kotanime.end(), patterns.begin() + 512 * g, patterns.begin() + 512 * g + 448);
    for (int g = 0; g < 4; ++g) kotanime.insert(kotanime.end(), patterns.begin() + 512 * g + 448, patterns.begin() + 512 * (g + 1));
    ok = write_file(dir + "MSTART.BIN", mstart) && write_file(dir + "SSTART.BIN", sstart) &&
         write_file(dir + "KOTANIME.BIN", kotanime) && ok;
    return ok ? 0 : 1;
}
