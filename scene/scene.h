// Scene data: the records a load decodes (Scene, Sprite, frame maps), the load stores they live in, and
// the loader of scene files (loadfile) with its two block readers (set_picdat, set_pcmdat).
// Everything is stored by position, the index of a block's entry in the file's block table.
//
// Names in the records: the system's own variables keep their names as they stand (Load.EntryKind,
// Load.PcmStart, ReadBuffer); the fields that are ours alone are in camelCase (patternStart, frameMaps,
// programLength).
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/file_reader.h"

namespace scene {

// ---- Limits of the stores and the block table -----------------------------------------------------------
constexpr size_t ReadBufferSize = 230000;
constexpr size_t PatternBufferSize = 1200000;
constexpr size_t MapBufferSize = 1000000;
constexpr size_t SpriteBufferSize = 18000;
constexpr size_t DirectiveBufferSize = 21000;
constexpr size_t PcmBankSize = 2600000;

constexpr int MaxPositions = 50;   // blocks at positions 0 to 49
constexpr int MaxEntries = 51;     // the end entry stands at position 50 at the latest
constexpr int MaxFrameMaps = 19;   // last frame index at most 18
constexpr int MaxSprites = 60;
constexpr int ColourBytes = 128;   // 64 colour words
constexpr int BlockHeadBytes = 134;
constexpr int MapColumns = 80;
constexpr int MapRows = 64;
constexpr int MapWords = MapColumns * MapRows;  // what the compositor reads from a frame map's start
constexpr int PatternBytes = 32;                // one 8 x 8 cell of 4-bit pixels

// EntryKind values: the first byte of a block entry AND 0xF0; any other value is an inert entry.
enum : int16_t { SceneEntry = 0x00, VoiceEntry = 0x80, EndEntry = 0xF0 };

// A sprite record in the SpriteBuffer: 10 bytes, then widthCells x heightCells big-endian cell words,
// column by column. Records are an even number of bytes long and start at even offsets.
struct Sprite {
    int16_t homeX;
    int16_t homeY;
    int16_t curX;
    int16_t curY;
    uint8_t widthCells;
    uint8_t heightCells;
    const uint8_t* cellWords() const { return reinterpret_cast<const uint8_t*>(this) + 10; }
};
static_assert(sizeof(Sprite) == 10 && alignof(Sprite) == 2, "the record is packed as stored");

struct Scene {
    uint8_t colours[ColourBytes];              // copied unchanged from the block
    const uint8_t* patternStart;               // cell pattern 0 in the PatternBuffer
    uint32_t patternBytes;                     // bytes the pattern decoder wrote for this scene
    int16_t lastFrame;                         // frame maps 0 to lastFrame exist
    const uint16_t* frameMaps[MaxFrameMaps];   // unset entries point at BlankMap
    uint32_t frameMapWords[MaxFrameMaps];      // words each map stream yielded (0 for unset entries)
    int16_t spriteCount;
    Sprite* sprites[MaxSprites];               // entries 0 to spriteCount - 1
    uint16_t programLength;                    // 0: the scene has no program
};

// 80 x 64 zero cell words, held apart from the stores: every frame map entry a scene does not have points
// here, so nothing ever shows what another scene or file left in the MapBuffer.
extern const uint16_t BlankMap[MapWords];

// The load stores, allocated once at start-up (all zero-filled) and filled from their starts by each load.
struct Stores {
    uint8_t* ReadBuffer;       // ReadBufferSize: the data part of the block being decoded
    uint8_t* PatternBuffer;    // PatternBufferSize: the cell patterns of all scenes of the file
    uint16_t* MapBuffer;       // MapBufferSize bytes: the frame maps of all scenes of the file
    uint8_t* SpriteBuffer;     // SpriteBufferSize: the sprite records of all scenes of the file
    uint8_t* DirectiveBuffer;  // DirectiveBufferSize: the directive programs of all scenes of the file
    uint8_t* PcmBank;          // PcmBankSize: the voice blocks of the file, back to back
};
inline Stores stores{};

// What a load leaves behind, all fixed-size.
struct LoadState {
    int16_t EntryKind[MaxEntries];     // by position
    int16_t LastPosition;              // the end entry's position, or 0 for a single-block file
    int16_t entryCount;                // entries of the table as read (1 for a single-block file)
    uint32_t blockOffset[MaxEntries];  // file offset of each block (tools)
    int64_t blockLength[MaxEntries];   // worked-out length of each block (tools; 0 for the end entry)
    const uint8_t* PcmStart[MaxPositions];  // first byte of each voice block in the PcmBank
    uint32_t pcmLength[MaxPositions];       // bytes of each voice block actually stored
    uint8_t* PatternCursor;
    uint16_t* MapCursor;
    uint8_t* SpriteCursor;
    uint8_t* PcmCursor;
    // ProgramEnd[0] stands before position 0 (the start of the DirectiveBuffer); ProgramEnd[p + 1] belongs
    // to position p. The program of the scene at p occupies programLength bytes from ProgramEnd[p].
    uint8_t* ProgramEnd[MaxPositions + 1];
    Scene scenes[MaxPositions];
};
inline LoadState Load{};

// The program of the scene at `position`: its first byte.
inline const uint8_t* program_start(int position) { return Load.ProgramEnd[position]; }

// Why the last load failed, in plain terms, for the tools to explain the system's own text; the loader
// fills it beside the text it shows and never reads it. Cleared at the start of every load.
struct LoadFailure {
    int error;          // errno of the open or read that failed, 0 when none did
    bool notRegular;    // the path opened, but is a folder, a device or a pipe
    bool isFolder;      // ... and that a folder
    int16_t position;   // the block being read, -1 for the file's head and table
    int64_t fileLength; // the file's length in bytes, -1 before it was known
    char detail[160];   // which field of the block was refused and why, "" when no block was
};
inline LoadFailure LastFailure{};

// The reason a failed loadfile of `path` left in LastFailure, in plain words ("" when none is known).
void describe_load_failure(const char* path, char* out, size_t size);

// The loader's own: records in LastFailure that the block at `position` was refused, and why (printf form).
void note_failure(int16_t position, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Loads a scene file by host path. Returns 0; -1 cannot open, -2 a read of the magic or of an entry failed,
// -3 a seek failed, -4 a block failed, -5 too many entries. Every failure shows its text first.
int32_t loadfile(const char* path);

// Decodes the scene block at the file's current position into the slot of `position`. Returns 0 or -1.
int set_picdat(FileReader& file, int16_t position, int64_t length);

// Copies the voice block at the file's current position into the PcmBank. Returns 0 or -1.
int set_pcmdat(FileReader& file, int16_t position, int64_t length);

}  // namespace scene
