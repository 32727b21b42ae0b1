// The menu MENU1 of the main window and the about box.
#pragma once

namespace app {

// Hands MENU1 to the platform's menu bar, with "中止(&S)" greyed.
void set_main_menu();
// Shows the about box: the program's name and version, a blank line, the credit lines and the store.
void show_about_box();
// The about box's text (UTF-8), for the box and its test.
const char* about_text();

}  // namespace app
