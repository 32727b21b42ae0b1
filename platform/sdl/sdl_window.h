// The window half of the SDL platform: the main window, its events, the menu bar, boxes and dialogs
// (Dear ImGui over SDL's renderer), the presented picture and the timers. It implements the window, box,
// dialog and clock functions of platform/platform.h; these few extras serve the program and its tests.
#pragma once

#include <SDL.h>

namespace sdl_window {

// The open main window, or nullptr.
SDL_Window* window();
// Height in pixels of the menu bar above the picture (0 while no window is open).
int menu_bar_height();
// Where the picture stands in the window, in window pixels, and its whole-number enlargement (1 unless
// fullscreen). False while no window is open.
bool picture_place(SDL_Rect* place, int* enlargement);
// Whether the window fills the screen.
bool fullscreen();
// Saves the picture shown as a PNG under the user's pictures folder and prints its path on stderr
// (what F12 does); returns false, after a line on stderr, when it cannot.
bool save_picture();

}  // namespace sdl_window
