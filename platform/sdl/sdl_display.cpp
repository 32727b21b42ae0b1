// The display mode of the SDL window: Fixed keeps the system's own window at its scale's size; the
// resizable modes let the user size it, and the picture follows (platform/display_placement.h).
#include <algorithm>

#include "platform/platform.h"
#include "platform/sdl/sdl_window_state.h"

using namespace window_detail;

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
