// The display: the frame buffer block with its bitmap header and colour table, the 64-colour palette,
// frame pacing in 16 ms ticks, and the layer compositor that draws two cell planes and two sprite lists
// into the frame buffer. Everything here runs on the playback thread; the window only ever sees the frame
// through platform::present_frame.
//
// Names in the records: the system's own variables keep their names as they stand (PlaneAScrollX,
// CameraFollow, RearSprites); the fields that are ours alone are in camelCase.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/picture.h"
#include "scene/scene.h"

namespace video {

// ---- The frame buffer block ------------------------------------------------------------------------
constexpr size_t FrameBufferSize = 81718;      // reserved head, bitmap header, colour table, 240 rows of 336
constexpr size_t PaletteWorkingCopySize = 260;  // 4-byte header and 64 entries of 4 bytes

constexpr size_t BitmapHeaderOffset = 14;   // 40 bytes, filled by init_frame_header
constexpr size_t ColourTableOffset = 54;    // 256 entries of (blue, green, red, 0)
constexpr size_t PixelsOffset = 1078;       // 240 rows of 336 palette indices, top row first
constexpr int PaletteEntries = 64;
constexpr int PlaneBBlack = 32;  // entry 32 is black whatever it is set to

inline uint8_t* FrameBuffer = nullptr;         // FrameBufferSize bytes, allocated with the shared buffers
inline uint8_t* PaletteWorkingCopy = nullptr;  // the display palette: version, count, 64 x (r, g, b, flags)

inline uint8_t* frame_pixels() { return FrameBuffer + PixelsOffset; }
inline uint8_t* colour_table() { return FrameBuffer + ColourTableOffset; }

// Pixel (0, 0) of the visible area, and the distance from one row to the next; set for every playback.
inline uint8_t* DrawOrigin = nullptr;
inline int32_t RowStride = formats::FrameWidth;

// Sets DrawOrigin and RowStride for the frame buffer as allocated.
void reset_draw_origin();

// ---- Palette -----------------------------------------------------------------------------------------
// Fills the bitmap information header (336 x -240, 8 bits, uncompressed). Returns 0.
int init_frame_header();
// Prepares the display palette's working copy (version 0x300, 64 entries, flags 5) unless it is already.
void create_display_palette();
// Sets one entry in both copies; entry 32 is always black. An index outside 0 to 63 changes nothing.
void set_palette_entry(int16_t index, int blue, int red, int green);
// Sets entries 0 to 63 from a scene's 64 big-endian colour words. Returns 0.
int load_palette(const uint8_t* colours);

// ---- Frame pacing ------------------------------------------------------------------------------------
constexpr int TickMs = 16;
// Waits n ticks from the call in slices of at most one tick, looking at PlayState on entry and after every
// slice. Returns 0, or the negative PlayState when a stop or skip was requested.
int wait_ticks(int16_t n);
// As wait_ticks, then presents the frame at once; nothing is presented after a request.
int wait_and_present(int16_t n);
// Hands the frame buffer to the platform as it stands (what the window's paint shows).
void present_now();

// ---- Layer state -------------------------------------------------------------------------------------
constexpr int MaxListSprites = 60;
constexpr uint8_t NoMapSlot = 255;

struct LayerState {
    int16_t PlaneAScrollX, PlaneAScrollY;  // kept within 0..639 and 0..511 by wrap_scroll
    int16_t PlaneBScrollX, PlaneBScrollY;
    uint8_t PlaneAMapSlot;                 // frame map of plane A, NoMapSlot for none
    const uint16_t* PlaneAMap;             // resolved by the frame step; null for none
    const uint16_t* PlaneBMap;             // always set while a scene runs
    int16_t CameraX, CameraY;
    int16_t CameraFollow;                  // 0 none, 1 plane A, 2 plane B
    scene::Sprite* RearSprites[MaxListSprites];    // the scene's own sprites, which the directives move
    int16_t RearCount;
    scene::Sprite* FrontSprites[MaxListSprites];
    int16_t FrontCount;
    int16_t SpriteListsOpen;
    const uint8_t* PatternBase;            // cell pattern 0 of the current scene
    uint32_t PatternCount;                 // patterns from PatternBase to the pattern store's end
    int16_t NarrowScreen;                  // 1 shows the left 256 visible columns only
    int16_t OverlayOn;
};
inline LayerState Layers{};

// Points PatternBase at `base` (inside the pattern store, or null) and works out how many whole patterns
// lie between it and the store's end: cell words beyond them draw as blank cells.
void set_pattern_base(const uint8_t* base);

// The pattern a cell word stands for: PatternBase + 32 x word, or a blank pattern when that lies past
// the pattern store's end.
const uint8_t* cell_pattern(uint32_t word);

// ---- Compositor --------------------------------------------------------------------------------------
enum class PixelRule : uint8_t { PlaneA, PlaneB, Sprite, Menu };

// A plane is one frame map: 640 x 512 pixels, four pages of 320 x 256.
constexpr int PlaneWidth = 8 * scene::MapColumns;
constexpr int PlaneHeight = 8 * scene::MapRows;
constexpr int PageWidth = PlaneWidth / 2;
constexpr int PageHeight = PlaneHeight / 2;
// Brings one plane's scroll pair into the plane, moving through its four pages. Returns 0.
int wrap_scroll(int16_t& x, int16_t& y);
// Earlier edition: plane B, rear sprites last to first, plane A, front sprites last to first. Returns 0.
int compose_frame();
// Later edition: plane B, rear sprites first to last, the extra map, plane A, front sprites first to last.
int compose_frame_remix(const uint16_t* extra);
// Draws the 41 x 29 cell window of a map at scroll (x, y) under a plane rule.
void draw_plane(const uint16_t* map, int x, int y, PixelRule rule);
// The 80 x 64 words of `map` as the compositor reads them: a map that runs past the end of the map store
// comes back as a copy (valid until the next call) whose words past the store's end are zero.
const uint16_t* whole_map(const uint16_t* map);
// Draws one sprite through the camera, whole cells only, skipping cells with no visible pixel.
void draw_sprite(const scene::Sprite& sprite);
// One 32-byte pattern under the menu rule; not drawn when it would leave the frame buffer.
int draw_cell(uint8_t* destination, const uint8_t* pattern);

// Draws one cell pattern into any 8-bit image (tools): 8 rows of 8 pixels from `destination`, `stride`
// bytes apart, under `rule`.
void draw_cell_into(uint8_t* destination, int32_t stride, const uint8_t* pattern, PixelRule rule);

}  // namespace video
