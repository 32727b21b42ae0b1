// The texts of our own additions for sound and speed (the volume dialog, its menu item, the key names),
// in one place: each goes through ui_text, so the gettext catalogue "pelora" can translate them, with the
// Japanese texts themselves as the source strings.
#pragma once

#include "app/ui_text.h"

namespace app {

inline const char* volume_menu_text() { return ui_text("音量…(&V)"); }
inline const char* volume_title_text() { return ui_text("音量"); }
inline const char* voice_volume_text() { return ui_text("音声"); }
inline const char* music_volume_text() { return ui_text("音楽"); }
inline const char* mute_text() { return ui_text("消音"); }
inline const char* volume_close_text() { return ui_text("閉じる"); }

}  // namespace app
