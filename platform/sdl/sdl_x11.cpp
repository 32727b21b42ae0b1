// What the window does when the X server goes away or reports an error. Xlib's own answers end the
// process through exit(), which runs the static destructors while the playback thread still waits in a
// request (a hang, or std::terminate and status 134). Here a lost connection ends the process at once,
// after any write of the store in progress has finished; an error about a resource that is gone (the
// source window of a drop whose program has exited) is passed over.
#include "platform/sdl/sdl_x11.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/registry.h"
#include "platform/verbose.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names of the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace sdl_x11 {

namespace {

constexpr uint32_t StoreWriteWaitMs = 500;

void say(const char* text) {
    // write(2): the connection may have gone while another thread holds stdio's lock.
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

[[noreturn]] int on_lost_connection(Display*) {
    say("pelora: the display has gone away (the connection to the X server was lost); ending\n");
    platform::hold_store_writes(StoreWriteWaitMs);
    ::_exit(LostDisplayStatus);
}

int on_error(Display* display, XErrorEvent* error) {
    // Requests that name a window which is gone (a drop's source that exited before its drop was
    // finished) fail without harm to the window: nothing of ours is lost.
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    if (error->error_code == BadWindow) {
        if (platform::verbose_logging()) {
            std::fprintf(stderr, "pelora: passed over an X error: %s (request %d, window 0x%lx)\n", text,
                         error->request_code, error->resourceid);
        }
        return 0;
    }
    std::fprintf(stderr, "pelora: passed over an X error: %s (request %d)\n", text, error->request_code);
    return 0;
}

// Xlib hears of the loss only when the interface thread next reads the connection, which it may not do
// for a while (a busy machine, a frame in the renderer): this thread watches for the server hanging up.
void watch(int connection) {
    pollfd hangUp{connection, POLLRDHUP, 0};
    for (;;) {
        if (::poll(&hangUp, 1, -1) < 0) continue;  // a signal
        if (hangUp.revents & POLLNVAL) return;      // not a socket of ours any more: nothing to watch
        if (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR)) on_lost_connection(nullptr);
    }
}

}  // namespace

void install_handlers() {
    XSetIOErrorHandler(on_lost_connection);
    XSetErrorHandler(on_error);
}

void watch_connection(SDL_Window* window) {
    static bool watching = false;
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (watching || window == nullptr || !SDL_GetWindowWMInfo(window, &system) || system.subsystem != SDL_SYSWM_X11) return;
    watching = true;
    std::thread(watch, ConnectionNumber(system.info.x11.display)).detach();  // never joined: ends with the process
}

}  // namespace sdl_x11
