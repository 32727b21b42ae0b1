// The main window on SDL2: the wait that reports the neutral events of platform/platform.h (made of SDL's
// by sdl_input.cpp), the picture in one streaming texture, the timers, and the playback thread's
// synchronous requests. A request (present,
// box, dialog, sent message) is queued under one lock and the caller waits on a condition variable; the
// interface thread serves the queue inside every wait, so it never waits for the playback thread. After
// close_window, and for boxes while dismiss_boxes is on, every request is answered at once.
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "formats/picture.h"
#include "platform/platform.h"
#include "platform/show_clock.h"
#include "platform/sdl/sdl_pad.h"
#include "platform/sdl/sdl_desktop.h"
#include "platform/sdl/sdl_fill.h"
#include "platform/sdl/sdl_overlay.h"
#include "platform/sdl/sdl_quiet.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/sdl/sdl_window_state.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/verbose.h"

namespace sdl_window {
bool save_picture_rgb(const uint32_t* pixels, int width, int height);  // sdl_picture_file.cpp
}

using namespace window_detail;

namespace window_detail {

Window w;

void push_event(platform::EventKind kind, int32_t a, int32_t b, const char* path) {
    if (w.queueCount == MaxQueued) return;  // a burst beyond this is dropped, as a full message queue does
    w.queue[(w.queueHead + w.queueCount) % MaxQueued] = platform::Event{kind, a, b, path};
    ++w.queueCount;
}

sdl_ui::Box* top_box() { return w.modalCount > 0 ? w.modal[w.modalCount - 1] : nullptr; }

void layout(SDL_Rect* place, int* enlargement) {
    int width = 0, height = 0;
    if (w.renderer == nullptr || SDL_GetRendererOutputSize(w.renderer, &width, &height) != 0) {
        SDL_GetWindowSize(w.window, &width, &height);
    }
    // The menu bar is measured in window points, the picture placed in drawable pixels: on a scaled
    // desktop a point is several pixels, and the picture is enlarged by that whole number too.
    const int clientW = BaseWidth * w.scale, clientH = BaseHeight * w.scale;
    const int menuPixels = w.menuHeight * (w.window != nullptr ? sdl_desktop::pixel_density(w.window, w.renderer) : 1);
    const platform::PlaceRect at = platform::place_picture(w.mode, width, height, menuPixels, clientW, clientH);
    *place = SDL_Rect{at.x, at.y, at.w, at.h};
    if (enlargement != nullptr) *enlargement = platform::sharp_prescale(at, clientW, clientH);
}

void client_window_size(int* width, int* height) {
    // The client the mode shows at the whole number 1: 4:3 makes it taller in the resizable modes.
    const bool tall = w.mode.fit != platform::DisplayFit::Fixed && w.mode.aspect4x3;
    *width = BaseWidth * w.scale;
    *height = (tall ? (BaseWidth * w.scale * 3 + 2) / 4 : BaseHeight * w.scale) + w.menuHeight;
}

}  // namespace window_detail

