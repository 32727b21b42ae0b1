// The keys of SDL as the Windows virtual-key codes the engine reads (Enter 13, Escape 27, space 32,
// arrows 37 to 40, digits 48-57, letters 65-90, keypad digits 96-105, F1 112 ...), and the game
// controller's buttons as the keys they stand for. Pure tables: no display needed.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <cstdint>

namespace sdl_window {

// The virtual-key code of an SDL key, or 0 for a key that has none.
int16_t virtual_key(SDL_Keycode key);

// The key a game controller button stands for by default (pad up/down the arrows, A Enter, B Escape,
// Start space; and our own: left shoulder Tab, right shoulder F2, Back F10, X F9, Y F3), or SDLK_UNKNOWN
// for a button that stands for none. The store can map each another way (platform/sdl/sdl_pad.h).
SDL_Keycode controller_key(SDL_GameControllerButton button);

// An SDL key of virtual-key code `code` (the first where several share it), or SDLK_UNKNOWN.
SDL_Keycode sdl_key(int16_t code);

}  // namespace sdl_window
