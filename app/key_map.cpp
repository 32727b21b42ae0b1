// The actions' keys: a table of defaults (function keys and Tab, which the system never looks at outside a
// choice) and the keys now in use, read from the store at start-up.
#include "app/key_map.h"

#include "formats/bytes.h"
#include "platform/registry.h"

namespace app {

namespace {

struct KeyRow {
    KeyAction action;
    const char* valueName;
    int16_t fallback;
};

// Virtual-key codes: Tab 9, F2 113, F3 114, F5 116 to F9 120.
constexpr KeyRow Rows[] = {
    {KeyAction::None, "", 0},
    {KeyAction::FastForwardHold, "Key_FastForwardHold", 9},
    {KeyAction::FastForwardToggle, "Key_FastForwardToggle", 113},
    {KeyAction::VoiceDown, "Key_VoiceDown", 116},
    {KeyAction::VoiceUp, "Key_VoiceUp", 117},
    {KeyAction::MusicDown, "Key_MusicDown", 118},
    {KeyAction::MusicUp, "Key_MusicUp", 119},
    {KeyAction::Mute, "Key_Mute", 120},
    {KeyAction::VolumeDialog, "Key_VolumeDialog", 114},
};
static_assert(sizeof Rows / sizeof Rows[0] == KeyActionCount);

int16_t keys[KeyActionCount];  // each action's key now; interface thread only
bool keysSet = false;

void ensure_keys() {
    if (!keysSet) reset_key_map();
}

}  // namespace

const char* key_value_name(KeyAction action) { return Rows[static_cast<int>(action)].valueName; }

int16_t action_key(KeyAction action) {
    ensure_keys();
    return keys[static_cast<int>(action)];
}

KeyAction key_action(int code) {
    ensure_keys();
    if (code <= 0) return KeyAction::None;
    // The first action in the table wins where two share a key.
    for (int i = 1; i < KeyActionCount; ++i) {
        if (keys[i] == code) return Rows[i].action;
    }
    return KeyAction::None;
}

int load_key_map() {
    reset_key_map();
    int set = 0;
    for (int i = 1; i < KeyActionCount; ++i) {
        uint8_t bytes[4] = {0, 0, 0, 0};
        if (platform::read_value(Rows[i].valueName, bytes, sizeof bytes) != 0) continue;
        const uint32_t code = formats::le32(bytes);
        if (code > 254) continue;
        keys[i] = static_cast<int16_t>(code);
        ++set;
    }
    return set;
}

void reset_key_map() {
    for (int i = 0; i < KeyActionCount; ++i) keys[i] = Rows[i].fallback;
    keysSet = true;
}

}  // namespace app
