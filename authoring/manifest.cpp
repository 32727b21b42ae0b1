// The manifest reader and builder: every key is checked where it stands, so a refusal names the line to
// fix; the limits are the loader's own, so whatever builds also loads.
#include "authoring/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "authoring/directive_text.h"
#include "authoring/encode.h"
#include "authoring/file_read.h"
#include "authoring/scene_writer.h"
#include "authoring/voice_writer.h"
#include "authoring/wave_file.h"
#include "formats/bytes.h"
#include "formats/colour_word.h"
#include "formats/wave.h"
#include "scene/scene.h"
#include "sound/sound.h"

namespace authoring {

namespace {

constexpr int MapWidth = 8 * scene::MapColumns;   // 640
constexpr int MapHeight = 8 * scene::MapRows;     // 512
constexpr int VoiceRate = 16000;
constexpr int MaxCellWord = 0x3FFF;               // the highest word the map code writes on its own
constexpr int SpriteLine = 1;                     // entries 16 to 31, 16 being the transparent pixel 0

using Cell = std::array<uint8_t, scene::PatternBytes>;

// A refusal inside the builder, caught at its edge: the message names the manifest and the line.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Context {
    std::string manifest;            // as named in messages
    std::filesystem::path folder;    // paths are relative to it
    PictureReader reader = nullptr;
    int edition = 0;
    mutable const uint8_t* sceneColours = nullptr;  // the colours of the scene being built, for its pictures

    [[noreturn]] void fail(const toml::node& at, const std::string& what) const { fail(at.source().begin.line, what); }
    [[noreturn]] void fail(uint32_t line, const std::string& what) const {
        throw ManifestError(manifest + ":" + std::to_string(line) + ": " + what);
    }
    mutable std::vector<std::string> inputs;        // every file it names, as read
    // The path of a file the manifest names, noted as one of the build's inputs.
    std::string path_of(const std::string& name) const {
        inputs.push_back((folder / name).string());
        return inputs.back();
    }
};

// Totals of the whole file against the stores the loader fills from their starts.
struct Totals {
    // Sums over all scene blocks, counted as the raw cells before they are coded, so a file that
    // compresses well can still go over the limit.
    size_t patternBytes = 0;
    size_t mapBytes = 0;
    size_t spriteBytes = 0;
    size_t programBytes = 0;
    // Whole voice blocks, heads included.
    size_t pcmBytes = 0;
};


// Turns a misspelt key into an error; otherwise the key would be ignored and its default used
// without a word.
void only_keys(const Context& c, const toml::table& table, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, node] : table) {
        bool known = false;
        for (std::string_view name : allowed) known = known || key.str() == name;
        if (!known) c.fail(node, "unknown key \"" + std::string(key.str()) + "\"");
    }
}

const toml::node& required(const Context& c, const toml::table& table, const char* key) {
    const toml::node* node = table.get(key);
    // There is no node to point at, so the message names the place where the table begins.
    if (node == nullptr) c.fail(table, std::string("the block needs \"") + key + "\"");
    return *node;
}

std::string text_of(const Context& c, const toml::node& node, const char* what) {
    const auto* s = node.as_string();
    if (s == nullptr) c.fail(node, std::string(what) + " must be a string");
    return s->get();
}

// Both bounds are inclusive, and a float such as 1.0 is refused. Callers cast the result to
// narrower types, so the bounds they pass are what keeps those casts from losing bits.
int64_t integer_of(const Context& c, const toml::node& node, const char* what, int64_t low, int64_t high) {
    const auto* n = node.as_integer();
    if (n == nullptr) c.fail(node, std::string(what) + " must be an integer");
    if (n->get() < low || n->get() > high) {
        c.fail(node, std::string(what) + " " + std::to_string(n->get()) + " is outside " + std::to_string(low) + " to " +
                         std::to_string(high));
    }
    return n->get();
}

// A named file's bytes: a regular file within NamedFileLimit, or the manifest is refused at `at`.
std::string read_text(const Context& c, const toml::node& at, const std::string& name) {
    std::string bytes;
    if (const std::string error = read_regular_file(c.path_of(name), NamedFileLimit, bytes, name); !error.empty()) c.fail(at, error);
    return bytes;
}

