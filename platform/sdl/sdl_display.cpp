// The display mode of the SDL window: Fixed keeps the system's own window at its scale's size; the
// resizable modes let the user size it, and the picture follows (platform/display_placement.h).
#include <algorithm>

#include "platform/platform.h"
#include "platform/sdl/sdl_window_state.h"

using namespace window_detail;

namespace {

// A window grown to a remembered size keeps on the screen: its top-left corner moves up and left as far
// as it needs (a window manager would do as much).
void keep_on_screen() {
    SDL_Rect screen;
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(w.window)), &screen) != 0) return;
    int x, y, width, height;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &width, &height);
    const int fitX = std::max(screen.x, std::min(x, screen.x + screen.w - width));
    const int fitY = std::max(screen.y, std::min(y, screen.y + screen.h - height));
    if (fitX != x || fitY != y) SDL_SetWindowPosition(w.window, fitX, fitY);
}

}  // namespace

namespace platform {

void set_display_mode(const DisplayMode& mode, int width, int height) {
    if (!w.open) {
        w.mode = mode;
        return;
    }
    const bool resizable = mode.fit != DisplayFit::Fixed;
    w.mode = mode;
    SDL_SetWindowResizable(w.window, resizable ? SDL_TRUE : SDL_FALSE);
    if (!w.fullscreen) {
        if (resizable && width > 0 && height > 0) {
            SDL_SetWindowSize(w.window, width, height);
            keep_on_screen();
        } else if (!resizable) {
            int fixedW, fixedH;
            client_window_size(&fixedW, &fixedH);
            SDL_SetWindowSize(w.window, fixedW, fixedH);
        }
        // The smallest window still shows the picture at the whole number 1 in the fixed shape.
        int minW, minH;
        client_window_size(&minW, &minH);
        SDL_SetWindowMinimumSize(w.window, resizable ? std::min(minW, 160) : minW, resizable ? std::min(minH, 120) : minH);
    }
    w.frames = std::max(w.frames, 2);
}

void window_size(int* width, int* height) {
    *width = *height = 0;
    if (!w.open || w.fullscreen) {
        if (w.fullscreen && w.restoreW > 0) {
            *width = w.restoreW;
            *height = w.restoreH;
        }
        return;
    }
    SDL_GetWindowSize(w.window, width, height);
}

}  // namespace platform