namespace {

// ---- Requests from other threads ---------------------------------------------------------------------
enum class RequestKind : uint8_t { Present, Info, Question, Dialog, Message };
struct Request {
    RequestKind kind = RequestKind::Present;
    const formats::FrameSource* frame = nullptr;
    uint32_t message = 0;
    sdl_ui::Box box;  // Info, Question, Dialog: the box the interface thread shows
    bool done = false;
    int result = 0;
};

constexpr int MaxRequests = 16;
std::mutex requestLock;
std::condition_variable requestDone;
Request* requests[MaxRequests];  // guarded by requestLock
int requestCount = 0;
bool accepting = false;          // guarded by requestLock: the window is open and serves requests
std::atomic<bool> dismissing{false};
std::atomic<bool> closeAsked{false};  // by a signal
std::atomic<uint32_t> wakeEvent{0};
std::atomic<platform::MessageHandler> messageHandler{nullptr};
std::atomic<platform::EventHandler> eventHandler{nullptr};
char pendingTitle[256];                  // guarded by requestLock
bool titleChanged = false;               // guarded by requestLock

// Greying of the menu items, by command number from FirstCommand (other numbers are always enabled).
constexpr int FirstCommand = 40000;
constexpr int CommandSlots = 64;
std::atomic<bool> itemGreyed[CommandSlots];

int answer_when_refused(const Request& request) {
    switch (request.kind) {
    case RequestKind::Info: return 1;
    case RequestKind::Dialog: return -1;
    default: return 0;
    }
}

void finish(Request& request, int result) {
    {
        std::lock_guard<std::mutex> guard(requestLock);
        request.result = result;
        request.done = true;
    }
    requestDone.notify_all();
}

void wake_interface_thread() {
    const uint32_t type = wakeEvent.load();
    if (type == 0) return;
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

uint32_t pixels[formats::PictureMaxWidth * formats::PictureMaxHeight];  // the picture shown, 0x00RRGGBB

bool on_interface_thread() { return w.open && std::this_thread::get_id() == w.thread; }

void push_box(sdl_ui::Box& box) {
    box.serial = w.nextSerial++;
    if (w.nextSerial == 0) w.nextSerial = 1;
    if (w.modalCount < MaxModal) w.modal[w.modalCount++] = &box;
    w.frames = std::max(w.frames, 2);
}

void remove_box(const sdl_ui::Box& box) {
    for (int i = 0; i < w.modalCount; ++i) {
        if (w.modal[i] == &box) {
            std::copy(w.modal + i + 1, w.modal + w.modalCount, w.modal + i);
            --w.modalCount;
            w.frames = std::max(w.frames, 2);
            return;
        }
    }
}

// The requests whose boxes are open, so that they can be answered when the box ends.
Request* shownRequests[MaxModal];
int shownRequestCount = 0;

// Ends the other threads' boxes that were answered, or all of them while dismissing or when closed.
void sweep_boxes() {
    const bool dismiss = dismissing.load() || !w.open;
    for (int i = shownRequestCount - 1; i >= 0; --i) {
        Request* request = shownRequests[i];
        if ((!request->box.ended && !dismiss) || request->box.pressing) continue;
        const int result = request->box.ended ? request->box.result : answer_when_refused(*request);
        remove_box(request->box);
        std::copy(shownRequests + i + 1, shownRequests + shownRequestCount, shownRequests + i);
        --shownRequestCount;
        finish(*request, result);
    }
}

// ---- Picture ---------------------------------------------------------------------------------------------
bool item_enabled(int command) {
    const int slot = command - FirstCommand;
    return slot < 0 || slot >= CommandSlots || !itemGreyed[slot].load(std::memory_order_relaxed);
}

void choose_command(int command) { push_event(platform::EventKind::Command, command); }

// Sharp-bilinear: the picture enlarged by a whole number with sharp pixels into a texture of its own,
// which the renderer then smooths to the last fraction. Made again only when the enlargement changes.
SDL_Texture* sharp_picture(int k) {
    const int width = w.picW * k, height = w.picH * k;
    if (w.sharp == nullptr || w.sharpW != width || w.sharpH != height) {
        if (w.sharp != nullptr) SDL_DestroyTexture(w.sharp);
        w.sharp = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
        w.sharpW = w.sharp != nullptr ? width : 0;
        w.sharpH = w.sharp != nullptr ? height : 0;
        if (w.sharp == nullptr) return nullptr;
        SDL_SetTextureScaleMode(w.sharp, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(w.sharp, SDL_BLENDMODE_NONE);
    }
    SDL_SetRenderTarget(w.renderer, w.sharp);
    const SDL_Rect source{0, 0, w.picW, w.picH};
    SDL_RenderCopy(w.renderer, w.texture, &source, nullptr);
    SDL_SetRenderTarget(w.renderer, nullptr);
    return w.sharp;
}

void draw_picture(const SDL_Rect& place, int enlargement) {
    const SDL_Rect source{0, 0, w.picW, w.picH};
    const bool whole = place.w % w.picW == 0 && place.h % w.picH == 0;
    if (w.mode.smooth && w.mode.fit != platform::DisplayFit::Fixed && !whole) {
        if (SDL_Texture* sharp = sharp_picture(enlargement)) {
            SDL_RenderCopy(w.renderer, sharp, nullptr, &place);
            return;
        }
    }
    SDL_RenderCopy(w.renderer, w.texture, &source, &place);
}

void render() {
    if (!w.open) return;
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_Rect place;
    int enlargement = 1;
    layout(&place, &enlargement);
    if (w.picW > 0) {
        draw_picture(place, enlargement);
        sdl_desktop::report_scale(w.window, w.renderer, enlargement);
    }
    sdl_ui::Box* top = top_box();
    // The interface is laid out in window points: on a scaled desktop the renderer enlarges it to pixels.
    const float density = static_cast<float>(sdl_desktop::pixel_density(w.window, w.renderer));
    SDL_RenderSetScale(w.renderer, density, density);
    sdl_ui::draw(w.modal, w.modalCount, item_enabled, choose_command, place.x / density, place.y / density);
    SDL_RenderSetScale(w.renderer, 1, 1);
    SDL_RenderPresent(w.renderer);
    // Presses of the frame run now, outside it: they may open boxes of their own.
    if (top != nullptr && top->pendingPress >= 0) {
        sdl_ui::run_pending_press(*top);
        w.frames = std::max(w.frames, 2);
    }
}

void take_frame(const formats::FrameSource& frame) {
    formats::picture_rgb(frame, pixels);
    w.picW = formats::picture_width(frame);
    w.picH = formats::picture_height(frame);
    const SDL_Rect area{0, 0, w.picW, w.picH};
    SDL_UpdateTexture(w.texture, &area, pixels, w.picW * static_cast<int>(sizeof pixels[0]));
}

// ---- Serving requests ------------------------------------------------------------------------------------
bool serve_requests() {
    Request* batch[MaxRequests];
    int count;
    char title[sizeof pendingTitle];
    bool retitle;
    {
        std::lock_guard<std::mutex> guard(requestLock);
        count = requestCount;
        std::copy(requests, requests + count, batch);
        requestCount = 0;
        retitle = titleChanged;
        titleChanged = false;
        std::memcpy(title, pendingTitle, sizeof title);
    }
    if (count > 0) requestDone.notify_all();  // room in the queue again
    if (retitle && w.open) SDL_SetWindowTitle(w.window, title);
    bool presented = false;
    bool handledMessage = false;
    for (int i = 0; i < count; ++i) {
        Request& request = *batch[i];
        if (!w.open) {
            finish(request, answer_when_refused(request));
            continue;
        }
        switch (request.kind) {
        case RequestKind::Present:
            take_frame(*request.frame);
            // The picture is taken: the caller may draw the next frame while this one is shown.
            finish(request, 0);
            presented = true;
            break;
        case RequestKind::Message:
            if (auto handler = messageHandler.load()) handler(request.message);
            finish(request, 0);
            handledMessage = true;
            break;
        default:
            if (dismissing.load() || shownRequestCount == MaxModal) {
                finish(request, answer_when_refused(request));
            } else {
                shownRequests[shownRequestCount++] = &request;
                push_box(request.box);
            }
            break;
        }
    }
    if (presented) w.frames = std::max(w.frames, 1);
    return handledMessage;
}

// Queues a request of another thread and waits for its answer; answers at once when the window does
// not serve requests.
int ask_interface_thread(Request& request) {
    std::unique_lock<std::mutex> guard(requestLock);
    const bool box = request.kind == RequestKind::Info || request.kind == RequestKind::Question ||
                     request.kind == RequestKind::Dialog;
    requestDone.wait(guard, [&] { return !accepting || requestCount < MaxRequests; });
    if (!accepting || (box && dismissing.load())) return answer_when_refused(request);
    requests[requestCount++] = &request;
    guard.unlock();
    wake_interface_thread();
    guard.lock();
    requestDone.wait(guard, [&] { return request.done; });
    return request.result;
}

// ---- Timers ------------------------------------------------------------------------------------------------
bool due(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

void fire_timers() {
    const uint32_t now = SDL_GetTicks();
    for (int i = 0; i < w.timerCount; ++i) {
        Timer& timer = w.timers[i];
        if (!due(now, timer.due)) continue;
        push_event(platform::EventKind::Timer, timer.id);
        // A late timer reports once, as the system coalesces timer messages, and keeps its rhythm.
        timer.due += timer.period;
        if (due(now, timer.due)) timer.due = now + timer.period;
    }
}

uint32_t until_next_timer(uint32_t limit) {
    const uint32_t now = SDL_GetTicks();
    for (int i = 0; i < w.timerCount; ++i) {
        const uint32_t left = due(now, w.timers[i].due) ? 0 : w.timers[i].due - now;
        limit = std::min(limit, left);
    }
    return limit;
}

// The heart of every wait: serves requests, draws what changed, and sleeps in SDL until an event, a
// request, a timer or the deadline. Returns the next event, or false at the deadline.
bool pump(platform::Event& event, uint32_t timeoutMs) {
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        if (!w.open) {
            event = platform::Event{};
            return false;
        }
        if (closeAsked.load() && !w.ending) {
            // Every box ends as dismissed (the interface thread's own in run_modal_here), then the close.
            w.ending = true;
            push_event(platform::EventKind::Close);
        }
        // A sent message may have changed what the window's loop waits for (the window destroyed after
        // the playback's end): the loop looks again before it sleeps on.
        const bool handledMessage = serve_requests();
        sweep_boxes();
        fire_timers();
        if (w.queueCount > 0) {
            event = w.queue[w.queueHead];
            w.queueHead = (w.queueHead + 1) % MaxQueued;
            --w.queueCount;
            return true;
        }
        if (handledMessage) {
            // Before any frame: a frame's continue would serve the queue again and forget the message.
            event = platform::Event{};
            return false;
        }
        if (sdl_overlay::needs_frame(SDL_GetTicks())) w.frames = std::max(w.frames, 1);
        if (w.frames > 0) {
            render();
            --w.frames;
            continue;  // a frame may have chosen a command or ended a box
        }
        const uint32_t spent = SDL_GetTicks() - start;
        if (spent >= timeoutMs) {
            event = platform::Event{};
            return false;
        }
        const uint32_t wait = sdl_overlay::wait_until_change(SDL_GetTicks(), until_next_timer(timeoutMs - spent));
        SDL_Event sdlEvent;
        if (SDL_WaitEventTimeout(&sdlEvent, static_cast<int>(std::min<uint32_t>(wait, INT_MAX)))) translate(sdlEvent);
        // A box of this thread answered by that event ends its modal loop now: waiting out the deadline
        // would leave it on top, unseen, taking the next keys.
        if (const sdl_ui::Box* top = top_box(); top != nullptr && top->ended) {
            event = platform::Event{};
            return false;
        }
    }
}

// Runs a box of the interface thread itself as a modal loop, passing timer ticks, sent messages, CD
// notices and closes to the window procedure meanwhile. Returns the box's result, or `refused` when the
// window closed under it.
int run_modal_here(sdl_ui::Box& box, int refused) {
    if (w.ending) return refused;
    push_box(box);
    while (w.open && !box.ended && !w.ending) {
        platform::Event event;
        if (pump(event, 1000) && event.kind != platform::EventKind::FilesDropped) {
            if (auto handler = eventHandler.load()) handler(event);
        }
    }
    remove_box(box);
    return box.ended ? box.result : refused;
}

void free_drop() {
    if (w.dropPath != nullptr) SDL_free(w.dropPath);
    w.dropPath = nullptr;
}

// Without a display SDL falls back to drivers that show nothing (or take over the console): a window
// nobody can see would leave the process running for ever. Only asked for by name do they count.
bool invisible_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                           std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0 ||
                           std::strcmp(driver, "KMSDRM") == 0;
    return invisible && SDL_getenv("SDL_VIDEODRIVER") == nullptr;
}

bool named(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// A display server that is busy may refuse a new connection for a moment (its queue of connections
// waiting to be accepted is full): the connection is tried again for a while before the window gives
// up, and the message then names the display that could not be reached.
constexpr int DisplayTries = 20;
constexpr uint32_t DisplayRetryMs = 100;

bool start_video() {
    const bool x = named("DISPLAY"), wayland = named("WAYLAND_DISPLAY");
    for (int attempt = 1;; ++attempt) {
        bool started;
        {
            const sdl_quiet::Guard quiet(platform::verbose_logging());  // the X and Wayland libraries' own lines
            started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        }
        if (started && !invisible_driver()) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
            return true;
        }
        char reason[256];
        std::snprintf(reason, sizeof reason, "%s", started ? "" : SDL_GetError());
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        // Tried again, only the display that is named is tried (the other's probe would only complain).
        if (x != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x ? "x11" : "wayland");
        if ((!x && !wayland) || attempt == DisplayTries) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
            // Which display failed and why, found by trying its socket as the display libraries do.
            sdl_quiet::report_no_display(reason);
            return false;
        }
        SDL_Delay(DisplayRetryMs);
    }
}

}  // namespace

