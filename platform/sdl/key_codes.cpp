// One table from SDL key codes to Windows virtual-key codes; the ranges of digits, letters, keypad
// digits and function keys are computed, everything else is a row.
#include "platform/sdl/key_codes.h"

#include "platform/platform.h"

namespace sdl_window {

namespace {

// Translates input in two independent steps: controller_key turns a pad button into an SDL key,
// and virtual_key turns an SDL key into the engine's code. A button therefore needs both calls, so
// A becomes SDLK_RETURN and then 13. A button without a key gives SDLK_UNKNOWN, which matches no
// range or row and ends as 0. Nothing here keeps state between calls.
struct KeyRow {
    SDL_Keycode key;
    int16_t code;
};

constexpr KeyRow Keys[] = {
    {SDLK_BACKSPACE, 8},     {SDLK_TAB, 9},           {SDLK_CLEAR, 12},        {SDLK_RETURN, platform::KeyEnter},
    {SDLK_KP_ENTER, platform::KeyEnter},     {SDLK_RETURN2, platform::KeyEnter},      {SDLK_LSHIFT, 16},       {SDLK_RSHIFT, 16},
    {SDLK_LCTRL, 17},        {SDLK_RCTRL, 17},        {SDLK_LALT, 18},         {SDLK_RALT, 18},
    {SDLK_PAUSE, 19},        {SDLK_CAPSLOCK, 20},     {SDLK_ESCAPE, platform::KeyEscape},       {SDLK_SPACE, platform::KeySpace},
    {SDLK_PAGEUP, 33},       {SDLK_PAGEDOWN, 34},     {SDLK_END, 35},          {SDLK_HOME, 36},
    {SDLK_LEFT, platform::KeyArrowLeft},         {SDLK_UP, platform::KeyArrowUp},           {SDLK_RIGHT, platform::KeyArrowRight},        {SDLK_DOWN, platform::KeyArrowDown},
    {SDLK_SELECT, 41},       {SDLK_EXECUTE, 43},      {SDLK_PRINTSCREEN, 44},  {SDLK_INSERT, 45},
    {SDLK_DELETE, 46},       {SDLK_HELP, 47},         {SDLK_LGUI, 91},         {SDLK_RGUI, 92},
    {SDLK_APPLICATION, 93},  {SDLK_SLEEP, 95},        {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, 109},    {SDLK_KP_PERIOD, 110},   {SDLK_KP_DECIMAL, 110},  {SDLK_KP_DIVIDE, 111},
    {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145}, {SDLK_SEMICOLON, 186},   {SDLK_EQUALS, 187},
    {SDLK_COMMA, 188},       {SDLK_MINUS, 189},       {SDLK_PERIOD, 190},      {SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, 192},   {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220},   {SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, 222},
};

}  // namespace

int16_t virtual_key(SDL_Keycode key) {
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<int16_t>('0' + (key - SDLK_0));
    // SDL's letter codes are lowercase ASCII while virtual-key codes are the capitals: SDLK_c (99)
    // gives 67.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<int16_t>('A' + (key - SDLK_a));
    // The keypad's digits are not in one run of SDL's codes: 1 to 9 are, 0 follows them.
    if (key == SDLK_KP_0) return 96;
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<int16_t>(97 + (key - SDLK_KP_1));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<int16_t>(112 + (key - SDLK_F1));
    // F13 needs its own range because SDL's codes jump after F12; one range to F24 would also
    // catch Print Screen and the arrows. The results still run on: F12 gives 123, F13 gives 124.
    if (key >= SDLK_F13 && key <= SDLK_F24) return static_cast<int16_t>(124 + (key - SDLK_F13));
    for (const KeyRow& row : Keys) {
        if (row.key == key) return row.code;
    }
    return 0;
}

SDL_Keycode controller_key(SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDLK_RIGHT;
    case SDL_CONTROLLER_BUTTON_A: return SDLK_RETURN;
    case SDL_CONTROLLER_BUTTON_B: return SDLK_ESCAPE;
    case SDL_CONTROLLER_BUTTON_START: return SDLK_SPACE;
    // Our own: the shoulders fast-forward (held, toggled), Back opens the menu, X mutes, Y the volume.
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return SDLK_TAB;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return SDLK_F2;
    case SDL_CONTROLLER_BUTTON_BACK: return SDLK_F10;
    case SDL_CONTROLLER_BUTTON_X: return SDLK_F9;
    case SDL_CONTROLLER_BUTTON_Y: return SDLK_F3;
    default: return SDLK_UNKNOWN;
    }
}

SDL_Keycode sdl_key(int16_t code) {
    if (code >= '0' && code <= '9') return SDLK_0 + (code - '0');
    if (code >= 'A' && code <= 'Z') return SDLK_a + (code - 'A');
    if (code == 96) return SDLK_KP_0;
    if (code >= 97 && code <= 105) return SDLK_KP_1 + (code - 97);
    if (code >= 112 && code <= 123) return SDLK_F1 + (code - 112);
    if (code >= 124 && code <= 135) return SDLK_F13 + (code - 124);
    if (code <= 0) return SDLK_UNKNOWN;
    for (const KeyRow& row : Keys) {
        if (row.code == code) return row.key;  // the first of the keys that share a code
    }
    return SDLK_UNKNOWN;
}

}  // namespace sdl_window
