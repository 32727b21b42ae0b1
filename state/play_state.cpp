// request_end: the interface thread's only way of talking to the playback thread.
#include "state/play_state.h"

namespace state {

int request_end(int kind) {
    const int16_t wanted = kind == EndStop ? StopRequested : SkipRequested;
    // Compare and swap rather than test then store: the playback thread may set Idle between the two,
    // and a request written over Idle would leave a stop pending with no thread to answer it.
    int16_t seen = PlayState.load(std::memory_order_seq_cst);
    while (seen != Idle &&
           !PlayState.compare_exchange_weak(seen, wanted, std::memory_order_seq_cst, std::memory_order_seq_cst)) {
    }
    return 0;
}

int16_t enter_play_state(int16_t value) {
    int16_t seen = PlayState.load(std::memory_order_relaxed);
    while (seen != StopRequested && seen != SkipRequested &&
           !PlayState.compare_exchange_weak(seen, value, std::memory_order_relaxed, std::memory_order_relaxed)) {
    }
    return seen == StopRequested || seen == SkipRequested ? seen : value;
}

bool claim_idle(int32_t ticket) {
    if (current_playback_ticket() != ticket) return false;
    int16_t idle = Idle;
    if (!PlayState.compare_exchange_strong(idle, Loading, std::memory_order_seq_cst, std::memory_order_seq_cst)) {
        return false;
    }
    // A ticket taken before this claim was ordered after the interface thread saw Idle, so its request
    // missed this thread: give the playback up again.
    if (current_playback_ticket() != ticket) {
        PlayState.store(Idle, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

}  // namespace state