int window_detail::run_box_here(sdl_ui::Box& box, int refused) { return run_modal_here(box, refused); }

bool window_detail::is_wake_event(uint32_t type) { return type != 0 && type == wakeEvent.load(); }

void window_detail::wake_interface() { wake_interface_thread(); }

void window_detail::request_close_from_signal() {
    dismissing.store(true);
    closeAsked.store(true);
    wake_interface_thread();
}

namespace sdl_window {

SDL_Window* window() { return w.open ? w.window : nullptr; }
int menu_bar_height() { return w.open ? w.menuHeight : 0; }
bool fullscreen() { return w.open && w.fullscreen; }

bool picture_place(SDL_Rect* place, int* enlargement) {
    if (!w.open) return false;
    layout(place, enlargement);
    return true;
}

bool save_picture() {
    if (w.picW == 0) {
        std::fprintf(stderr, "pelora: no picture to save yet\n");
        return false;
    }
    return save_picture_rgb(pixels, w.picW, w.picH);
}

}  // namespace sdl_window

namespace platform {

// The show's clock: real time times the fast-forward speed (platform/show_clock.h).
uint32_t now_ms() {
    using namespace std::chrono;
    const auto real = static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    return static_cast<uint32_t>(show_time_us(real) / 1000);
}

void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::microseconds(real_sleep_us(ms))); }

