// The SDL window's input: keys (with Alt+Enter, Alt+F4 and F12 taken by the window itself) down and up,
// game controller buttons as the keys the store maps them to, the mouse mapped back to client pixels of the picture, drops, and what goes
// to the menu or the box on top instead of the window procedure.
#include <algorithm>

#include "platform/comfort_text.h"
#include "platform/display_placement.h"
#include "platform/sdl/key_codes.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_desktop.h"
#include "platform/sdl/sdl_fill.h"
#include "platform/sdl/sdl_pad.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_window_state.h"

namespace window_detail {

namespace {

void toggle_fullscreen() {
    fill_screen(!w.fullscreen);
    platform::show_notice(w.fullscreen ? comfort_text::notice_fullscreen_on() : comfort_text::notice_fullscreen_off());
}

// The point of the window as client pixels of the picture; false outside the picture. The mouse is in
// window points, the picture's place in drawable pixels.
bool client_point(int x, int y, int32_t* cx, int32_t* cy) {
    SDL_Rect place;
    layout(&place, nullptr);
    const int density = sdl_desktop::pixel_density(w.window, w.renderer);
    int px = 0, py = 0;
    if (!platform::picture_point(platform::PlaceRect{place.x, place.y, place.w, place.h}, BaseWidth * w.scale,
                                 BaseHeight * w.scale, x * density, y * density, &px, &py)) {
        return false;
    }
    *cx = px;
    *cy = py;
    return true;
}

// Whether ImGui has the mouse: over the menu bar, or a menu or box is open.
bool ui_has_mouse(int y) { return top_box() != nullptr || sdl_ui::menu_open() || y < w.menuHeight; }

void on_key(SDL_Keycode key, uint16_t modifiers, const SDL_Event* raw, bool repeat) {
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT)) {
        toggle_fullscreen();
        return;
    }
    if (key == SDLK_F4 && (modifiers & KMOD_ALT)) {
        push_event(platform::EventKind::Close);
        return;
    }
    if (key == SDLK_F12) {
        sdl_window::save_picture();
        return;
    }
    w.frames = std::max(w.frames, 3);
    if (sdl_ui::Box* top = top_box()) {
        sdl_ui::box_key(*top, key, modifiers);
        return;
    }
    if ((modifiers & KMOD_ALT) && key >= SDLK_a && key <= SDLK_z &&
        sdl_ui::open_menu_by_letter(static_cast<char>('A' + (key - SDLK_a)))) {
        return;
    }
    if (sdl_ui::menu_open()) {
        if (raw != nullptr) sdl_ui::menu_key(*raw);
        return;
    }
    // Alt and what is typed with it are the system's keys (the menu's), never the window's key-down.
    if ((modifiers & KMOD_ALT) || key == SDLK_LALT || key == SDLK_RALT || key == SDLK_F10) return;
    if (const int16_t code = sdl_window::virtual_key(key); code != 0) {
        push_event(platform::EventKind::KeyDown, code, repeat ? 1 : 0);
    }
}

// A key let go: reported (for the fast-forward key that is held) unless Alt is in it; a box or menu on
// top does not keep it back, so that a key held when one opened is never left held.
void on_key_up(SDL_Keycode key, uint16_t modifiers) {
    if ((modifiers & KMOD_ALT) || key == SDLK_LALT || key == SDLK_RALT || key == SDLK_F10) return;
    if (const int16_t code = sdl_window::virtual_key(key); code != 0) push_event(platform::EventKind::KeyUp, code);
}

// A pad button as the key it stands for (platform/sdl/sdl_pad.h), through the same path as the keyboard's;
// the key F10 (Back by default) opens the menu bar's first menu, or closes the menu open.
void on_pad_button(SDL_GameControllerButton button, bool down) {
    const SDL_Keycode key = sdl_pad::pad_key(button);
    if (key == SDLK_UNKNOWN) return;
    SDL_Event raw{};
    raw.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    raw.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    raw.key.keysym.sym = key;
    raw.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    if (!down) {
        sdl_ui::feed(raw);
        on_key_up(key, 0);
        return;
    }
    if (key == SDLK_F10 && top_box() == nullptr) {
        w.frames = std::max(w.frames, 3);
        if (sdl_ui::menu_open()) {
            raw.key.keysym.sym = SDLK_ESCAPE;
            raw.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            sdl_ui::menu_key(raw);
        } else {
            sdl_ui::open_menu_by_letter('F');
        }
        return;
    }
    on_key(key, 0, &raw, false);
}

