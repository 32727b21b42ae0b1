// SIGINT and SIGTERM as a close of the window. Both are blocked in every thread (the mask is inherited by
// the threads started afterwards) and taken by one thread of their own with sigwait, which asks the
// interface thread to end: so a signal is heard at once, whichever thread the system would have chosen,
// and nothing runs inside a signal handler. A second signal, while the first is still being answered,
// ends the process at once (after any write of the store in progress).
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/sdl/sdl_window_state.h"

namespace {

constexpr uint32_t StoreWriteWaitMs = 500;
constexpr int SecondSignalStatus = 1;

void take_signals(sigset_t set) {
    for (int heard = 0;; ++heard) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (heard == 0) {
            window_detail::request_close_from_signal();
            continue;
        }
        const char text[] = "pelora: a second signal: ending at once\n";
        const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
        (void)written;
        platform::hold_store_writes(StoreWriteWaitMs);
        ::_exit(SecondSignalStatus);
    }
}

}  // namespace

namespace platform {

void close_on_signals() {
    static bool started = false;
    if (started) return;
    started = true;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the signals are this thread's, not SDL's
    // Never joined: it waits for signals until the process ends.
    std::thread(take_signals, set).detach();
}

}  // namespace platform