void show_info(const char* text) {
    if (on_interface_thread()) {
        sdl_ui::Box box;
        box.kind = sdl_ui::Box::Info;
        box.text = text;
        run_modal_here(box, 1);
        return;
    }
    Request request;
    request.kind = RequestKind::Info;
    request.box.kind = sdl_ui::Box::Info;
    request.box.text = text;
    bool served;
    {
        std::lock_guard<std::mutex> guard(requestLock);
        served = accepting;
    }
    if (!served) {
        // No window: the text still reaches the user.
        platform::print_message(text);
        return;
    }
    ask_interface_thread(request);
}

bool ask_yes_no(const char* text) {
    if (on_interface_thread()) {
        sdl_ui::Box box;
        box.kind = sdl_ui::Box::Question;
        box.text = text;
        return run_modal_here(box, 0) == 1;
    }
    Request request;
    request.kind = RequestKind::Question;
    request.box.kind = sdl_ui::Box::Question;
    request.box.text = text;
    return ask_interface_thread(request) == 1;
}

int16_t run_dialog(DialogModel& model) {
    if (on_interface_thread()) {
        sdl_ui::Box box;
        box.kind = sdl_ui::Box::Dialog;
        box.model = &model;
        return static_cast<int16_t>(run_modal_here(box, -1));
    }
    Request request;
    request.kind = RequestKind::Dialog;
    request.box.kind = sdl_ui::Box::Dialog;
    request.box.model = &model;
    return static_cast<int16_t>(ask_interface_thread(request));
}

