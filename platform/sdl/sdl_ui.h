// The Dear ImGui half of the SDL window, used only by sdl_window.cpp: the font atlas, the menu bar, and
// the boxes and dialogs drawn as modals. All of it runs on the interface thread.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <cstdint>

#include "platform/chooser.h"
#include "platform/platform.h"

namespace sdl_ui {

// An information box, a yes/no question or a dialog of a DialogModel, open in the window.
struct Box {
    enum Kind : uint8_t { Info, Question, Dialog, Chooser };
    Kind kind = Info;
    const char* text = nullptr;                // Info, Question
    platform::DialogModel* model = nullptr;   // Dialog
    platform::ChooserModel* chooser = nullptr; // Chooser
    bool scrollToSelected = false;             // Chooser: the selection moved from the keyboard
    uint32_t serial = 0;                       // tells ImGui one box from the next
    int16_t focus = -1;                        // the focused button (Info, Question) or control index
    int16_t pendingPress = -1;                 // control index clicked in the last frame, pressed after it
    bool shown = false;                        // its ImGui popup has been opened
    bool pressing = false;                     // its dialog's press function runs (it may ask a question)
    // The boxes open with it, set at each frame: a box opened over another (a confirmation over its dialog)
    // is drawn as a popup inside that one's, so the one below stays in sight.
    Box* above = nullptr;
    const Box* below = nullptr;
    int depth = 0;
    float keepTop = -1, keepBottom = -1;       // Dialog: the rows of its focused control, which a box above
                                               // it must not cover
    bool ended = false;
    int result = 0;                            // Info 1; Question 1 yes, 0 no; Dialog the closing id
};

// Creates the ImGui context and the font atlas (IPAPGothic with the program's glyphs, or ImGui's own
// font after a line on stderr), and binds the SDL back ends to the window and renderer.
void init(SDL_Window* window, SDL_Renderer* renderer);
void shutdown();
// Height of the menu bar in pixels, known once init has run.
int menu_bar_height();

// Copies the menu bar and splits every text into what is shown and its mnemonic letter.
void set_menu_bar(const platform::Menu* menus, int count);
// Whether a pull-down menu was open in the last frame drawn, or is to open in the next.
bool menu_open();
// Alt+letter: opens the menu whose mnemonic is `letter` (upper case); false when none has it.
bool open_menu_by_letter(char letter);
// A key pressed while a menu is open: mnemonics pick items, the arrows, Enter and Escape move about.
void menu_key(const SDL_Event& event);
// Passes any other SDL event to ImGui's SDL back end.
void feed(const SDL_Event& event);

// A key (or controller button taken as a key) pressed while `box` is the box on top. May run the
// dialog's press function, so call it outside a frame.
void box_key(Box& box, SDL_Keycode key, uint16_t modifiers);
// Presses the control clicked in the last frame, if any (outside a frame).
void run_pending_press(Box& box);

using EnabledFn = bool (*)(int command);
using CommandFn = void (*)(int command);
// Draws one frame of the menu bar and of the open boxes (`boxes`, the last on top), and reports chosen
// commands; the message on screen, if any, at (noticeX, noticeY) in window points.
void draw(Box* const* boxes, int count, EnabledFn enabled, CommandFn command, float noticeX, float noticeY);

// ---- Shared by the ImGui files ---------------------------------------------------------------------------
// A text with '&' before its mnemonic, as shown: without the '&', the letter's byte range remembered.
struct Label {
    char text[64];
    int16_t underlineAt = -1;  // byte offset of the mnemonic in text, -1 none
    int16_t underlineBytes = 0;
    char letter = 0;           // the mnemonic, upper case
};

// Fills `label` from `source`, with `idSuffix` (an ImGui "##id", or nullptr) after the shown text.
void make_label(const char* source, Label& label, const char* idSuffix);
// The texture of a dialog's picture (sdl_dialog_picture.cpp), uploaded when it changed; nullptr: none.
SDL_Texture* dialog_picture(const platform::DialogModel& model);
void init_dialog_picture(SDL_Renderer* renderer);
void shutdown_dialog_picture();
// Underlines the mnemonic of `label` drawn with its first byte at `at`.
void underline(const ImVec2& at, const Label& label, bool enabled);
// Inside a frame: draws `box` as a modal, opening its popup when it is new, and the box above it inside it.
void draw_box(Box& box);
// Inside a frame with no box on top: closes the popup of a box that ended outside its frame.
void close_ended_box();
// The disc chooser (sdl_chooser.cpp): drawn inside a frame, its keys, and the open of an entry clicked in
// the last frame (outside a frame).
void draw_chooser(Box& box, const char* name);
// Inside a box's popup, before its end: draws the box above it, or closes the popups of boxes above it that
// have ended.
void draw_above(Box& box);
void chooser_key(Box& box, SDL_Keycode key, uint16_t modifiers);
void run_chooser_press(Box& box);
// Forgets the box popups, when ImGui closes.
void forget_boxes();

}  // namespace sdl_ui
