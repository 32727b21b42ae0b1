// Filling the screen. SDL asks the window manager for it; with none running (a bare X server, a kiosk
// session) nothing would happen, and SDL would lay the picture out for the screen's size in a window that
// kept its own, cut off. Then the window is moved and sized to the screen by hand, which a bare X server
// does at once, and put back when it leaves.
#include "platform/sdl/sdl_fill.h"

#include <algorithm>

#include "platform/sdl/sdl_window_state.h"

// Last: the X headers' macros (None, Bool, ...) would spoil the project's names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace window_detail {

namespace {

struct ByHand {
    bool on = false;
    int x = 0, y = 0;  // where the window stood before
} byHand;

// Whether a window manager runs (on X: the root's _NET_SUPPORTING_WM_CHECK names a window). Other window
// systems have their compositor, which does fill the screen.
bool window_manager_runs() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &left, &data) == Success &&
                       type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    return found;
}

// Back from fullscreen: the fixed window takes its scale's size; a resizable one keeps the size it had.
void client_size() {
    if (w.mode.fit != platform::DisplayFit::Fixed && w.restoreW > 0) {
        SDL_SetWindowSize(w.window, w.restoreW, w.restoreH);
        return;
    }
    int width, height;
    client_window_size(&width, &height);
    SDL_SetWindowSize(w.window, width, height);
}

}  // namespace

void fill_screen(bool on) {
    if (on && !w.fullscreen) SDL_GetWindowSize(w.window, &w.restoreW, &w.restoreH);
    w.fullscreen = on;
    if (on) {
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (!window_manager_runs()) {
            SDL_SetWindowFullscreen(w.window, 0);
            SDL_Rect screen;
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w.window)), &screen) == 0) {
                if (!byHand.on) SDL_GetWindowPosition(w.window, &byHand.x, &byHand.y);
                byHand.on = true;
                SDL_SetWindowPosition(w.window, screen.x, screen.y);
                SDL_SetWindowSize(w.window, screen.w, screen.h);
            } else {
                w.fullscreen = false;  // neither way: the window keeps the scale that fits it
                client_size();
            }
        }
    } else {
        SDL_SetWindowFullscreen(w.window, 0);
        client_size();
        if (byHand.on) SDL_SetWindowPosition(w.window, byHand.x, byHand.y);
        byHand.on = false;
    }
    w.frames = std::max(w.frames, 2);
}

}  // namespace window_detail