void set_title(const char* text) {
    if (on_interface_thread()) {
        SDL_SetWindowTitle(w.window, text);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(requestLock);
        std::snprintf(pendingTitle, sizeof pendingTitle, "%s", text);
        titleChanged = true;
    }
    wake_interface_thread();
}

void set_menu_item_enabled(int command, bool enabled) {
    const int slot = command - FirstCommand;
    if (slot < 0 || slot >= CommandSlots) return;
    itemGreyed[slot].store(!enabled, std::memory_order_relaxed);
    if (on_interface_thread()) {
        w.frames = std::max(w.frames, 1);
    } else {
        wake_interface_thread();
    }
}

void present_frame(const formats::FrameSource& frame) {
    if (on_interface_thread()) {
        take_frame(frame);
        w.frames = std::max(w.frames, 1);
        return;
    }
    Request request;
    request.kind = RequestKind::Present;
    request.frame = &frame;
    ask_interface_thread(request);
}

void set_message_handler(MessageHandler handler) { messageHandler.store(handler); }

void send_window_message(uint32_t message) {
    if (on_interface_thread()) {
        if (auto handler = messageHandler.load()) handler(message);
        return;
    }
    Request request;
    request.kind = RequestKind::Message;
    request.message = message;
    ask_interface_thread(request);
}

