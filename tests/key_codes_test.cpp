// The SDL key table: every key the engine reads reaches it as the Windows virtual-key code, keys without
// one give 0, and the game controller's buttons stand for the keys players expect.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <set>

#include "platform/sdl/key_codes.h"

namespace {

struct KeyCase {
    SDL_Keycode key;
    int16_t code;
};

TEST(KeyCodes, KeysGiveTheirVirtualKeyCodes) {
    const KeyCase cases[] = {
        {SDLK_RETURN, 13},     {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27},   {SDLK_SPACE, 32},    {SDLK_BACKSPACE, 8},
        {SDLK_TAB, 9},         {SDLK_LEFT, 37},     {SDLK_UP, 38},       {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},
        {SDLK_0, 48},          {SDLK_5, 53},        {SDLK_9, 57},        {SDLK_a, 65},        {SDLK_m, 77},
        {SDLK_z, 90},          {SDLK_KP_0, 96},     {SDLK_KP_1, 97},     {SDLK_KP_5, 101},    {SDLK_KP_9, 105},
        {SDLK_F1, 112},        {SDLK_F10, 121},     {SDLK_F12, 123},     {SDLK_F13, 124},     {SDLK_F24, 135},
        {SDLK_PAGEUP, 33},     {SDLK_PAGEDOWN, 34}, {SDLK_END, 35},      {SDLK_HOME, 36},     {SDLK_INSERT, 45},
        {SDLK_DELETE, 46},     {SDLK_LSHIFT, 16},   {SDLK_RCTRL, 17},    {SDLK_LALT, 18},     {SDLK_PAUSE, 19},
        {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107}, {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110},
        {SDLK_KP_DIVIDE, 111}, {SDLK_COMMA, 188},   {SDLK_MINUS, 189},   {SDLK_PERIOD, 190},  {SDLK_SLASH, 191},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(sdl_window::virtual_key(c.key), c.code) << SDL_GetKeyName(c.key);
    }
}

TEST(KeyCodes, KeysWithoutACodeGiveZero) {
    for (SDL_Keycode key : {SDLK_UNKNOWN, SDLK_AUDIOPLAY, SDLK_MODE, SDLK_BRIGHTNESSUP, SDLK_KP_A}) {
        EXPECT_EQ(sdl_window::virtual_key(key), 0) << key;
    }
}

// A letter or digit key gives the character printed on it (SDL's own name of the key, a capital letter),
// so that the 36 keys give 36 different codes.
TEST(KeyCodes, EveryLetterAndDigitIsTheCharacterOnIt) {
    std::set<int16_t> codes;
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                             "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        const SDL_Keycode key = SDL_GetKeyFromName(name);
        ASSERT_NE(key, SDLK_UNKNOWN) << name;
        EXPECT_EQ(sdl_window::virtual_key(key), name[0]) << name;
        codes.insert(sdl_window::virtual_key(key));
    }
    EXPECT_EQ(codes.size(), 36u);
}

TEST(KeyCodes, ControllerButtonsStandForKeys) {
    const struct {
        SDL_GameControllerButton button;
        SDL_Keycode key;
        int16_t code;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP, 38},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_DOWN, 40},
        {SDL_CONTROLLER_BUTTON_A, SDLK_RETURN, 13},     {SDL_CONTROLLER_BUTTON_B, SDLK_ESCAPE, 27},
        {SDL_CONTROLLER_BUTTON_START, SDLK_SPACE, 32},  {SDL_CONTROLLER_BUTTON_X, SDLK_UNKNOWN, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, SDLK_UNKNOWN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl_window::controller_key(c.button), c.key) << c.button;
        EXPECT_EQ(sdl_window::virtual_key(sdl_window::controller_key(c.button)), c.code) << c.button;
    }
}

}  // namespace
