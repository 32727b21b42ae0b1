// What makes the SDL window a desktop program's: its application id (the X11 class and the Wayland app
// id, which the desktop matches to the installed entry and icon), its icon set, and the high-DPI
// drawing that keeps the picture's pixels whole on a scaled desktop.
#pragma once

#include <SDL.h>

namespace sdl_desktop {

// The application id, the name of the desktop entry, the metainfo and the icons.
extern const char* const ApplicationId;

// Names the application to SDL, once; called before SDL's audio or video starts. A class or app id the
// user set in SDL's own environment variables is kept.
void name_application();

// The window flags for drawing at the screen's own resolution.
Uint32 high_dpi_flags();

// Gives the window the icon at every size: SDL's icon, and on X11 all sizes in _NET_WM_ICON.
void set_window_icon(SDL_Window* window);

// Drawable pixels per window point (1 where the desktop is not scaled), at least 1.
int pixel_density(SDL_Window* window, SDL_Renderer* renderer);

// With --verbose, says once per change how the picture stands: the window's size in points and in
// pixels, and the whole number the picture is enlarged by.
void report_scale(SDL_Window* window, SDL_Renderer* renderer, int enlargement);

}  // namespace sdl_desktop
