// Messages on screen: a short text over the picture for a few seconds (a screenshot saved, a setting
// changed), drawn by the window only, over the picture's place, never into the presented picture.
#pragma once

#include <cstdint>

namespace sdl_overlay {

// How long a message stays, in milliseconds.
constexpr uint32_t ShownMs = 2500;

// Interface thread: whether the window must draw a frame because a message came or its time ran out.
bool needs_frame(uint32_t nowMs);
// Interface thread: the wait, at most `waitMs`, until the message on screen runs out.
uint32_t wait_until_change(uint32_t nowMs, uint32_t waitMs);
// Inside an ImGui frame: draws the message on screen, if any, at the top left of the picture's place
// (window points).
void draw(uint32_t nowMs, float pictureX, float pictureY);

}  // namespace sdl_overlay
