// The choice menu: its graphics from the game disc (cursor patterns and two palettes), the menu palette,
// the pointer test and the choice itself, drawn over the picture and answered from the mouse, the keys or
// a replayed history.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/directives.h"
#include "engine/engine.h"
#include "formats/bytes.h"
#include "formats/colour_word.h"
#include "platform/platform.h"
#include "scenario/scenario.h"
#include "scene/file_reader.h"
#include "state/input.h"
#include "state/setting_words.h"
#include "video/video.h"

namespace scenario {

namespace {

constexpr const char* NoDiscText = "ぺろらでぃすくCD-ROMがみつかりません";
constexpr const char* PatternReadText = "ファイルリードエラー(load_mchr)";
constexpr const char* PaletteReadText = "ファイルリードエラー(load_mpalette)";
constexpr const char* HistoryFullText = "選択肢記録エリアが足りません";

constexpr int PatternBytes = 32;
using platform::KeyArrowDown;
using platform::KeyArrowUp;
using platform::KeyEnter;
using platform::KeyEscape;
using platform::KeySpace;
constexpr int16_t KeyEight = '8', KeyTwo = '2';  // the digit keys 8 and 2 move up and down as the arrows do
constexpr int LeftClickBit = 0x80, RightClickBit = 0x40;
constexpr int MenuFirstRow = 32;  // the menu body starts in row 32 of a map's column 0

// Where each edition keeps its menu data.
struct MenuSource {
    const char* patternFile;
    long patternOffset;
    const char* paletteFile;
    long paletteOffset;
};
constexpr MenuSource Sources[2] = {
    {"MSTART.BIN", 4012, "SSTART.BIN", 9764},
    {"KOTANIME.BIN", 55546, "KOTANIME.BIN", 55482},
};
const MenuSource& source() { return Sources[state::setting(state::Remix) == 1 ? 1 : 0]; }

// Opens "%c:\NAME" of the game disc, showing the missing-disc text when it is not there.
bool open_disc_file(scene::FileReader& file, const char* name) {
    char gamePath[32];
    std::snprintf(gamePath, sizeof gamePath, "%c:\\%s", 'A' + state::setting(state::CdDrive), name);
    if (!file.open(gamePath)) {
        platform::show_info(NoDiscText);
        if (DiscMissing != nullptr) DiscMissing(gamePath);
        return false;
    }
    return true;
}

// PlayState becomes `to` unless a stop or skip is pending, which is kept for the interpreter to answer.
bool change_state(int16_t to) { return state::enter_play_state(to) == to; }

// The menu of one choice, decoded from the directive's operands.
struct MenuBox {
    const uint16_t* map;  // the menu's frame map, or nullptr when the scene has none of that number
    int32_t x, y, width, height;  // in display pixels
    int columns, rows;
    int items;       // items the keys move over (at least 1)
    int hitHeight;   // pixel rows the pointer can choose from: whole items, at most 16
};

MenuBox decode(const uint8_t* q) {
    MenuBox box{};
    int m = q[1];
    if (m >= 0x80) m = engine::variable(m - 0x80);
    const int mapIndex = m + 1;
    const scene::Scene& s = engine::running_scene();
    box.map = mapIndex >= 0 && mapIndex < scene::MaxFrameMaps ? s.frameMaps[mapIndex] : nullptr;
    const int16_t X = formats::be16s(q + 2), Y = formats::be16s(q + 4), W = formats::be16s(q + 6), H = formats::be16s(q + 8);
    box.x = 8 * static_cast<int32_t>(X);
    box.y = 8 * static_cast<int32_t>(Y);
    box.columns = W > 0 ? W : 0;
    box.rows = H > 0 ? H : 0;
    box.width = 8 * box.columns;
    box.height = 8 * box.rows;
    int n = H / 2;
    if (n > MaxMenuItems) n = MaxMenuItems;
    box.hitHeight = n > 0 ? 16 * n : 0;
    box.items = n > 0 ? n : 1;
    return box;
}

// The word of `map` at column c, row r, or 0 past the map store's end (the last map may be short).
uint16_t map_word(const uint16_t* map, long index) {
    const uint16_t* store = scene::stores.MapBuffer;
    if (store != nullptr && map >= store && map < store + scene::MapBufferSize / 2) {
        if (map + index >= store + scene::MapBufferSize / 2) return 0;
    }
    return index < scene::MapWords ? map[index] : 0;
}

// The frame-buffer pixel of display position (x, y), or nullptr when a cell there would leave the frame
// buffer: menus reaching past the display are clipped cell by cell to what the frame buffer holds.
uint8_t* cell_at(int32_t x, int32_t y) {
    if (video::FrameBuffer == nullptr || video::DrawOrigin == nullptr) return nullptr;
    const long origin = video::DrawOrigin - video::frame_pixels();
    const long fx = origin % formats::FrameWidth + x, fy = origin / formats::FrameWidth + y;
    if (fx < 0 || fy < 0 || fx > formats::FrameWidth - 8 || fy > formats::FrameHeight - 8) return nullptr;
    return video::frame_pixels() + fy * formats::FrameWidth + fx;
}

void draw_menu(const MenuBox& box, int answer, int style) {
    if (state::setting(state::Remix) == 1) {
        video::compose_frame_remix(nullptr);
    } else {
        video::compose_frame();
    }
    if (box.map != nullptr) {
        // Only the cells that can reach the frame buffer are visited: a menu of 32,767 columns far off
        // the display costs no more than one that fits.
        const long origin = video::DrawOrigin - video::frame_pixels();
        const long ox = origin % formats::FrameWidth, oy = origin / formats::FrameWidth;
        const int firstColumn = static_cast<int>(std::clamp<long>((-ox - box.x) / 8, 0, box.columns));
        const int lastColumn = static_cast<int>(std::clamp<long>((formats::FrameWidth - ox - box.x) / 8 + 1, 0, box.columns));
        const int firstRow = static_cast<int>(std::clamp<long>((-oy - box.y) / 8, 0, box.rows));
        const int lastRow = static_cast<int>(std::clamp<long>((formats::FrameHeight - oy - box.y) / 8 + 1, 0, box.rows));
        for (int c = firstColumn; c < lastColumn; ++c) {
            for (int r = firstRow; r < lastRow; ++r) {
                uint8_t* d = cell_at(box.x + 8 * c, box.y + 8 * r);
                if (d == nullptr) continue;
                video::draw_cell(d, video::cell_pattern(map_word(box.map, MenuFirstRow + c * scene::MapRows + r)));
            }
        }
    }
    const uint8_t* patterns = Menu.MenuPatterns + PatternBytes * 32 * style;
    const int32_t top = box.y + 16 * answer;
    const int cursor[4][3] = {{14, 0, 0}, {15, 8, 0}, {30, 0, 8}, {31, 8, 8}};
    for (const auto& [pattern, dx, dy] : cursor) {
        if (uint8_t* d = cell_at(box.x + dx, top + dy)) video::draw_cell(d, patterns + PatternBytes * pattern);
    }
}

void move_answer(int& answer, int16_t key, int items) {
    switch (key) {
        case KeySpace: answer = answer + 1 >= items ? 0 : answer + 1; break;
        case KeyArrowUp:
        case KeyEight: if (answer > 0) --answer; break;
        case KeyArrowDown:
        case KeyTwo: if (answer < items - 1) ++answer; break;
        default: break;
    }
}

// The interaction of one choice. Returns 0 with the confirmed answer, 1 when the choice ended without
// one (a stop, or a game loaded in the dialog), or the negative report of the frame wait.
int ask(const uint8_t* operands, int& answer) {
    const MenuBox box = decode(operands);
    const int style = menu_style();
    answer = 0;
    for (;;) {
        draw_menu(box, answer, style);
        const int waited = video::wait_and_present(1);
        if (waited < 0) return waited;
        // Only a running choice waits: a request made while the picture was drawn is answered now.
        if (!change_state(state::AwaitingChoice)) return 1;
        state::set_word(state::PendingKey, int16_t{0});
        for (;;) {
            if (state::play_state() == state::StopRequested) return 1;
            const int hit = menu_hit_test(box.x, box.y, box.width, box.hitHeight);
            if (hit != -1 && hit != answer) {
                answer = hit;
                break;
            }
            platform::sleep_ms(ChoicePollMs);
            if (state::word(state::PendingKey) != 0) break;
        }
        int16_t key = state::word(state::PendingKey);
        if (answer & LeftClickBit) {
            answer &= 0x0F;
            key = KeyEnter;
        } else if ((answer & RightClickBit) || key == KeyEscape) {
            open_save_load_dialog();
            answer &= 0x0F;
            engine::Engine.FrameReference = platform::now_ms();
            if (state::play_state() == state::Finished) return 1;
        }
        // A stop requested while the choice waited (or in the dialog) is kept, never overwritten.
        if (!change_state(state::Running)) return 1;
        move_answer(answer, key, box.items);
        if (key == KeyEnter) return 0;
    }
}

void record(int answer) {
    SavedGames& g = Saves;
    if (g.HistoryIndex >= HistoryEntries) g.HistoryIndex = HistoryEntries - 1;
    if (g.HistoryIndex < 0) g.HistoryIndex = 0;
    const int16_t entry = g.HistoryIndex;
    g.ChoiceHistory[entry] = static_cast<int16_t>(answer);
    if (Observers.choice != nullptr) Observers.choice(entry, static_cast<int16_t>(answer));
    if (++g.HistoryIndex == HistoryEntries) {
        g.HistoryIndex = HistoryEntries - 1;
        platform::show_info(HistoryFullText);
    }
}

// What the target word says for `answer`: the answer variable, or a jump that ends the scene.
void follow_target(int answer) {
    char word[WordBufferSize];
    if (next_word(word) < 0) return;
    const int length = static_cast<int>(std::strlen(word));
    // An answer whose entry lies beyond the word has no effect, as a word too long to read.
    if (answer < 0 || 2 * answer >= length) return;
    const char first = word[2 * answer];
    if (first == 'N' || first == 'n') {
        engine::Engine.WorkVariables[engine::AnswerVariable] = static_cast<int16_t>(answer);
        return;
    }
    if (2 * answer + 1 >= length) return;
    find_label(static_cast<uint8_t>(first), static_cast<uint8_t>(word[2 * answer + 1]));
    change_state(state::Finished);
}

}  // namespace

int load_mchr() {
    const MenuSource& from = source();
    scene::FileReader file;
    if (!open_disc_file(file, from.patternFile)) return -1;
    file.seek(from.patternOffset);  // a failed seek shows as the short read that follows
    uint8_t* const patterns = Menu.MenuPatterns;
    if (state::setting(state::Remix) != 1) {
        if (file.read(patterns, MenuPatternBytes) < MenuPatternBytes) {
            platform::show_info(PatternReadText);
            return -2;
        }
        return 0;
    }
    for (int g = 0; g < 4; ++g) {
        if (file.read(patterns + PatternBytes * 16 * g, 14 * PatternBytes) < 14 * PatternBytes) {
            platform::show_info(PatternReadText);
            return -2;
        }
    }
    for (int g = 0; g < 4; ++g) {
        if (file.read(patterns + PatternBytes * (16 * g + 14), 2 * PatternBytes) < 2 * PatternBytes) {
            platform::show_info(PatternReadText);
            return -2;
        }
    }
    return 0;
}

int load_mpalette() {
    const MenuSource& from = source();
    scene::FileReader file;
    if (!open_disc_file(file, from.paletteFile)) return -1;
    file.seek(from.paletteOffset);
    if (file.read(Menu.MenuPalettes, MenuPaletteBytes) < MenuPaletteBytes) {
        platform::show_info(PaletteReadText);
        return -2;
    }
    return 0;
}

int menu_style() {
    // Only the flag's lowest bit counts: a value other than 0 and 1 still picks one of the two styles.
    return (engine::Engine.DirectiveFlags[engine::MenuStyleFlag] & 1) ^ 1;
}

void set_menu_palette() {
    const uint8_t* colours = Menu.MenuPalettes + 32 * menu_style();
    for (int i = 0; i < 16; ++i) {
        const formats::ColourLevels level = formats::menu_colour_levels(formats::be16(colours + 2 * i));
        video::set_palette_entry(static_cast<int16_t>(48 + i), level.blue, level.red, level.green);
    }
}

int menu_hit_test(int x, int y, int width, int height) {
    const int scale = state::setting(state::Large) == 2 ? 2 : 1;
    const int px = state::word(state::MouseX) / scale, py = state::word(state::MouseY) / scale;
    if (px < x || px >= x + width || py < y || py >= y + height) {
        state::set_word(state::ClickKind, int16_t{state::NoClick});
        return -1;
    }
    const int row = (py - y) / 16;
    const int16_t click = state::word(state::ClickKind);
    if (click == state::LeftClick) {
        state::set_word(state::ClickKind, int16_t{state::NoClick});
        return row + LeftClickBit;
    }
    if (click == state::RightClick) {
        state::set_word(state::ClickKind, int16_t{state::NoClick});
        return row + RightClickBit;
    }
    return row;
}

int run_choice(const uint8_t* operands) {
    if (std::strcmp(engine::LoadedFileBase, SavePointBase) == 0) return 0;
    SavedGames& g = Saves;
    int answer = 0;
    // A replay reaching an empty entry (a history that begins empty) stops at once and asks.
    if (g.ReplayActive != 0 && (g.HistoryIndex < 0 || g.HistoryIndex >= HistoryEntries ||
                                g.ChoiceHistory[g.HistoryIndex] < 0)) {
        g.ReplayActive = 0;
    }
    if (g.ReplayActive != 0) {
        answer = g.ChoiceHistory[g.HistoryIndex];
        ++g.HistoryIndex;
        if (g.HistoryIndex >= HistoryEntries || g.ChoiceHistory[g.HistoryIndex] < 0) g.ReplayActive = 0;
    } else {
        const int r = ask(operands, answer);
        if (r < 0) return r;
        if (r > 0) return 0;
        record(answer);
    }
    follow_target(answer);
    engine::Engine.FrameReference = platform::now_ms();
    return 0;
}

}  // namespace scenario
