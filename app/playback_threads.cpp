// start_playback and the slots of the playback threads' handles.
#include "app/playback_threads.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/refused_file.h"
#include "app/window.h"
#include "engine/engine.h"
#include "state/play_state.h"

namespace app {

namespace {

// Runs each playback on its own thread in one of a fixed set of slots. A slot is free while its
// thread is not joinable, so start_playback() first joins the threads that have ended.
struct Slot {
    std::thread thread;
    std::atomic<bool> running{false};
    char path[DroppedPathSize];
};
Slot slots[MaxPlaybackThreads];

}  // namespace

void file_mode_body(const char* path, int32_t ticket) {
    if (engine::file_mode_thread(path, ticket) < 0) on_file_refused(path);
}

bool start_playback(PlaybackBody body, const char* path) {
    join_playback_threads(false);
    const size_t length = path == nullptr ? 0 : std::strlen(path);
    if (length >= DroppedPathSize) {
        std::fprintf(stderr, "pelora: the path is longer than %zu bytes: %s\n", DroppedPathSize - 1, path);
        return false;
    }
    for (Slot& slot : slots) {
        if (slot.thread.joinable()) continue;
        std::memcpy(slot.path, path == nullptr ? "" : path, length + 1);
        const int32_t ticket = state::new_playback_ticket();
        slot.running.store(true, std::memory_order_release);
        slot.thread = std::thread([&slot, body, ticket] {
            body(slot.path, ticket);
            slot.running.store(false, std::memory_order_release);
        });
        return true;
    }
    refuse_playback();
    return false;
}

void refuse_playback() {
    std::fprintf(stderr, "pelora: %d playbacks are still ending; try again in a moment\n", MaxPlaybackThreads);
}

bool playback_slot_free() {
    join_playback_threads(false);
    for (const Slot& slot : slots) {
        if (!slot.thread.joinable()) return true;
    }
    return false;
}

bool playback_threads_alive() {
    for (const Slot& slot : slots) {
        if (slot.running.load(std::memory_order_acquire)) return true;
    }
    return false;
}

void join_playback_threads(bool all) {
    for (Slot& slot : slots) {
        if (!slot.thread.joinable()) continue;
        // running is false once the body has returned, so without all this join hardly waits.
        if (all || !slot.running.load(std::memory_order_acquire)) slot.thread.join();
    }
}

}  // namespace app
