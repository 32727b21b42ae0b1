// The layer compositor: the two orders in which a frame is built from plane B, the sprite lists, the
// extra map and plane A, and the scroll wrap that moves a plane's scroll pair through its four pages.
#include "video/video.h"

namespace video {

namespace {

// A list's count as the compositor uses it: the directives are relied on for 0 to 60, and nothing past
// the 60 entries is ever read.
int list_count(int16_t count) { return count < 0 ? 0 : count > MaxListSprites ? MaxListSprites : count; }

void draw_list_backwards(const scene::Sprite* const* list, int16_t count) {
    for (int i = list_count(count) - 1; i >= 0; --i) {
        if (list[i] != nullptr) draw_sprite(*list[i]);
    }
}

void draw_list_forwards(const scene::Sprite* const* list, int16_t count) {
    const int n = list_count(count);
    for (int i = 0; i < n; ++i) {
        if (list[i] != nullptr) draw_sprite(*list[i]);
    }
}

}  // namespace

int wrap_scroll(int16_t& x, int16_t& y) {
    // Each correction is made once, in 16-bit arithmetic, exactly as the scroll directives expect.
    if (x >= PlaneWidth) {
        x = static_cast<int16_t>(x - PlaneWidth);
        y = static_cast<int16_t>(y + PageHeight);
        if (y >= PlaneHeight) y = static_cast<int16_t>(y - PlaneHeight);
    } else if (x < 0) {
        x = static_cast<int16_t>(x + PlaneWidth);
        y = static_cast<int16_t>(y - PageHeight);
        if (y < 0) y = static_cast<int16_t>(y + PlaneHeight);
    }
    if (y >= PlaneHeight) {
        y = static_cast<int16_t>(y - PlaneHeight);
        x = static_cast<int16_t>(x + PageWidth);
        if (x >= PlaneWidth) x = static_cast<int16_t>(x - PlaneWidth);
    } else if (y < 0) {
        y = static_cast<int16_t>(y + PlaneHeight);
        x = static_cast<int16_t>(x - PageWidth);
        if (x < 0) x = static_cast<int16_t>(x + PlaneWidth);
    }
    return 0;
}

int compose_frame() {
    const LayerState& l = Layers;
    draw_plane(l.PlaneBMap, l.PlaneBScrollX, l.PlaneBScrollY, PixelRule::PlaneB);
    draw_list_backwards(l.RearSprites, l.RearCount);
    if (l.PlaneAMap != nullptr) draw_plane(l.PlaneAMap, l.PlaneAScrollX, l.PlaneAScrollY, PixelRule::PlaneA);
    draw_list_backwards(l.FrontSprites, l.FrontCount);
    return 0;
}

int compose_frame_remix(const uint16_t* extra) {
    const LayerState& l = Layers;
    draw_plane(l.PlaneBMap, l.PlaneBScrollX, l.PlaneBScrollY, PixelRule::PlaneB);
    draw_list_forwards(l.RearSprites, l.RearCount);
    if (extra != nullptr) draw_plane(extra, l.PlaneAScrollX, l.PlaneAScrollY, PixelRule::PlaneA);
    if (l.PlaneAMap != nullptr) draw_plane(l.PlaneAMap, l.PlaneAScrollX, l.PlaneAScrollY, PixelRule::PlaneA);
    draw_list_forwards(l.FrontSprites, l.FrontCount);
    return 0;
}

}  // namespace video