// The picture NAME as the entries of palette line LINE of the scene being built.
Picture read_picture(const Context& c, const toml::node& at, const std::string& name, int line) {
    // The reader is handed only a regular file within the bound: a pipe would block it, a device feed it
    // for ever. (A file that is not there is the reader's to tell.)
    std::error_code missing;
    if (std::filesystem::exists(c.path_of(name), missing)) {
        if (const std::string error = check_regular_file(c.path_of(name), NamedFileLimit, name); !error.empty()) c.fail(at, error);
    }
    formats::Result<Picture> picture = c.reader(c.path_of(name), PictureLine{c.sceneColours, line});
    if (!picture) c.fail(at, name + ": " + picture.reason());
    return std::move(picture).value();
}

// One colour entry: "#rrggbb", each part rounded to the nearest of the 8 levels, or [r, g, b] levels.
uint16_t colour_entry(const Context& c, const toml::node& node) {
    // A colour word as stored, bits the levels leave unused and all.
    if (node.is_integer()) return static_cast<uint16_t>(integer_of(c, node, "a colour word", 0, 0xFFFF));
    if (const auto* s = node.as_string()) {
        const std::string& t = s->get();
        bool hex = t.size() == 7 && t[0] == '#';
        for (size_t i = 1; hex && i < 7; ++i) hex = std::isxdigit(static_cast<unsigned char>(t[i])) != 0;
        if (!hex) c.fail(node, "the colour \"" + t + "\" is neither #rrggbb nor [red, green, blue]");
        int level[3];
        for (int i = 0; i < 3; ++i) {
            const int v = std::stoi(t.substr(1 + 2 * i, 2), nullptr, 16);
            level[i] = formats::nearest_level(v);
        }
        return formats::scene_colour_word(level[0], level[1], level[2]);
    }
    const auto* a = node.as_array();
    if (a == nullptr || a->size() != 3) c.fail(node, "a colour is \"#rrggbb\" or [red, green, blue]");
    int level[3];
    for (int i = 0; i < 3; ++i) level[i] = static_cast<int>(integer_of(c, *a->get(static_cast<size_t>(i)), "a colour level", 0, 7));
    return formats::scene_colour_word(level[0], level[1], level[2]);
}

// The distinct cells of one scene: every cell of its maps and sprites, each stored once, numbered in the
// order first seen.
struct CellPool {
    // The number of the first copy of each cell. Later copies live in `bytes` only.
    std::map<Cell, uint16_t> numbers;
    // The cells one behind the other in the order of their numbers: cell n begins at n *
    // PatternBytes, and the size divided by PatternBytes is the next free number.
    std::vector<uint8_t> bytes;

    // The cell at (x, y) of the picture, its pixels taken relative to palette line `line`.
    uint16_t add(const Context& c, const toml::node& at, const std::string& name, const Picture& p, int x, int y, int line) {
        const Cell cell = cell_at(c, at, name, p, x, y, line);
        const auto [it, added] = numbers.try_emplace(cell, static_cast<uint16_t>(bytes.size() / scene::PatternBytes));
        if (added) {
            if (it->second > MaxCellWord) {
                c.fail(at, name + ": the scene has more than " + grouped_number(MaxCellWord + 1) + " distinct cells, which the map code cannot name");
            }
            bytes.insert(bytes.end(), cell.begin(), cell.end());
        }
        return it->second;
    }
    // The cell at (x, y) as `add` numbers it, but as `hint` where the pool's cell of that number is the same:
    // a cell stored twice keeps the copy its words named.
    uint16_t add_hinted(const Context& c, const toml::node& at, const std::string& name, const Picture& p, int x, int y,
                        int line, int hint) {
        const Cell cell = cell_at(c, at, name, p, x, y, line);
        const size_t start = static_cast<size_t>(hint) * scene::PatternBytes;
        if (hint >= 0 && start + scene::PatternBytes <= bytes.size() &&
            std::equal(cell.begin(), cell.end(), bytes.begin() + static_cast<long>(start))) {
            return static_cast<uint16_t>(hint);
        }
        return add(c, at, name, p, x, y, line);
    }
    // Stores the cell as the next one, even when it is stored already (maps name its first copy).
    void append(const Cell& cell) {
        numbers.try_emplace(cell, static_cast<uint16_t>(bytes.size() / scene::PatternBytes));
        bytes.insert(bytes.end(), cell.begin(), cell.end());
    }
    Cell cell_at(const Context& c, const toml::node& at, const std::string& name, const Picture& p, int x, int y, int line) const {
        Cell cell{};
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const int index = p.pixels[static_cast<size_t>(y + row) * static_cast<size_t>(p.width) + static_cast<size_t>(x + column)];
                const int value = index - 16 * line;
                if (value < 0 || value > 15) {
                    c.fail(at, name + ": the pixel at (" + std::to_string(x + column) + ", " + std::to_string(y + row) +
                                   ") has colour " + std::to_string(index) + ", outside line " + std::to_string(line) +
                                   " (entries " + std::to_string(16 * line) + " to " + std::to_string(16 * line + 15) + ")");
                }
                cell[static_cast<size_t>(4 * row + column / 2)] |= static_cast<uint8_t>(column % 2 == 0 ? value << 4 : value);
            }
        }
        return cell;
    }
};