void set_event_handler(EventHandler handler) { eventHandler.store(handler); }

void set_menu_bar(const Menu* menus, int count) {
    sdl_ui::set_menu_bar(menus, count);
    w.frames = std::max(w.frames, 1);
}

bool open_window(int scale, bool fullscreen) {
    if (w.open) return true;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl_desktop::name_application();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (!start_video()) return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && std::strcmp(driver, "x11") == 0) sdl_x11::install_handlers();
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // without controllers the keyboard is enough
        sdl_pad::load_pad_map();
    }
    if (wakeEvent.load() == 0) {
        const uint32_t type = SDL_RegisterEvents(1);
        if (type != static_cast<uint32_t>(-1)) wakeEvent.store(type);
    }
    w.scale = scale == 2 ? 2 : 1;
    w.fullscreen = fullscreen;
    const Uint32 flags = SDL_WINDOW_HIDDEN | sdl_desktop::high_dpi_flags() | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    w.window = SDL_CreateWindow("PELORA", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, BaseWidth * w.scale,
                                BaseHeight * w.scale, flags);
    if (w.window != nullptr) {
        w.renderer = SDL_CreateRenderer(w.window, -1, 0);
        if (w.renderer == nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (w.renderer != nullptr) {
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      formats::PictureMaxWidth, formats::PictureMaxHeight);
    }
    if (w.texture == nullptr) {
        std::fprintf(stderr, "pelora: cannot open a window: %s\n", SDL_GetError());
        if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
        if (w.window != nullptr) SDL_DestroyWindow(w.window);
        w.renderer = nullptr;
        w.window = nullptr;
        return false;
    }
    SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE);
    sdl_x11::watch_connection(w.window);
    // After the renderer, which may make the window anew.
    sdl_desktop::set_window_icon(w.window);
    sdl_ui::init(w.window, w.renderer);
    w.menuHeight = sdl_ui::menu_bar_height();
    if (!fullscreen) {
        int width, height;
        client_window_size(&width, &height);
        SDL_SetWindowSize(w.window, width, height);
    }
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    w.dropsOn = false;
    w.picW = w.picH = 0;
    w.queueHead = w.queueCount = 0;
    w.modalCount = 0;
    w.timerCount = 0;
    w.thread = std::this_thread::get_id();
    w.open = true;
    w.frames = 2;
    SDL_ShowWindow(w.window);
    if (fullscreen) fill_screen(true);  // without a window manager, by hand
    {
        std::lock_guard<std::mutex> guard(requestLock);
        accepting = true;
    }
    return true;
}

