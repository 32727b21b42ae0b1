// The playback threads the window starts: each with its own copy of its path and its ticket, so that a
// newer drop or command supersedes every older one still waiting. Their handles are kept only to be
// joined once they have ended; no thread is ever killed.
#pragma once

#include <cstdint>

namespace app {

constexpr int MaxPlaybackThreads = 8;

// A playback thread's body: plays `path` (may be "") if `ticket` is still the newest when the previous
// playback is Idle, and sends message 40007 as its last act.
using PlaybackBody = void (*)(const char* path, int32_t ticket);

// Starts `body` on a new thread with a copy of `path` and a new ticket; joins threads that have ended.
// False (nothing started, a line on stderr) when MaxPlaybackThreads are still alive or the path does
// not fit.
bool start_playback(PlaybackBody body, const char* path);
// The file-mode thread (`engine::file_mode_thread`) as a body.
void file_mode_body(const char* path, int32_t ticket);
// The body a drop starts: file_mode_body (tests wrap it to watch the threads).
inline PlaybackBody FileModeBody = file_mode_body;
// The play-mode thread's body, set at start-up (tests set their own); unset, the play command only
// stops what plays.
inline PlaybackBody PlayModeBody = nullptr;
// Joins threads that have ended; whether start_playback would find a free slot now. Checked before
// anything is stopped, so that a request refused for want of a slot leaves the current show playing.
bool playback_slot_free();
// Says on stderr that a playback was refused because MaxPlaybackThreads are still alive.
void refuse_playback();
// Whether any started thread has not yet ended.
bool playback_threads_alive();
// Joins every thread that has ended; with `all`, waits for every thread (only once none can wait on
// the interface thread).
void join_playback_threads(bool all);

}  // namespace app