// Seeds the pool with the cells of a pattern sheet (16 cells to a row, pixel v as entry v), in order and
// each one, so that the scene keeps the cell numbers it was exported with.
void seed_cells(const Context& c, CellPool& pool, const toml::node& entry) {
    const toml::node* nameNode = &entry;
    int64_t most = -1;
    if (const auto* table = entry.as_table()) {
        only_keys(c, *table, {"image", "count"});
        nameNode = table->get("image");
        if (nameNode == nullptr) c.fail(entry, "\"cells\" needs \"image\"");
        if (const toml::node* n = table->get("count")) most = integer_of(c, *n, "a count of cells", 1, MaxCellWord + 1);
    }
    const toml::node& at = *nameNode;
    const std::string name = text_of(c, at, "\"cells\"");
    const Picture sheet = read_picture(c, at, name, 0);
    if (sheet.width % 8 != 0 || sheet.height % 8 != 0 || sheet.width == 0) {
        c.fail(at, name + " is " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
                       "; a sheet of cells is whole cells wide and tall");
    }
    const int columns = sheet.width / 8;
    // The sheet's last row is filled up with blank cells that are not the scene's.
    const int count = most < 0 ? columns * (sheet.height / 8) : static_cast<int>(std::min<int64_t>(most, columns * (sheet.height / 8)));
    for (int n = 0; n < count; ++n) {
        pool.append(pool.cell_at(c, at, name, sheet, 8 * (n % columns), 8 * (n / columns), 0));
    }
}

// The cell words a map or sprite was exported with ("words": big-endian words, column by column), which
// keep their numbers where a cell is stored twice; -1 for each cell when there are none.
std::vector<int> word_hints(const Context& c, const toml::table* table, size_t count) {
    std::vector<int> hints(count, -1);
    const toml::node* node = table != nullptr ? table->get("words") : nullptr;
    if (node == nullptr) return hints;
    const std::string name = text_of(c, *node, "\"words\"");
    const std::string bytes = read_text(c, *node, name);
    if (bytes.size() != 2 * count) {
        c.fail(*node, name + " holds " + std::to_string(bytes.size()) + " bytes, not the " + std::to_string(2 * count) +
                          " of " + std::to_string(count) + " cell words (without \"words\" a picture of another size builds)");
    }
    for (size_t i = 0; i < count; ++i) {
        hints[i] = formats::be16(reinterpret_cast<const uint8_t*>(bytes.data()) + 2 * i);
    }
    return hints;
}

