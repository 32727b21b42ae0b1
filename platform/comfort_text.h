// Every text of our own additions shown to the user (the display dialog, messages on screen, the saved
// games' panel), in one place. Each goes through the gettext catalogue "pelora" with the Japanese text as
// its source string, as the system's own texts are written, so the C and Japanese locales show them as
// written and an English catalogue can take them.
#pragma once

#include <libintl.h>

namespace comfort_text {

inline const char* text(const char* japanese) { return dgettext("pelora", japanese); }

// The options menu's item of our own and the display dialog.
inline const char* display_menu_item() { return text("表示(&D)…"); }
inline const char* display_title() { return text("PELORA - 表示"); }
inline const char* display_fixed() { return text("固定の窓（元のまま）"); }
inline const char* display_whole() { return text("整数倍で拡大（黒い縁）"); }
inline const char* display_stretch() { return text("縦横比を保って拡大"); }
inline const char* display_aspect() { return text("4:3 の画面比"); }
inline const char* display_smooth() { return text("なめらかに表示"); }
inline const char* display_notices() { return text("画面にメッセージを表示"); }
inline const char* display_close() { return text("閉じる"); }

// Messages on screen; %s is a file name, a folder or a number as the text says.
inline const char* notice_picture_saved() { return text("画面を保存しました: %s"); }
inline const char* notice_fullscreen_on() { return text("全画面表示"); }
inline const char* notice_fullscreen_off() { return text("窓表示"); }
inline const char* notice_volume() { return text("音量: %s"); }
inline const char* notice_volume_levels() { return text("声 %d%%  音楽 %d%%"); }
inline const char* notice_muted() { return text("ミュート"); }
inline const char* notice_speed() { return text("速度: %s"); }
inline const char* notice_speed_normal() { return text("通常"); }
inline const char* notice_disc_mapped() { return text("ディスク: %s"); }
inline const char* notice_track_missing() { return text("トラック %s のファイルがありません"); }

// The saved games' panel.
inline const char* save_saved_at() { return text("保存日時: %s"); }
inline const char* save_no_date() { return text("保存日時: 不明"); }
inline const char* save_empty() { return text("空き"); }

}  // namespace comfort_text
