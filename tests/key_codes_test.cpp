// The SDL key table: every key the engine reads reaches it as the Windows virtual-key code, keys without
// one give 0, and the game controller's buttons stand for the keys players expect.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/sdl/key_codes.h"
#include "platform/sdl/sdl_pad.h"

namespace {

// Checks the two lookups that turn SDL input into virtual-key codes. A keyboard key goes straight
// through virtual_key, while a controller button first becomes an SDL key through controller_key
// and then takes the same path. Tables cover single keys and buttons, and loops cover the full
// runs of letters and digits.
struct KeyCase {
    SDL_Keycode key;
    int16_t code;
};

TEST(KeyCodes, KeysGiveTheirVirtualKeyCodes) {
    // Several keys may share a code, as both Enter keys give 13, but the keypad digits (96 to 105)
    // stay apart from the top row (48 to 57).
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

// A code the store names (a remapped pad button) finds a key that gives the code back, for every key of
// the table above; codes of no key find none.
TEST(KeyCodes, EveryCodeOfAKeyFindsAKeyOfThatCode) {
    for (const KeyCase& c : {KeyCase{SDLK_RETURN, 13}, KeyCase{SDLK_TAB, 9}, KeyCase{SDLK_F2, 113}, KeyCase{SDLK_F10, 121},
                             KeyCase{SDLK_m, 77}, KeyCase{SDLK_7, 55}, KeyCase{SDLK_KP_0, 96}, KeyCase{SDLK_KP_9, 105},
                             KeyCase{SDLK_F24, 135}, KeyCase{SDLK_QUOTE, 222}, KeyCase{SDLK_LEFT, 37}}) {
        EXPECT_EQ(sdl_window::sdl_key(c.code), c.key) << c.code;
    }
    int found = 0;
    for (int code = -1; code < 300; ++code) {
        const SDL_Keycode key = sdl_window::sdl_key(static_cast<int16_t>(code));
        if (key == SDLK_UNKNOWN) continue;
        ++found;
        EXPECT_EQ(sdl_window::virtual_key(key), code) << code;
    }
    EXPECT_GT(found, 100);
    for (const int16_t none : {0, 7, 255, 1000}) EXPECT_EQ(sdl_window::sdl_key(none), SDLK_UNKNOWN) << none;
}

TEST(KeyCodes, KeysWithoutACodeGiveZero) {
    // SDLK_KP_A is a keypad key of its own, so it must not pass for the letter A.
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
        {SDL_CONTROLLER_BUTTON_START, SDLK_SPACE, 32},  {SDL_CONTROLLER_BUTTON_X, SDLK_F9, 120},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDLK_TAB, 9}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDLK_F2, 113},
        {SDL_CONTROLLER_BUTTON_BACK, SDLK_F10, 121}, {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDLK_UNKNOWN, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, SDLK_UNKNOWN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl_window::controller_key(c.button), c.key) << c.button;
        EXPECT_EQ(sdl_window::virtual_key(sdl_window::controller_key(c.button)), c.code) << c.button;
    }
}

// The pad's buttons are remapped in the store by their SDL names; a value out of range keeps the default,
// 0 leaves the button standing for nothing.
TEST(KeyCodes, PadButtonsAreRemappedInTheStore) {
    namespace fs = std::filesystem;
    const fs::path store = fs::temp_directory_path() / ("pelora-pad-" + std::to_string(::getpid()) + ".reg");
    {
        std::FILE* f = std::fopen(store.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n"
                   "\"Pad_x\"=dword:00000009\n\"Pad_a\"=dword:00000000\n\"Pad_b\"=dword:000003e7\n"
                   "\"Pad_leftshoulder\"=dword:0000004d\n", f);
        std::fclose(f);
    }
    platform::set_store_path(store.c_str());
    EXPECT_STREQ(sdl_pad::value_name(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), "Pad_leftshoulder");
    EXPECT_STREQ(sdl_pad::value_name(SDL_CONTROLLER_BUTTON_BACK), "Pad_back");
    EXPECT_EQ(sdl_pad::load_pad_map(), 3);
    EXPECT_EQ(sdl_pad::pad_key(SDL_CONTROLLER_BUTTON_X), SDLK_TAB);
    EXPECT_EQ(sdl_pad::pad_key(SDL_CONTROLLER_BUTTON_A), SDLK_UNKNOWN);
    EXPECT_EQ(sdl_pad::pad_key(SDL_CONTROLLER_BUTTON_B), SDLK_ESCAPE);
    EXPECT_EQ(sdl_pad::pad_key(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), SDLK_m);
    EXPECT_EQ(sdl_pad::pad_key(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), SDLK_F2);
    EXPECT_EQ(sdl_pad::pad_key(SDL_CONTROLLER_BUTTON_INVALID), SDLK_UNKNOWN);
    platform::set_store_path(nullptr);
    fs::remove(store);
}

}  // namespace
