// Every text of our own additions shown to the user (the display dialog, messages on screen, the saved
// games' panel), in one place. Each goes through platform::ui_text and the gettext catalogue "pelora", with
// the Japanese text as its source string as the system's own texts are written, so the C and Japanese
// locales show them as written and an English catalogue can take them.
#pragma once

#include "platform/platform.h"

namespace comfort_text {

// The options menu's item of our own and the display dialog.
inline const char* display_menu_item() { return platform::ui_text("表示(&D)…"); }
inline const char* display_title() { return platform::ui_text("PELORA - 表示"); }
inline const char* display_fixed() { return platform::ui_text("固定の窓（元のまま）"); }
inline const char* display_whole() { return platform::ui_text("整数倍で拡大（黒い縁）"); }
inline const char* display_stretch() { return platform::ui_text("縦横比を保って拡大"); }
inline const char* display_aspect() { return platform::ui_text("4:3 の画面比"); }
inline const char* display_smooth() { return platform::ui_text("なめらかに表示"); }
inline const char* display_notices() { return platform::ui_text("画面にメッセージを表示"); }
inline const char* display_close() { return platform::ui_text("閉じる"); }

// Messages on screen; %s is a file name, a folder or a number as the text says.
inline const char* notice_picture_saved() { return platform::ui_text("画面を保存しました: %s"); }
inline const char* notice_fullscreen_on() { return platform::ui_text("全画面表示"); }
inline const char* notice_fullscreen_off() { return platform::ui_text("窓表示"); }
inline const char* notice_volume() { return platform::ui_text("音量: %s"); }
inline const char* notice_volume_levels() { return platform::ui_text("声 %d%%  音楽 %d%%"); }
inline const char* notice_muted() { return platform::ui_text("ミュート"); }
inline const char* notice_speed() { return platform::ui_text("速度: %s"); }
inline const char* notice_speed_normal() { return platform::ui_text("通常"); }
inline const char* notice_disc_mapped() { return platform::ui_text("ディスク: %s"); }
inline const char* notice_track_missing() { return platform::ui_text("トラック %s のファイルがありません"); }

// The saved games' panel.
inline const char* save_saved_at() { return platform::ui_text("保存日時: %s"); }
inline const char* save_no_date() { return platform::ui_text("保存日時: 不明"); }
inline const char* save_empty() { return platform::ui_text("空き"); }

}  // namespace comfort_text
