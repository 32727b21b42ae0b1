// MENU1's items with their commands, and the about box's text.
#include "app/menu.h"

#include <cstdio>

#include "app/control_texts.h"
#include "app/disc_choice.h"
#include "app/display_mode.h"
#include "app/ui_text.h"
#include "app/volume.h"
#include "app/window.h"
#include "platform/comfort_text.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace app {

namespace {

// MENU1 as the system has it; the window shows each text in the interface's language.
struct MenuText {
    const char* title;
    int16_t itemCount;
    struct {
        int32_t command;
        const char* text;  // empty: a separator
    } items[4];
};
constexpr MenuText MainMenu[] = {
    {ui_mark("ﾌｧｲﾙ(&F)"), 4,
     {{PlayCommand, ui_mark("プレイ(&P)")},
      {StopCommand, ui_mark("中止(&S)")},
      {0, ""},
      {ExitCommand, ui_mark("終了(&X)")}}},
    {ui_mark("ｵﾌﾟｼｮﾝ(&O)"), 1, {{SettingsCommand, ui_mark("設定(&O)")}}},
    {ui_mark("ﾍﾙﾌﾟ(&H)"), 1, {{AboutCommand, ui_mark("ﾊﾞｰｼﾞｮﾝ情報(&A)")}}},
};

char aboutText[1024];

}  // namespace

void set_main_menu() {
    // Our own item comes after the system's items of the File menu.
    static platform::Menu menus[sizeof MainMenu / sizeof MainMenu[0]];
    for (size_t m = 0; m < sizeof MainMenu / sizeof MainMenu[0]; ++m) {
        std::snprintf(menus[m].title, sizeof menus[m].title, "%s", ui_text(MainMenu[m].title));
        menus[m].itemCount = MainMenu[m].itemCount;
        for (int i = 0; i < MainMenu[m].itemCount; ++i) {
            const char* text = MainMenu[m].items[i].text;
            menus[m].items[i].command = MainMenu[m].items[i].command;
            std::snprintf(menus[m].items[i].text, sizeof menus[m].items[i].text, "%s",
                          text[0] != '\0' ? ui_text(text) : "");
        }
    }
    platform::Menu& file = menus[0];
    file.items[file.itemCount++] = platform::MenuItem{0, ""};
    platform::MenuItem& choose = file.items[file.itemCount++];
    choose.command = ChooseDiscCommand;
    std::snprintf(choose.text, sizeof choose.text, "%s", ui_text("ディスクを選ぶ…(&D)"));
    // Our own item of the options menu comes after the system's.
    platform::Menu& options = menus[1];
    platform::MenuItem& volume = options.items[options.itemCount++];
    volume.command = VolumeCommand;
    std::snprintf(volume.text, sizeof volume.text, "%s", volume_menu_text());
    // The display dialog, ours, after the system's item of the options menu.
    platform::MenuItem& display = options.items[options.itemCount++];
    display.command = DisplayCommand;
    std::snprintf(display.text, sizeof display.text, "%s", comfort_text::display_menu_item());
    platform::set_menu_bar(menus, sizeof menus / sizeof menus[0]);
    platform::set_menu_item_enabled(StopCommand, false);
}

const char* about_text() {
    std::snprintf(aboutText, sizeof aboutText,
                  "%s\n"
                  "\n"
                  "Pelora for Linux, by the Pelora developers.\n"
                  "Free software: GPL-3.0-or-later.\n"
                  "\n"
                  "Settings and saved games: %s",
                  ui_text("ぺろらローダ for Win95(Ver.0.35)"), platform::store_path());
    return aboutText;
}

void show_about_box() { platform::show_info(about_text()); }

}  // namespace app
