// request_end: the interface thread's only way of talking to the playback thread.
#include "state/play_state.h"

namespace state {

int request_end(int kind) {
    const int16_t wanted = kind == EndStop ? StopRequested : SkipRequested;
    // Compare and swap rather than test then store: the playback thread may set Idle between the two,
    // and a request written over Idle would leave a stop pending with no thread to answer it.
    int16_t seen = PlayState.load(std::memory_order_relaxed);
    while (seen != Idle &&
           !PlayState.compare_exchange_weak(seen, wanted, std::memory_order_relaxed, std::memory_order_relaxed)) {
    }
    return 0;
}

}  // namespace state
