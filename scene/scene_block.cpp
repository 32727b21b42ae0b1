// set_picdat: one scene block into its Scene slot and the load stores, in one forward pass over the
// block's data part. Every section is checked against the end of the data part as well as against its
// store: a section that runs past the data part is refused with the data part's read error, so nothing
// is ever taken from bytes that were not read for this block.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/platform.h"
#include "formats/bytes.h"
#include "scene/decompress.h"
#include "scene/scene.h"

namespace scene {

// Fills one Scene slot whose pointers lead into the shared load stores, so they hold good only
// until the next load refills those stores. set_picdat reads the colours and the head straight
// from the file and the rest into the ReadBuffer, where one pointer, in, moves through patterns,
// frame maps, sprites and program in that order. The output cursors in Load carry on from one
// scene to the next, so they must be rewound before the first block, and positions must be decoded
// in rising order. The first refusal ends the call and leaves in the slot whatever was decoded up
// to then.
alignas(16) const uint16_t BlankMap[MapWords] = {};

namespace {

// The largest count a uint8_t holds; 256 would wrap to 0 in the record.
constexpr int StoredCellLimit = 255;  // widthCells and heightCells are 8-bit

// Returns -1 so that a refusal can show its text and leave set_picdat in one statement; the detail
// is recorded with note_failure beforehand.
int fail(const char* text) {
    platform::show_info(text);
    return -1;
}

// The number at the end tells the stage: 1 for the colours, 2 for the head, 3 for the data part.
// The third also serves sections that run out inside data already read.
const char* const ColoursReadError = "ファイルリードエラー(set_picdat:1)";
const char* const HeaderReadError = "ファイルリードエラー(set_picdat:2)";
const char* const DataReadError = "ファイルリードエラー(set_picdat:3)";

}  // namespace

int set_picdat(FileReader& file, int16_t position, int64_t length) {
    Scene& scene = Load.scenes[position];
    // A block too short for its head (or of negative length: its entries stand out of order) is refused
    // before anything is read, with the text its first short read would have given.
    if (length < 0) {
        note_failure(position, "the scene block's entry stands after the next one's, so it would end before it begins");
        return fail(ColoursReadError);
    }
    if (length < ColourBytes) {
        note_failure(position, "the scene block is %lld bytes long, too short for its 128 bytes of colours",
                     static_cast<long long>(length));
        return fail(ColoursReadError);
    }
    if (length < BlockHeadBytes) {
        note_failure(position, "the scene block is %lld bytes long, too short for its head of 134 bytes",
                     static_cast<long long>(length));
        return fail(HeaderReadError);
    }

    if (file.read(scene.colours, ColourBytes) < static_cast<size_t>(ColourBytes)) {
        LastFailure.error = file.error();
        note_failure(position, "the file ends inside the scene block's colours");
        return fail(ColoursReadError);
    }
    uint8_t header[6];
    if (file.read(header, sizeof header) < sizeof header) {
        LastFailure.error = file.error();
        note_failure(position, "the file ends inside the scene block's head");
        return fail(HeaderReadError);
    }

    scene.lastFrame = formats::be16s(header + 2);
    std::fill(std::begin(scene.frameMaps), std::end(scene.frameMaps), BlankMap);
    std::fill(std::begin(scene.frameMapWords), std::end(scene.frameMapWords), 0u);
    std::fill(std::begin(scene.sprites), std::end(scene.sprites), nullptr);
    scene.patternBytes = 0;
    scene.programLength = 0;
    if (scene.lastFrame > MaxFrameMaps - 1) {
        note_failure(position, "the field lastFrame is %d; a scene has frame maps 0 to %d at most", scene.lastFrame,
                     MaxFrameMaps - 1);
        return fail("フレーム数が最大値を越えました。");
    }
    scene.spriteCount = formats::be16s(header + 4);
    if (scene.spriteCount > MaxSprites) {
        note_failure(position, "the field spriteCount is %d; a scene has %d sprites at most", scene.spriteCount,
                     MaxSprites);
        return fail("スプライト数が最大値を越えました。");
    }

    const int64_t dataLength = length - BlockHeadBytes;
    if (dataLength > static_cast<int64_t>(ReadBufferSize)) {
        note_failure(position, "the scene block's data part is %lld bytes, over the %zu bytes of the read buffer",
                     static_cast<long long>(dataLength), ReadBufferSize);
        return fail("データリードバッファが足りません。");
    }
    if (file.read(stores.ReadBuffer, static_cast<size_t>(dataLength)) < static_cast<size_t>(dataLength)) {
        LastFailure.error = file.error();
        note_failure(position, "the file ends inside the scene block's data part of %lld bytes",
                     static_cast<long long>(dataLength));
        return fail(DataReadError);
    }
    const uint8_t* in = stores.ReadBuffer;
    const uint8_t* const inEnd = stores.ReadBuffer + dataLength;

    // Cell patterns.
    scene.patternStart = Load.PatternCursor;
    Unpack result = unpack_patterns(in, inEnd, Load.PatternCursor, stores.PatternBuffer + PatternBufferSize);
    scene.patternBytes = static_cast<uint32_t>(Load.PatternCursor - scene.patternStart);
    if (result == Unpack::Overflow) {
        note_failure(position, "the cell patterns overflow the %zu bytes of the pattern store", PatternBufferSize);
        return fail("フォントバッファが足りません。");
    }
    if (result != Unpack::Ok) {
        note_failure(position, "the cell patterns %s", result == Unpack::Truncated ? "run past the end of the data part"
                                                                                  : "are not coded as either pattern code");
        return fail(DataReadError);
    }

    // Frame maps.
    uint16_t* const mapEnd = stores.MapBuffer + MapBufferSize / 2;
    for (int i = 0; i <= scene.lastFrame; ++i) {
        uint16_t* const start = Load.MapCursor;
        scene.frameMaps[i] = start;
        result = unpack_map(in, inEnd, Load.MapCursor, mapEnd);
        scene.frameMapWords[i] = static_cast<uint32_t>(Load.MapCursor - start);
        if (result == Unpack::Overflow) {
            note_failure(position, "frame map %d overflows the %zu bytes of the map store", i, MapBufferSize);
            return fail("フレームバッファが足りません。");
        }
        if (result != Unpack::Ok) {
            note_failure(position, "frame map %d of %d %s", i, scene.lastFrame + 1,
                         result == Unpack::Truncated ? "runs past the end of the data part" : "is malformed");
            return fail(DataReadError);
        }
    }

    // Sprite records. A sprite wider or taller than 255 cells keeps its left 255 columns and top 255 rows;
    // its record in the block is passed over whole.
    uint8_t* const spriteEnd = stores.SpriteBuffer + SpriteBufferSize;
    for (int j = 0; j < scene.spriteCount; ++j) {
        if (inEnd - in < 8) {
            note_failure(position, "sprite %d of %d: its record runs past the end of the data part", j, scene.spriteCount);
            return fail(DataReadError);
        }
        const int width = (formats::be16(in + 4) & 0xFFF) / 8;
        const int height = (formats::be16(in + 6) & 0xFFF) / 8;
        const int storedWidth = std::min(width, StoredCellLimit);
        const int storedHeight = std::min(height, StoredCellLimit);
        const long recordBytes = 10 + 2L * storedWidth * storedHeight;
        if (spriteEnd - Load.SpriteCursor < recordBytes) {
            note_failure(position, "sprite %d (%d x %d cells) overflows the %zu bytes of the sprite store", j, width,
                         height, SpriteBufferSize);
            return fail("スプライトバッファが足りません。");
        }
        const long blockBytes = 8 + 2L * width * height;
        if (inEnd - in < blockBytes) {
            note_failure(position, "sprite %d of %d (%d x %d cells): its cell words run past the end of the data part", j,
                         scene.spriteCount, width, height);
            return fail(DataReadError);
        }

        Sprite* sprite = new (Load.SpriteCursor) Sprite;
        sprite->homeX = static_cast<int16_t>(formats::be16(in) & 0xFFF);
        sprite->homeY = static_cast<int16_t>(formats::be16(in + 2) & 0xFFF);
        sprite->curX = sprite->homeX;
        sprite->curY = sprite->homeY;
        sprite->widthCells = static_cast<uint8_t>(storedWidth);
        sprite->heightCells = static_cast<uint8_t>(storedHeight);
        uint8_t* cells = Load.SpriteCursor + 10;
        if (storedHeight == height) {
            std::memcpy(cells, in + 8, 2u * static_cast<size_t>(storedWidth) * static_cast<size_t>(height));
        } else {
            for (int column = 0; column < storedWidth; ++column) {
                std::memcpy(cells + 2L * column * storedHeight, in + 8 + 2L * column * height,
                            2u * static_cast<size_t>(storedHeight));
            }
        }
        scene.sprites[j] = sprite;
        Load.SpriteCursor += recordBytes;
        in += blockBytes;
    }

    // The directive program, after the programs of the positions before this one.
    if (inEnd - in < 2) {
        note_failure(position, "the program's length runs past the end of the data part");
        return fail(DataReadError);
    }
    const uint16_t programLength = formats::be16(in);
    in += 2;
    uint8_t* const programStart = Load.ProgramEnd[position];
    if (static_cast<size_t>(programStart - stores.DirectiveBuffer) + programLength > DirectiveBufferSize) {
        note_failure(position, "the program of %u bytes overflows the %zu bytes of the directive store", programLength,
                     DirectiveBufferSize);
        return fail("ディレクティブバッファが足りません。");
    }
    if (inEnd - in < programLength) {
        note_failure(position, "the program of %u bytes runs past the end of the data part", programLength);
        return fail(DataReadError);
    }
    scene.programLength = programLength;
    std::memcpy(programStart, in, programLength);
    Load.ProgramEnd[position + 1] = programStart + programLength;
    return 0;
}

}  // namespace scene
