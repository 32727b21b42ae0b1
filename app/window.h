// The main window's procedure, platform-neutral: one handler per message, the dispatch of the neutral
// events the platform makes of the window system's, and the loop that runs them until the window is
// destroyed. Everything here runs on the interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/buffers.h"
#include "engine/engine.h"
#include "platform/platform.h"

namespace app {

// Menu commands of MENU1 (the playback threads grey and enable the first two).
constexpr int PlayCommand = engine::PlayCommand;
constexpr int StopCommand = engine::StopCommand;
constexpr int ExitCommand = 40004;
constexpr int SettingsCommand = 40005;
constexpr int AboutCommand = 40006;
// The one-second timer that counts PlaySeconds.
constexpr int PlayTimer = 104;
constexpr uint32_t PlayTimerPeriodMs = 1000;

// The path of the dropped file, zero-terminated, as handed to the file-mode thread.
constexpr size_t DroppedPathSize = 256;
inline char DroppedPath[DroppedPathSize] = {};

// What the window's life has reached. The quit code is the window system's (1); the process itself
// exits 0 after a normal close and 1 when the window could not be created.
struct WindowLife {
    bool created;    // the creation step succeeded
    bool destroyed;  // the destroy step ran: the loop ends once every playback thread has ended
    int quitCode;
};
inline WindowLife Window{};

// ---- Handlers, one per message -------------------------------------------------------------------------
// Allocates the shared buffers, sets up the frame buffer's header, starts the timer and accepts drops.
// Returns 0, or -1 after "mallocエラー" (the window is then destroyed). `allocate` as for
// allocate_shared_buffers.
int on_create(BufferAllocator allocate = nullptr);
// Stops the voice and drops; the buffers are released by finish_destroy once no playback thread is left.
void on_destroy();
void on_paint();
void on_close();
// A key of our own additions (app/key_map.h) does its action there and reaches nothing else; `repeat`
// marks a key held down that repeats.
void on_key_down(int virtualKey, bool repeat = false);
// Only our own keys look at their release (the fast-forward key that is held).
void on_key_up(int virtualKey);
void on_left_button_down(int x, int y);
void on_right_button_down();
void on_mouse_move(int x, int y);
void on_timer(int id);
void on_command(int command);
void on_files_dropped(const char* path);
void on_cd_notice(uint32_t device);
void on_playback_ended();

// Sent messages from a playback thread (the playback-ended message 40007).
void on_message(uint32_t message);
// Calls the handler of one event.
void dispatch(const platform::Event& event);

// Runs the message loop until the window is destroyed and every playback thread has ended, then
// releases the shared buffers and closes the window. Returns the quit code.
int run_message_loop();
// The last step of destroy: releases every shared buffer and the display palette. Only once no
// playback thread can touch them.
void finish_destroy();

}  // namespace app
