// The X server's failures as the window answers them (sdl_x11.cpp): a lost connection ends the process
// at once with LostDisplayStatus and a line on stderr, nothing of the store half-written; an error about
// a window that is gone is passed over.
#pragma once

#include <SDL.h>

namespace sdl_x11 {

// The exit status of a process whose display went away.
constexpr int LostDisplayStatus = 1;

// Installs the handlers for the process; call once SDL's X11 video has started (it sets its own).
void install_handlers();
// Watches the X connection of `window` (its socket) from a thread of its own, so that the server's
// hang-up ends the process at once, whatever the interface thread is doing. Nothing on other systems.
void watch_connection(SDL_Window* window);

}  // namespace sdl_x11
