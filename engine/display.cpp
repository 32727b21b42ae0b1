// The display directives: palette setting and fading, the plane A map, the camera, scrolls and their moves,
// the sprite draw lists and sprite moves, sprite animation and trajectories. None of them draws; they
// change the layer state and the palette, and run frame steps where they animate.
#include "state/setting_words.h"
#include "engine/directives.h"
#include "platform/platform.h"
#include "video/video.h"

namespace engine {

namespace {

// The values are bits, so BothPlanes (1 | 2) passes both `planes &` tests below and one call can
// treat either plane or the two together.
enum : int { PlaneA = 1, PlaneB = 2, BothPlanes = 3 };

video::LayerState& layers() { return video::Layers; }

// Lists hold at most 60 entries: an append beyond them is dropped.
void append(bool front, scene::Sprite* sprite) {
    video::LayerState& l = layers();
    // A reference into the layer state, so the increment below lengthens the real list;
    // move_listed relies on nullptr never being appended here.
    int16_t& count = front ? l.FrontCount : l.RearCount;
    scene::Sprite** list = front ? l.FrontSprites : l.RearSprites;
    if (sprite == nullptr || count < 0 || count >= video::MaxListSprites) return;
    list[count++] = sprite;
}

// One plane's scroll set to (x, y), or moved by them, and wrapped; the camera, when it follows this plane
// (CameraFollow `follow`), is set to or moved by the same (x, y), unwrapped.
void scroll_plane(video::LayerState& l, int16_t& scrollX, int16_t& scrollY, int16_t follow, int16_t x, int16_t y,
                  bool move) {
    scrollX = static_cast<int16_t>(move ? scrollX + x : x);
    scrollY = static_cast<int16_t>(move ? scrollY + y : y);
    video::wrap_scroll(scrollX, scrollY);
    if (l.CameraFollow == follow) {
        l.CameraX = static_cast<int16_t>(move ? l.CameraX + x : x);
        l.CameraY = static_cast<int16_t>(move ? l.CameraY + y : y);
    }
}

void scroll_planes(int planes, int16_t x, int16_t y, bool move) {
    video::LayerState& l = layers();
    if (planes & PlaneA) scroll_plane(l, l.PlaneAScrollX, l.PlaneAScrollY, 1, x, y, move);
    if (planes & PlaneB) scroll_plane(l, l.PlaneBScrollX, l.PlaneBScrollY, 2, x, y, move);
}

void set_scroll(int planes, int16_t x, int16_t y) { scroll_planes(planes, x, y, false); }
void scroll_step(int planes, int16_t dx, int16_t dy) { scroll_planes(planes, dx, dy, true); }

// Operands are dx, dy and optionally ticks t and count n, two bytes each. A 0x80 at p + 4 means
// one step at once, without a frame step. Otherwise n steps follow, each shown for t ticks: dx 2,
// t 4, n 10 moves 20 pixels in ten frame steps. A count of zero or less moves nothing. Variables
// are read once, before the first step.
int32_t move_scroll(int32_t p, int planes) {
    const int16_t dx = value_at(p);
    const int16_t dy = value_at(p + 2);
    if (byte_at(p + 4) == Prefix) {
        scroll_step(planes, dx, dy);
        return Behind;
    }
    int16_t t = word_at(p + 4);
    if (t == 0) t = 1;
    const int16_t n = word_at(p + 6);
    for (int i = 0; i < n; ++i) {
        scroll_step(planes, dx, dy);
        if (frame_step(t) < 0) break;
    }
    return Behind;
}

// The position may be followed by a complete move, whose operands begin at p + 4 and are laid out
// as move_scroll reads them; the move then starts from the position just set.
int32_t set_scroll_directive(int32_t p, int planes) {
    set_scroll(planes, value_at(p), value_at(p + 2));
    if (byte_at(p + 4) == Prefix) return Behind;
    return move_scroll(p + 4, planes);
}

// Map m is stored as slot m + 1, so map 0 gives slot 1. An empty operand (0x80) keeps the present
// map unless orNone asks for the plane to have none.
int32_t select_map(int32_t p, bool orNone) {
    const uint8_t m = byte_at(p);
    if (m == Prefix) {
        if (orNone) layers().PlaneAMapSlot = video::NoMapSlot;
        return Behind;
    }
    layers().PlaneAMapSlot = static_cast<uint8_t>(m + 1);
    return Behind;
}

// The operands are one-byte sprite numbers up to a 0x80. Each existing sprite goes back to its
// home position, undoing earlier moves, even when the full list drops it.
int32_t show_sprites(int32_t p, bool front) {
    open_sprite_lists();
    int32_t n = 0;
    while (byte_at(p + n) != Prefix) {
        scene::Sprite* s = scene_sprite(byte_at(p + n));
        append(front, s);
        if (s != nullptr) {
            s->curX = s->homeX;
            s->curY = s->homeY;
        }
        ++n;
    }
    return Behind;
}

// Positions belong to the sprites, not to the list entries, so a sprite listed twice moves twice.
void move_listed(int16_t dx, int16_t dy) {
    video::LayerState& l = layers();
    for (int pass = 0; pass < 2; ++pass) {
        scene::Sprite* const* list = pass == 0 ? l.RearSprites : l.FrontSprites;
        const int16_t count = pass == 0 ? l.RearCount : l.FrontCount;
        for (int i = 0; i < count && i < video::MaxListSprites; ++i) {
            scene::Sprite* s = list[i];
            s->curX = static_cast<int16_t>(s->curX + dx);
            s->curY = static_cast<int16_t>(s->curY + dy);
        }
    }
}

// The 8-bit values the display palette keeps, back to levels 0 to 7.
int current_level(int entry, int channel) {
    // Entries take four bytes each, behind four bytes that are skipped. The division truncates:
    // 255 gives level 7, 128 gives 3.
    const uint8_t* copy = video::PaletteWorkingCopy + 4 + 4 * entry;
    return copy[channel] * 7 / 255;
}

}  // namespace

// The first sprite directive of a frame empties both lists, later ones add to them. Every
// directive that appends must call this first, or its sprites would join those of the frame
// before.
void open_sprite_lists() {
    video::LayerState& l = layers();
    if (l.SpriteListsOpen == 0) {
        l.RearCount = 0;
        l.FrontCount = 0;
    }
    l.SpriteListsOpen = 1;
}

// Choosing a plane does not move the camera until that plane's next scroll directive; only 0 acts
// at once, by returning it to the origin.
int32_t op_set_follow(int32_t p) {
    video::LayerState& l = layers();
    const uint8_t f = byte_at(p);
    l.CameraFollow = f;
    if (f == 0) {
        l.CameraX = 0;
        l.CameraY = 0;
    }
    return Behind;
}

// After the first entry number come byte pairs: blue in bits 0-2 of the first byte, red in bits
// 0-2 and green in bits 4-6 of the second. The pair 07 35 (hex) is blue 7, red 5, green 3. Only a
// pair's first byte is tested for the closing 0x80.
int32_t op_set_colours(int32_t p) {
    const int first = byte_at(p);
    int32_t n = 0;
    while (byte_at(p + 1 + 2 * n) != Prefix) {
        const uint8_t b0 = byte_at(p + 1 + 2 * n);
        const uint8_t b1 = byte_at(p + 2 + 2 * n);
        // Entries past 63 do not exist; set_palette_entry leaves them alone.
        video::set_palette_entry(static_cast<int16_t>(first + n), b0 & 7, b1 & 7, (b1 >> 4) & 7);
        ++n;
    }
    return Behind;
}

// Fades in eight steps from the levels now in the palette to the targets, about t ticks apart. A
// negative result from a frame step or wait ends the fade where it stands.
int32_t op_fade_colours(int32_t p) {
    EngineState& e = Engine;
    const int first = byte_at(p);
    int t = byte_at(p + 1);
    if (t == 0) t = 1;
    // Targets and starting levels of entries first to last - 1 (blue, red, green), never past entry 63.
    int target[64][3];
    int start[64][3];
    int count = 0;
    // The entry bound also keeps count within the 64 rows of both arrays.
    while (first + count < video::PaletteEntries && byte_at(p + 2 + 2 * count) != Prefix) {
        const uint8_t b0 = byte_at(p + 2 + 2 * count);
        const uint8_t b1 = byte_at(p + 3 + 2 * count);
        target[count][0] = b0 & 7;
        target[count][1] = b1 & 7;
        target[count][2] = (b1 >> 4) & 7;
        const int entry = first + count;
        // The working copy holds red, green, blue, while the arrays follow set_palette_entry's
        // order of blue, red, green.
        start[count][0] = current_level(entry, 2);
        start[count][1] = current_level(entry, 0);
        start[count][2] = current_level(entry, 1);
        ++count;
    }
    int16_t w = 1;
    // At k = 7 an eighth of the way is already done, and k = 0 gives the exact target. From 7 to 0
    // the levels run 6, 5, 4, 3, 2, 1, 0, 0.
    for (int k = 7; k >= 0; --k) {
        for (int i = 0; i < count; ++i) {
            int level[3];
            for (int c = 0; c < 3; ++c) level[c] = target[i][c] + (start[i][c] - target[i][c]) * k / 8;
            video::set_palette_entry(static_cast<int16_t>(first + i), level[0], level[1], level[2]);
        }
        if (k == 7) {
            if (e.FrameBudget < 0) e.FrameBudget = 1;
            if (frame_step(static_cast<int16_t>(t)) < 0) return Behind;
            continue;
        }
        // Time already spent since the reference is taken off the wait: with t = 4 and 20 ms gone,
        // one whole tick has passed and 3 remain. The reference then moves to the moment this wait
        // should end, so delays do not add up.
        int32_t wait = t - ticks_since(e.FrameReference);
        if (wait < 1) wait = 1;
        w = static_cast<int16_t>(wait);
        e.FrameReference = platform::now_ms() + static_cast<uint32_t>(w) * video::TickMs;
        if (video::wait_and_present(w) < 0) return Behind;
    }
    e.FrameBudget = w;
    return Behind;
}

int32_t op_show_rear_sprites(int32_t p) { return show_sprites(p, false); }
int32_t op_show_front_sprites(int32_t p) { return show_sprites(p, true); }

void show_map_page(uint8_t slot, int page) {
    video::LayerState& l = layers();
    l.PlaneAMapSlot = slot;
    l.PlaneAScrollX = (page & 2) ? video::PageWidth : 0;
    l.PlaneAScrollY = (page & 1) ? video::PageHeight : 0;
}

int32_t op_select_map_page(int32_t p) {
    const uint8_t m = byte_at(p);
    if (m == Prefix) return Behind;
    const uint8_t page = byte_at(p + 1);
    show_map_page(static_cast<uint8_t>(m + 1), page);
    return Behind;
}

int32_t op_select_map(int32_t p) { return select_map(p, false); }
int32_t op_select_map_or_none(int32_t p) { return select_map(p, true); }

// Operands: ticks, a front flag at p + 3, sprite numbers up to a 0x80, then groups of one x, y
// point per sprite until a 0x80 opens a group. Within a group the sprites appear one after
// another, a frame step each, and stay until it ends: two sprites make groups of 8 bytes and two
// steps.
int32_t op_animate_sprites(int32_t p) {
    open_sprite_lists();
    int16_t t = word_at(p);
    if (t == 0) t = 1;
    const bool front = byte_at(p + 3) != 0;
    // At most 16 sprites take part; numbers beyond the 16th are passed over (animated_group).
    scene::Sprite* sprites[MaxAnimated];
    int k = 0;
    int32_t q = p + 4;
    for (; byte_at(q) != Prefix; ++q) {
        if (k < MaxAnimated) sprites[k++] = scene_sprite(byte_at(q));
    }
    ++q;  // the sprite list's own 0x80
    video::LayerState& l = layers();
    int16_t& count = front ? l.FrontCount : l.RearCount;
    // Must be read after the lists are opened, which may empty them. Restoring it after each group
    // removes the animated sprites and keeps those listed before.
    const int16_t kept = count;
    // With no sprites a group holds no points: the groups end at once rather than never.
    while (k > 0 && byte_at(q) != Prefix) {
        for (int i = 0; i < k; ++i) {
            scene::Sprite* s = sprites[i];
            append(front, s);
            if (s != nullptr) {
                s->curX = word_at(q);
                s->curY = word_at(q + 2);
            }
            // A missing sprite still uses up its point and its frame step, which keeps the other
            // sprites in line with their points.
            q += 4;
            if (frame_step(t) < 0) return Behind;
        }
        count = kept;
    }
    return Behind;
}

int32_t op_set_scroll_a(int32_t p) { return set_scroll_directive(p, PlaneA); }
int32_t op_set_scroll_b(int32_t p) { return set_scroll_directive(p, PlaneB); }
int32_t op_set_scroll_both(int32_t p) { return set_scroll_directive(p, BothPlanes); }
int32_t op_move_scroll_a(int32_t p) { return move_scroll(p, PlaneA); }
int32_t op_move_scroll_b(int32_t p) { return move_scroll(p, PlaneB); }
int32_t op_move_scroll_both(int32_t p) { return move_scroll(p, BothPlanes); }

// Moves whatever both lists hold and does not open them, so sprites listed for the last frame can
// be moved on. With empty lists the timed form still runs its n frame steps.
int32_t op_move_sprites(int32_t p) {
    const int16_t dx = value_at(p);
    const int16_t dy = value_at(p + 2);
    if (byte_at(p + 4) == Prefix) {
        move_listed(dx, dy);
        return Behind;
    }
    const int16_t t = word_at(p + 4);
    const int16_t n = word_at(p + 6);
    for (int i = 0; i < n; ++i) {
        move_listed(dx, dy);
        if (frame_step(t) < 0) break;
    }
    return Behind;
}

// The list keeps a pointer, so setting the position after the append still takes effect.
int32_t op_place_sprite(int32_t p) {
    open_sprite_lists();
    scene::Sprite* s = scene_sprite(byte_at(p));
    append(byte_at(p + 1) != 0, s);
    const int16_t x = value_at(p + 2);
    const int16_t y = value_at(p + 4);
    if (s != nullptr) {
        s->curX = x;
        s->curY = y;
    }
    return Behind;
}

// Stores the program position of the first point; op_read_trajectory later advances this same
// entry as its cursor. The index is the order of registration, and running the directive again
// adds another entry.
int32_t op_define_trajectory(int32_t p) {
    EngineState& e = Engine;
    if (e.trajectoryCount >= MaxTrajectories) {
        show_message(TrajectoryText);
    } else {
        e.TrajectoryTable[e.trajectoryCount++] = p;
    }
    return Behind;
}

// Copies the next point of trajectory t into variables n and n + 1 and advances the cursor by its
// 4 bytes. An optional signed operand first skips whole points: -3 takes a cursor from 200 to 188.
int32_t op_read_trajectory(int32_t p) {
    EngineState& e = Engine;
    const uint8_t n = byte_at(p);
    const int16_t t = word_at(p + 1);
    // An index naming no registered trajectory reads nothing and moves nothing.
    int32_t* cursor = t >= 0 && t < e.trajectoryCount ? &e.TrajectoryTable[t] : nullptr;
    if (byte_at(p + 3) != Prefix) {
        if (cursor != nullptr) {
            // A cursor moved out of the program stays just outside it, where it reads as the end.
            int32_t moved = *cursor + 4 * static_cast<int32_t>(word_at(p + 3));
            if (moved < -1) moved = -1;
            if (moved > e.programLimit) moved = e.programLimit;
            *cursor = moved;
        }
    }
    // At the end of the points the variables keep their last values and the cursor stays, so
    // further reads change nothing.
    if (cursor == nullptr || byte_at(*cursor) == Prefix) return Behind;
    // A point needs two variables, so the last one cannot serve as n. The cursor advances in this
    // case too.
    if (n + 1 >= WorkVariableCount) {
        show_message(IndexText);
    } else {
        e.WorkVariables[n] = word_at(*cursor);
        e.WorkVariables[n + 1] = word_at(*cursor + 2);
    }
    *cursor += 4;
    return Behind;
}

}  // namespace engine