std::vector<uint16_t> map_words(const Context& c, CellPool& pool, int index, const toml::node& entry) {
    std::string name;
    int line = index == 0 ? 2 : 0;
    const toml::node* nameNode = &entry;
    if (const auto* table = entry.as_table()) {
        only_keys(c, *table, {"image", "line", "words"});
        nameNode = table->get("image");
        if (nameNode == nullptr) c.fail(entry, "a map needs \"image\"");
        if (const toml::node* l = table->get("line")) line = static_cast<int>(integer_of(c, *l, "a map's line", 0, 3));
    }
    name = text_of(c, *nameNode, "a map's image");
    const Picture picture = read_picture(c, *nameNode, name, line);
    if (picture.width != MapWidth || picture.height != MapHeight) {
        c.fail(*nameNode, name + " is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                              "; a map is 640 x 512");
    }
    const std::vector<int> hints = word_hints(c, entry.as_table(), scene::MapWords);
    std::vector<uint16_t> words(scene::MapWords);
    for (int column = 0; column < scene::MapColumns; ++column) {
        for (int row = 0; row < scene::MapRows; ++row) {
            const size_t at = static_cast<size_t>(column * scene::MapRows + row);
            words[at] = pool.add_hinted(c, *nameNode, name, picture, 8 * column, 8 * row, line, hints[at]);
        }
    }
    return words;
}

SpriteSource sprite_of(const Context& c, const toml::table& table, CellPool& pool) {
    only_keys(c, table, {"image", "region", "x", "y", "words"});
    const toml::node& imageNode = required(c, table, "image");
    const std::string name = text_of(c, imageNode, "a sprite's image");
    const Picture picture = read_picture(c, imageNode, name, SpriteLine);
    int region[4] = {0, 0, picture.width, picture.height};
    if (const toml::node* r = table.get("region")) {
        const auto* a = r->as_array();
        if (a == nullptr || a->size() != 4) c.fail(*r, "a region is [x, y, width, height]");
        for (int i = 0; i < 4; ++i) region[i] = static_cast<int>(integer_of(c, *a->get(static_cast<size_t>(i)), "a region's number", 0, 4095));
        if (region[0] + region[2] > picture.width || region[1] + region[3] > picture.height) {
            c.fail(*r, "the region lies outside " + name + " (" + std::to_string(picture.width) + " x " +
                           std::to_string(picture.height) + ")");
        }
    }
    if (region[2] % 8 != 0 || region[3] % 8 != 0 || region[2] == 0 || region[3] == 0) {
        c.fail(table.get("region") != nullptr ? *table.get("region") : imageNode,
               "a sprite is whole cells: its width and height must be multiples of 8, not " + std::to_string(region[2]) +
                   " x " + std::to_string(region[3]));
    }
    if (region[2] / 8 > 255 || region[3] / 8 > 255) c.fail(imageNode, "a sprite is at most 255 cells wide and tall");
    SpriteSource sprite;
    sprite.x = static_cast<uint16_t>(table.get("x") ? integer_of(c, *table.get("x"), "x", 0, 4095) : 0);
    sprite.y = static_cast<uint16_t>(table.get("y") ? integer_of(c, *table.get("y"), "y", 0, 4095) : 0);
    sprite.widthPixels = static_cast<uint16_t>(region[2]);
    sprite.heightPixels = static_cast<uint16_t>(region[3]);
    const std::vector<int> hints = word_hints(c, &table, static_cast<size_t>(region[2] / 8) * static_cast<size_t>(region[3] / 8));
    for (int column = 0; column < region[2] / 8; ++column) {
        for (int row = 0; row < region[3] / 8; ++row) {
            sprite.cellWords.push_back(pool.add_hinted(c, imageNode, name, picture, region[0] + 8 * column,
                                                       region[1] + 8 * row, SpriteLine, hints[sprite.cellWords.size()]));
        }
    }
    return sprite;
}

// Fails at `at` when a store would be filled past its end by `total` bytes.
void within(const Context& c, const toml::node& at, size_t total, size_t limit, const char* store) {
    if (total > limit) {
        c.fail(at, std::string("the file's ") + store + " take " + grouped_number(total) + " bytes, over the loader's limit of " +
                       grouped_number(limit));
    }
}

BlockSource scene_block(const Context& c, const toml::table& table, Totals& totals) {
    only_keys(c, table, {"kind", "colours", "patterns", "cells", "head", "maps", "sprite", "program"});
    SceneSource source;
    if (const toml::node* h = table.get("head")) source.unusedField = static_cast<uint16_t>(integer_of(c, *h, "head", 0, 0xFFFF));
    if (const toml::node* colours = table.get("colours")) {
        const auto* a = colours->as_array();
        if (a == nullptr) c.fail(*colours, "\"colours\" is a list of colours");
        if (a->size() > 64) c.fail(*colours, "a scene has 64 colours, not " + std::to_string(a->size()));
        for (size_t i = 0; i < a->size(); ++i) {
            const uint16_t word = colour_entry(c, *a->get(i));
            formats::put_be16(source.colours.data() + 2 * i, word);
        }
    }
    if (const toml::node* code = table.get("patterns")) {
        const std::string name = text_of(c, *code, "\"patterns\"");
        if (name == "shortest") source.patternCode = PatternCode::Shortest;
        else if (name == "nibble-runs") source.patternCode = PatternCode::NibbleRuns;
        else if (name == "byte-runs") source.patternCode = PatternCode::ByteRuns;
        else c.fail(*code, "\"patterns\" is \"shortest\", \"nibble-runs\" or \"byte-runs\", not \"" + name + "\"");
    }

    c.sceneColours = source.colours.data();
    CellPool pool;
    if (const toml::node* cells = table.get("cells")) seed_cells(c, pool, *cells);
    if (const toml::node* maps = table.get("maps")) {
        const auto* a = maps->as_array();
        if (a == nullptr) c.fail(*maps, "\"maps\" is a list of images");
        if (a->size() > static_cast<size_t>(scene::MaxFrameMaps)) {
            c.fail(*maps, "a scene has at most " + std::to_string(scene::MaxFrameMaps) + " frame maps, not " + std::to_string(a->size()));
        }
        for (size_t i = 0; i < a->size(); ++i) source.frameMaps.push_back(map_words(c, pool, static_cast<int>(i), *a->get(i)));
    }
    size_t spriteBytes = 0;
    if (const toml::node* sprites = table.get("sprite")) {
        const auto* a = sprites->as_array();
        if (a == nullptr) c.fail(*sprites, "sprites are [[block.sprite]] tables");
        if (a->size() > static_cast<size_t>(scene::MaxSprites)) {
            c.fail(*sprites, "a scene has at most " + std::to_string(scene::MaxSprites) + " sprites, not " + std::to_string(a->size()));
        }
        for (const toml::node& s : *a) {
            if (!s.is_table()) c.fail(s, "a sprite is a table");
            source.sprites.push_back(sprite_of(c, *s.as_table(), pool));
            spriteBytes += 10 + 2 * source.sprites.back().cellWords.size();
            within(c, s, totals.spriteBytes + spriteBytes, scene::SpriteBufferSize, "sprite records");
        }
    }
    // A scene with no picture still needs one cell: an empty pattern section cannot be coded.
    source.patterns = pool.bytes.empty() ? std::vector<uint8_t>(scene::PatternBytes, 0) : pool.bytes;

    if (const toml::node* program = table.get("program")) {
        const std::string name = text_of(c, *program, "\"program\"");
        try {
            source.program = assemble(read_text(c, *program, name), c.edition);
        } catch (const std::invalid_argument& e) {
            c.fail(*program, name + ": " + e.what());
        }
        if (source.program.size() > 0xFFFF) c.fail(*program, name + " is longer than a program length can say");
    } else {
        source.program = {0x80, 0x00};  // End, so the scene is shown for its set-up only
    }

    totals.patternBytes += source.patterns.size();
    within(c, table, totals.patternBytes, scene::PatternBufferSize, "cell patterns");
    totals.mapBytes += 2 * scene::MapWords * source.frameMaps.size();
    within(c, table, totals.mapBytes, scene::MapBufferSize, "frame maps");
    totals.spriteBytes += spriteBytes;
    totals.programBytes += source.program.size();
    within(c, table.get("program") ? *table.get("program") : static_cast<const toml::node&>(table), totals.programBytes,
           scene::DirectiveBufferSize, "directive programs");

    BlockSource block;
    try {
        block.bytes = write_scene_block(source);
    } catch (const std::invalid_argument& e) {
        c.fail(table, e.what());
    }
    const size_t dataPart = block.bytes.size() - scene::BlockHeadBytes;
    if (dataPart > scene::ReadBufferSize) {
        c.fail(table, "the scene's data part takes " + grouped_number(dataPart) + " bytes, over the loader's limit of " +
                          grouped_number(scene::ReadBufferSize));
    }
    return block;
}

// The bytes of a hex string ("" when it is not one).
bool hex_bytes(const std::string& text, std::vector<uint8_t>& bytes) {
    // Takes either case: "0aFF" gives 10 and 255. Bytes are appended as they are read, so pass an
    // empty vector, and on false do not use what it holds.
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) return false;
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return true;
}

