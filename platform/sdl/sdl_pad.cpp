// The pad's map from buttons to keys: the defaults, then the store's values of our own.
#include "platform/sdl/sdl_pad.h"

#include <cstdio>

#include "formats/bytes.h"
#include "platform/registry.h"
#include "platform/sdl/key_codes.h"

namespace sdl_pad {

namespace {

constexpr int ButtonCount = SDL_CONTROLLER_BUTTON_MAX;
SDL_Keycode keys[ButtonCount];  // interface thread only
bool loaded = false;
char names[ButtonCount][32];

void set_defaults() {
    for (int b = 0; b < ButtonCount; ++b) keys[b] = sdl_window::controller_key(static_cast<SDL_GameControllerButton>(b));
    loaded = true;
}

}  // namespace

const char* value_name(SDL_GameControllerButton button) {
    if (button < 0 || button >= ButtonCount) return "";
    const char* sdlName = SDL_GameControllerGetStringForButton(button);
    if (sdlName == nullptr) return "";
    std::snprintf(names[button], sizeof names[button], "Pad_%s", sdlName);
    return names[button];
}

int load_pad_map() {
    set_defaults();
    int set = 0;
    for (int b = 0; b < ButtonCount; ++b) {
        const char* name = value_name(static_cast<SDL_GameControllerButton>(b));
        uint8_t bytes[4] = {0, 0, 0, 0};
        if (name[0] == '\0' || platform::read_value(name, bytes, sizeof bytes) != 0) continue;
        const uint32_t code = formats::le32(bytes);
        if (code > 254) continue;
        keys[b] = code == 0 ? SDLK_UNKNOWN : sdl_window::sdl_key(static_cast<int16_t>(code));
        ++set;
    }
    return set;
}

SDL_Keycode pad_key(SDL_GameControllerButton button) {
    if (!loaded) set_defaults();
    if (button < 0 || button >= ButtonCount) return SDLK_UNKNOWN;
    return keys[button];
}

}  // namespace sdl_pad
