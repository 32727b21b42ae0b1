// The words through which the whole program knows what playback is doing. A leaf header at the bottom
// of the house: it includes nothing of the project, so every layer (the loader too) reads and resets them.
#pragma once

#include <atomic>
#include <cstdint>

namespace state {

// Values of PlayState.
enum : int16_t {
    Idle = 0,
    Loading = 1,
    Running = 2,
    AwaitingChoice = 3,
    Finished = -1,
    SkipRequested = -2,
    StopRequested = -3,
};

// Values of PlayMode.
enum : int16_t {
    FileMode = 0,
    OpeningMode = 1,
    ScenarioMode = 2,
    SaveDialogMode = 3,
};

// Kinds for request_end.
enum : int { EndSkip = 0, EndStop = 1 };

// Shared by the interface thread and the playback thread; every access is one atomic 16-bit access.
inline std::atomic<int16_t> PlayState{Idle};
// Written only by playback threads; never reset at the end of playback.
inline std::atomic<int16_t> PlayMode{FileMode};
// Position of the scene whose program runs; reset by the loader, stepped by the sequencer.
inline std::atomic<int16_t> CurrentScene{0};

inline int16_t play_state() { return PlayState.load(std::memory_order_relaxed); }
inline void set_play_state(int16_t value) { PlayState.store(value, std::memory_order_relaxed); }
// Sets Idle as the last step of a playback (or of a failed load), releasing what it wrote: the next
// playback thread claims Idle with an acquiring exchange and so sees every buffer as this one left it.
inline void release_idle() { PlayState.store(Idle, std::memory_order_release); }
inline int16_t play_mode() { return PlayMode.load(std::memory_order_relaxed); }
inline void set_play_mode(int16_t value) { PlayMode.store(value, std::memory_order_relaxed); }
inline int16_t current_scene() { return CurrentScene.load(std::memory_order_relaxed); }
inline void set_current_scene(int16_t value) { CurrentScene.store(value, std::memory_order_relaxed); }

// Interface thread only: kind EndStop requests a stop, any other kind a skip; no effect while Idle.
// Returns 0.
int request_end(int kind);

// Playback thread: moves PlayState to `value` (Loading, Running or Finished) unless a stop or skip request
// is pending, which stays for the thread to answer, so that no request made between two directives or
// during a load is ever lost. Returns the state now held.
int16_t enter_play_state(int16_t value);

// Every playback the interface thread asks for takes a ticket; a newer ticket (or closing the window)
// supersedes all older ones, so of several playback threads waiting for Idle only the newest plays.
// The ticket and the claim of an idle PlayState are ordered sequentially consistently: a claim either
// happens before a request, which then reaches it, or sees the newer ticket.
inline std::atomic<int32_t> PlaybackTicket{0};
// Interface thread: takes the next ticket, superseding every earlier one; returns it.
inline int32_t new_playback_ticket() { return PlaybackTicket.fetch_add(1, std::memory_order_seq_cst) + 1; }
inline int32_t current_playback_ticket() { return PlaybackTicket.load(std::memory_order_seq_cst); }
// Playback thread: moves PlayState from Idle to Loading while `ticket` is still the newest. False when it
// was not Idle or the ticket is superseded (PlayState then stays as it was).
bool claim_idle(int32_t ticket);

}  // namespace state