BlockSource voice_block(const Context& c, const toml::table& table, Totals& totals) {
    only_keys(c, table, {"kind", "wave", "samples", "allowance", "length", "head"});
    const sound::VoiceLayout& layout = sound::voice_layout(static_cast<int16_t>(c.edition));
    const toml::node* waveNode = table.get("wave");
    const toml::node* samplesNode = table.get("samples");
    if ((waveNode == nullptr) == (samplesNode == nullptr)) {
        c.fail(table, "a voice needs either \"wave\" (a WAVE file) or \"samples\" (its sample bytes as stored)");
    }
    const toml::node& source = waveNode != nullptr ? *waveNode : *samplesNode;
    const std::string name = text_of(c, source, waveNode != nullptr ? "\"wave\"" : "\"samples\"");
    // The sample bytes as the block stores them.
    std::vector<uint8_t> stored;
    size_t sampleCount = 0;
    if (waveNode != nullptr) {
        formats::Result<std::vector<int16_t>> read = read_wave(c.path_of(name), VoiceRate);
        if (!read) c.fail(source, read.reason());
        const std::vector<int16_t> samples = std::move(read).value();
        sampleCount = samples.size();
        if (c.edition == 1) {
            const std::vector<uint8_t> block = later_voice_block(samples, {sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep});
            stored.assign(block.begin() + layout.samplesAt, block.end());
        } else {
            for (const int16_t s : samples) stored.push_back(sign_magnitude(s / 256));
        }
    } else {
        const std::string bytes = read_text(c, source, name);
        stored.assign(bytes.begin(), bytes.end());
        if (stored.size() % layout.sampleBytes != 0) c.fail(source, name + " holds an odd number of bytes; the later edition's samples are two bytes each");
        sampleCount = stored.size() / layout.sampleBytes;
    }
    const size_t most = (sound::WaveImageSize - formats::WaveHeaderBytes) / layout.sampleBytes;
    if (sampleCount > most) {
        c.fail(source, name + " has " + grouped_number(sampleCount) + " samples at 16,000 Hz; the player plays at most " +
                           grouped_number(most) + " in this edition");
    }
    VoiceBlockSource head;
    // The player waits for the voice by this estimate alone, so it is rounded up to whole 17 ms units.
    head.lengthWord = static_cast<uint16_t>((sampleCount * 1000 + VoiceRate * 17 - 1) / (VoiceRate * 17));
    if (const toml::node* l = table.get("length")) head.lengthWord = static_cast<uint16_t>(integer_of(c, *l, "length", 0, 0xFFFF));
    if (const toml::node* a = table.get("allowance")) head.allowanceWord = static_cast<uint16_t>(integer_of(c, *a, "allowance", 0, 0xFFFF));
    BlockSource block;
    block.kind = 0x8;
    block.bytes = earlier_voice_block(stored, head);
    if (c.edition == 1) {
        // The same head and bytes at the later edition's offsets.
        std::vector<int16_t> words(sampleCount);
        for (size_t i = 0; i < sampleCount; ++i) words[i] = formats::be16s(stored.data() + 2 * i);
        block.bytes = later_voice_block(words, {0, 0}, head);
    }
    if (const toml::node* h = table.get("head")) {
        // The head's bytes as stored, the fields written over them.
        std::vector<uint8_t> bytes;
        if (!hex_bytes(text_of(c, *h, "\"head\""), bytes) || bytes.size() != layout.samplesAt) {
            c.fail(*h, "\"head\" is the " + std::to_string(layout.samplesAt) + " bytes of the voice's head in hex");
        }
        for (uint32_t i = 0; i < layout.samplesAt; ++i) {
            const bool field = (i >= layout.sampleCountAt && i < layout.sampleCountAt + 4) ||
                               (i >= layout.lengthWordAt && i < layout.lengthWordAt + 2) ||
                               (i >= layout.allowanceWordAt && i < layout.allowanceWordAt + 2);
            if (!field) block.bytes[i] = bytes[i];
        }
    }
    totals.pcmBytes += block.bytes.size();
    within(c, source, totals.pcmBytes, scene::PcmBankSize, "voice blocks");
    return block;
}

