// The window's own state, shared by the files of the SDL window (interface thread only): what it shows,
// the events it has to report, its open boxes, timers and controllers.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <thread>

#include "platform/display_placement.h"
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
    platform::DisplayMode mode;         // how the picture fills the window (Fixed: the system's window)
    SDL_Texture* sharp = nullptr;       // sharp-bilinear: the picture enlarged by a whole number, then smoothed
    int sharpW = 0, sharpH = 0;         // its size; made again only when the enlargement changes
    int restoreW = 0, restoreH = 0;     // the window's size before fullscreen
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
// Where the picture stands in the window (drawable pixels) by the display mode, and its whole-number
// enlargement (the prescale of sharp-bilinear in the other modes).
void layout(SDL_Rect* place, int* enlargement);
// The window's size for the client of the scale by the display mode, the menu bar included, in points.
void client_window_size(int* width, int* height);
// Any thread: wakes the interface thread from its wait, so that it looks at what changed.
void wake_interface();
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
