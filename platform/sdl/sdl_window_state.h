// The window's own state, shared by the files of the SDL window (interface thread only): what it shows,
// the events it has to report, its open boxes, timers and controllers.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <thread>

#include "platform/platform.h"
#include "platform/sdl/sdl_ui.h"

namespace window_detail {

constexpr int BaseWidth = formats::VisibleWidth;
constexpr int BaseHeight = formats::VisibleHeight;

constexpr int MaxQueued = 32;
constexpr int MaxModal = 16;
constexpr int MaxTimers = 16;
constexpr int MaxPads = 4;

struct Timer {
    int id;
    uint32_t period;
    uint32_t due;
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // 640 x 448, the picture in its top-left picW x picH
    std::thread::id thread;
    bool open = false;
    int scale = 1;
    bool fullscreen = false;
    int menuHeight = 0;
    int picW = 0, picH = 0;  // 0: nothing presented yet
    int frames = 0;          // frames still to draw before the window rests
    bool dropsOn = false;
    bool inDrop = false;     // inside one drop of several files: only the first is reported
    bool dropTaken = false;
    char* dropPath = nullptr;  // SDL's string of the reported drop, freed at the next wait
    bool mouseOverBar = false;
    platform::Event queue[MaxQueued];
    int queueHead = 0, queueCount = 0;
    sdl_ui::Box* modal[MaxModal];  // open boxes, the last on top
    int modalCount = 0;
    uint32_t nextSerial = 1;
    Timer timers[MaxTimers];
    int timerCount = 0;
    SDL_GameController* pads[MaxPads] = {};
    bool ending = false;  // a signal asked the window to end: every box ends as dismissed, the window closes
};

extern Window w;

// Queues an event for wait_event (a burst beyond MaxQueued is dropped, as a full message queue does).
void push_event(platform::EventKind kind, int32_t a = 0, int32_t b = 0, const char* path = nullptr);
// The open box on top, or nullptr.
sdl_ui::Box* top_box();
// Where the picture stands in the window, and its whole-number enlargement.
void layout(SDL_Rect* place, int* enlargement);
// Whether an SDL event type is the wake-up that other threads post with their requests.
bool is_wake_event(uint32_t type);
// Any thread (the signal thread): asks the interface thread to end every box as dismissed and to close
// the window, as soon as it next looks.
void request_close_from_signal();
// Turns one SDL event into the window's events, or hands it to ImGui, the menu or the box on top
// (sdl_input.cpp).
void translate(SDL_Event& event);
// Runs `box` as a modal loop of the interface thread (sdl_window.cpp); its result, or `refused` when the
// window closed under it.
int run_box_here(sdl_ui::Box& box, int refused);

}  // namespace window_detail