// An entry that consists of its kind alone: the nibble becomes the kind, and no bytes are set.
BlockSource inert_block(const Context& c, const toml::table& table) {
    only_keys(c, table, {"kind", "nibble"});
    const toml::node& n = required(c, table, "nibble");
    const int64_t nibble = integer_of(c, n, "an inert entry's nibble", 1, 14);
    if (nibble == 8) c.fail(n, "nibble 8 is a voice entry, not an inert one");
    BlockSource block;
    block.kind = static_cast<uint8_t>(nibble);
    return block;
}

// The scene file of the manifest TEXT; throws ManifestError.
std::vector<uint8_t> build(Context& c, const std::string& text, std::optional<int> edition) {
    toml::table root;
    try {
        root = toml::parse(text, std::string_view(c.manifest));
    } catch (const toml::parse_error& e) {
        c.fail(e.source().begin.line, std::string(e.description()));
    }
    only_keys(c, root, {"edition", "block"});
    c.edition = root.get("edition") ? static_cast<int>(integer_of(c, *root.get("edition"), "edition", 0, 1)) : 0;
    if (edition) c.edition = *edition;

    const toml::node* blocksNode = root.get("block");
    if (blocksNode == nullptr || !blocksNode->is_array_of_tables()) c.fail(1, "the manifest has no [[block]]");
    const toml::array& blocks = *blocksNode->as_array();
    if (blocks.size() > static_cast<size_t>(scene::MaxPositions)) {
        c.fail(*blocks.get(scene::MaxPositions), "a scene file holds at most " + std::to_string(scene::MaxPositions) + " blocks");
    }
    Totals totals;
    std::vector<BlockSource> written;
    bool loadedBefore = false;
    for (const toml::node& node : blocks) {
        const toml::table& table = *node.as_table();
        const std::string kind = text_of(c, required(c, table, "kind"), "\"kind\"");
        if (kind == "scene" || kind == "voice") loadedBefore = true;
        if (kind == "scene") written.push_back(scene_block(c, table, totals));
        else if (kind == "voice") written.push_back(voice_block(c, table, totals));
        // An inert entry keeps its kind bits in its offset, so the block before it would run 256 MB or more
        // and be refused by the loader.
        else if (kind == "inert" && loadedBefore) c.fail(table, "an inert entry after a scene or voice block would end that block 256 MB or more into the file; inert entries stand before them");
        else if (kind == "inert") written.push_back(inert_block(c, table));
        else c.fail(*table.get("kind"), "\"kind\" is \"scene\", \"voice\" or \"inert\", not \"" + kind + "\"");
    }
    return write_scene_file(written);
}

}  // namespace

formats::Result<BuiltFile> build_from_text(const std::string& text, const std::string& name, const std::string& folder,
                                           PictureReader reader, std::optional<int> edition) {
    Context c;
    c.manifest = name;
    c.folder = folder;
    c.reader = reader;
    try {
        BuiltFile built;
        built.bytes = build(c, text, edition);
        built.inputs = std::move(c.inputs);
        return built;
    } catch (const ManifestError& e) {
        return formats::refuse_with(e.what());
    }
}

formats::Result<BuiltFile> build_from_manifest(const std::string& manifestPath, PictureReader reader,
                                                          std::optional<int> edition) {
    std::string text;
    if (const std::string error = read_regular_file(manifestPath, NamedFileLimit, text, "the manifest"); !error.empty()) {
        return formats::refuse_with(manifestPath + ": " + error);
    }
    return build_from_text(text, manifestPath, std::filesystem::path(manifestPath).parent_path().string(), reader,
                           edition);
}

}  // namespace authoring