void open_pad(int index) {
    if (!SDL_IsGameController(index)) return;
    for (SDL_GameController*& pad : w.pads) {
        if (pad == nullptr) {
            pad = SDL_GameControllerOpen(index);
            return;
        }
    }
}

void close_pad(SDL_JoystickID id) {
    for (SDL_GameController*& pad : w.pads) {
        if (pad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
}

}  // namespace

void translate(SDL_Event& event) {
    if (is_wake_event(event.type)) return;
    if (sdl_audio::handle_event(event)) return;  // the CD notice handler has run
    switch (event.type) {
    case SDL_QUIT: request_close_from_signal(); return;  // the session or the system asks the program to end
    case SDL_WINDOWEVENT:
        sdl_ui::feed(event);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: push_event(platform::EventKind::Close); break;
        case SDL_WINDOWEVENT_EXPOSED:
            push_event(platform::EventKind::Paint);
            w.frames = std::max(w.frames, 1);
            break;
        default: w.frames = std::max(w.frames, 1); break;
        }
        return;
    case SDL_KEYDOWN: on_key(event.key.keysym.sym, event.key.keysym.mod, &event, event.key.repeat != 0); return;
    case SDL_KEYUP:
        sdl_ui::feed(event);  // always, so that ImGui never holds a key that was let go elsewhere
        on_key_up(event.key.keysym.sym, event.key.keysym.mod);
        return;
    case SDL_CONTROLLERDEVICEADDED: open_pad(event.cdevice.which); return;
    case SDL_CONTROLLERDEVICEREMOVED: close_pad(event.cdevice.which); return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        on_pad_button(static_cast<SDL_GameControllerButton>(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
        return;
    case SDL_MOUSEMOTION: {
        const bool overBar = event.motion.y < w.menuHeight;
        // ImGui follows the pointer over a box, so that the control under it (and a dialog's panel) is known.
        if (top_box() != nullptr) sdl_ui::feed(event);
        if (ui_has_mouse(event.motion.y) || overBar != w.mouseOverBar) w.frames = std::max(w.frames, 1);
        w.mouseOverBar = overBar;
        int32_t x, y;
        if (!ui_has_mouse(event.motion.y) && client_point(event.motion.x, event.motion.y, &x, &y)) {
            push_event(platform::EventKind::MouseMove, x, y);
        }
        return;
    }
    case SDL_MOUSEBUTTONDOWN: {
        const bool ui = ui_has_mouse(event.button.y);
        sdl_ui::feed(event);
        w.frames = std::max(w.frames, 2);
        int32_t x, y;
        if (ui || !client_point(event.button.x, event.button.y, &x, &y)) return;
        if (event.button.button == SDL_BUTTON_LEFT) push_event(platform::EventKind::LeftButtonDown, x, y);
        if (event.button.button == SDL_BUTTON_RIGHT) push_event(platform::EventKind::RightButtonDown, x, y);
        return;
    }
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        sdl_ui::feed(event);
        w.frames = std::max(w.frames, 2);
        return;
    case SDL_DROPBEGIN:
        w.inDrop = true;
        w.dropTaken = false;
        return;
    case SDL_DROPCOMPLETE: w.inDrop = w.dropTaken = false; return;
    case SDL_DROPFILE:
        // One path per drop, and none while a box holds the window (the system refuses drops then).
        if (w.dropsOn && top_box() == nullptr && w.dropPath == nullptr && !w.dropTaken) {
            w.dropTaken = w.inDrop;
            w.dropPath = event.drop.file;
            push_event(platform::EventKind::FilesDropped, 0, 0, w.dropPath);
        } else {
            SDL_free(event.drop.file);
        }
        return;
    default: return;
    }
}

}  // namespace window_detail
