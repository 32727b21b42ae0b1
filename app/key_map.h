// The keys of our own additions (fast-forward, volume), each remappable in the store: the value
// "Key_" plus the action's name holds the virtual-key code (platform/platform.h) that does it, 0 for
// none. The system's own keys stay as they are; a key bound here is the addition's and reaches the
// window procedure no further.
#pragma once

#include <cstdint>

namespace app {

enum class KeyAction : uint8_t {
    None,
    FastForwardHold,    // the show runs fast while it is held
    FastForwardToggle,  // the show runs fast until it is pressed again
    VoiceDown,
    VoiceUp,
    MusicDown,
    MusicUp,
    Mute,
    VolumeDialog,
};
constexpr int KeyActionCount = 9;

// The store's name of an action's key ("Key_FastForwardHold" ...); "" for None.
const char* key_value_name(KeyAction action);
// The action's key as it stands (its default until load_key_map read another).
int16_t action_key(KeyAction action);
// The action the virtual-key code `code` does, or None.
KeyAction key_action(int code);
// Reads each action's key from the store: a missing value, or one that is not a code from 0 to 254,
// keeps the default. Returns the number of keys the store set.
int load_key_map();
// Sets every action's key back to its default.
void reset_key_map();

}  // namespace app