void close_window() {
    if (!w.open) return;
    Request* refused[MaxRequests];
    int count;
    {
        std::lock_guard<std::mutex> guard(requestLock);
        accepting = false;
        count = requestCount;
        std::copy(requests, requests + count, refused);
        requestCount = 0;
    }
    w.open = false;
    for (int i = 0; i < count; ++i) finish(*refused[i], answer_when_refused(*refused[i]));
    sweep_boxes();  // the other threads' open boxes end as dismissed; the interface thread's own loops end
    requestDone.notify_all();
    free_drop();
    for (SDL_GameController*& pad : w.pads) {
        if (pad != nullptr) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    sdl_ui::shutdown();
    if (w.sharp != nullptr) SDL_DestroyTexture(w.sharp);
    w.sharp = nullptr;
    w.sharpW = w.sharpH = 0;
    SDL_DestroyTexture(w.texture);
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    w.texture = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    // SDL's video stays initialised until the process ends: quitting it would unload the X libraries
    // it loaded, with the blocks they still hold, and a window may open again.
}

void set_window_scale(int scale) {
    if (!w.open) return;
    const int before = w.scale;
    w.scale = scale == 2 ? 2 : 1;
    // A window the user sizes keeps its size unless "拡大表示" itself changed.
    const bool userSized = w.mode.fit != platform::DisplayFit::Fixed && w.scale == before;
    if (!w.fullscreen && !userSized) {
        int width, height;
        client_window_size(&width, &height);
        SDL_SetWindowSize(w.window, width, height);
    }
    w.frames = std::max(w.frames, 2);
}

bool wait_event(Event& event, uint32_t timeoutMs) {
    free_drop();
    if (!w.open) {
        // Nothing more comes; the caller still sleeps rather than spins.
        if (timeoutMs > 0) SDL_Delay(std::min<uint32_t>(timeoutMs, 100));
        event = Event{};
        return false;
    }
    return pump(event, timeoutMs);
}

void start_timer(int id, uint32_t periodMs) {
    if (periodMs == 0) periodMs = 1;
    const uint32_t now = SDL_GetTicks();
    for (int i = 0; i < w.timerCount; ++i) {
        if (w.timers[i].id == id) {
            w.timers[i] = Timer{id, periodMs, now + periodMs};
            return;
        }
    }
    if (w.timerCount < MaxTimers) w.timers[w.timerCount++] = Timer{id, periodMs, now + periodMs};
}

void kill_timer(int id) {
    for (int i = 0; i < w.timerCount; ++i) {
        if (w.timers[i].id == id) {
            w.timers[i] = w.timers[--w.timerCount];
            return;
        }
    }
}

void accept_dropped_files(bool on) {
    w.dropsOn = on;
    if (w.open) SDL_EventState(SDL_DROPFILE, on ? SDL_ENABLE : SDL_DISABLE);
}

void raise_window() {
    if (!w.open) return;
    SDL_RestoreWindow(w.window);
    SDL_RaiseWindow(w.window);
}

void dismiss_boxes(bool on) {
    dismissing.store(on);
    if (on_interface_thread()) {
        sweep_boxes();
    } else {
        wake_interface_thread();
    }
}

}  // namespace platform
