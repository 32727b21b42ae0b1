// The game controller's buttons as keys, each remappable in the store: the value "Pad_" plus the
// button's name (SDL's: "Pad_a", "Pad_leftshoulder", "Pad_back" ...) holds the virtual-key code it
// stands for, 0 for none; a button with no value keeps its default (key_codes.h's controller_key).
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <cstdint>

namespace sdl_pad {

// The store's name of a button's value ("Pad_a"); "" for a button SDL does not name.
const char* value_name(SDL_GameControllerButton button);
// Reads every button's key from the store. Returns the number of buttons the store set.
int load_pad_map();
// The key the button stands for now, or SDLK_UNKNOWN.
SDL_Keycode pad_key(SDL_GameControllerButton button);

}  // namespace sdl_pad
