// The platform seam: every service the program takes from the system it runs on, as plain functions.
// Two implementations are chosen at link time and never both in one binary: platform/sdl/ for the
// `pelora` window, platform/headless/ for tests and pelora-tool. Nothing here knows the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/picture.h"
#include "platform/display_placement.h"

namespace platform {

// ---- Clock -------------------------------------------------------------------------------------------
// Milliseconds since an arbitrary start; wraps like the system's 32-bit millisecond clock.
uint32_t now_ms();
// Sleeps about ms milliseconds (the headless virtual clock advances by exactly ms at once).
void sleep_ms(uint32_t ms);

// ---- Interface texts ---------------------------------------------------------------------------------
// The texts the window shows (menus, dialogs, boxes, messages) are the system's Japanese texts, which are
// also the source strings of the gettext catalogue "pelora" (po/pelora.pot, made by xgettext with the
// keywords ui_text and ui_mark). The window translates them into the user's language; the headless
// platform, and so pelora-tool and the tests, shows them as written.
// Returns `text` in the interface's language (a string that lives as long as the program), or `text`.
const char* ui_text(const char* text);
// Marks `text` for the catalogue where it is defined, to be passed through ui_text where it is shown.
constexpr const char* ui_mark(const char* text) { return text; }

// ---- Boxes -------------------------------------------------------------------------------------------
// Shows the information box (title "PELORA", one OK button) with text; the caller waits until it is closed.
void show_info(const char* text);
// Shows a yes/no question box; returns true for yes.
bool ask_yes_no(const char* text);

// ---- Window ------------------------------------------------------------------------------------------
// Sets the main window's title (UTF-8).
void set_title(const char* text);
// Enables or greys the menu item of command number `command`.
void set_menu_item_enabled(int command, bool enabled);

// Presents the frame synchronously: returns once the picture has been taken from the source, so the
// caller may draw the next frame into the same buffer.
void present_frame(const formats::FrameSource& frame);

// The window's handler of messages that a playback thread sends synchronously (for instance the
// playback-ended message 40007). Unset, sent messages are dropped.
using MessageHandler = void (*)(uint32_t message);
void set_message_handler(MessageHandler handler);
// Sends a message to the window and waits until its handler has run.
void send_window_message(uint32_t message);

// ---- Voice output ------------------------------------------------------------------------------------
// Plays a complete in-memory WAVE image asynchronously; a new image replaces the one playing. The image
// must stay unchanged until stop_wave or the next play_wave.
void play_wave(const uint8_t* image, size_t size);
// Silences the voice at once.
void stop_wave();

// ---- CD audio ----------------------------------------------------------------------------------------
// The commands of a CD audio device. Every open returns a fresh, non-zero identifier (0: no device), so
// a late end notice can be told from one of the device now open. Times are packed as in formats/cd_time.h:
// TMSF (track, minutes, seconds, frames from the lowest byte up) and MSF (minutes, seconds, frames).
uint32_t cd_open();
bool cd_set_tmsf_format(uint32_t device);
// The track's length in MSF packing, or false when the disc has no such track.
bool cd_track_length(uint32_t device, uint8_t track, uint32_t* msf);
// Starts playing from `fromTmsf` to `toTmsf` in the background; at the end the notice handler is called
// on the interface thread with the device's identifier.
bool cd_play(uint32_t device, uint32_t fromTmsf, uint32_t toTmsf);
// Stops the device; with wait, returns only when it has stopped.
void cd_stop(uint32_t device, bool wait);
void cd_close(uint32_t device);
using CdNoticeHandler = void (*)(uint32_t device);
void set_cd_notice_handler(CdNoticeHandler handler);
// The disc (platform/disc_source.h) whose audio tracks the CD device plays, and whose lengths it reports;
// nullptr: none. The disc stays open while it is set.
struct Disc;
void set_cd_disc(const Disc* disc);

// ---- Sound output and its track files ------------------------------------------------------------------
// Opens the sound output once (false: none, so voices stay silent and the CD device does not open);
// close_audio stops everything and closes it.
bool open_audio();
void close_audio();
// The folder whose track files stand in for the disc's audio tracks; "" or nullptr: none.
void set_track_folder(const char* folder);
// When on, the platform names on stderr every file it opens and every track path it tried.
void set_verbose(bool on);

// ---- Modal dialogs -----------------------------------------------------------------------------------
// A dialog as a platform-neutral model of its controls. The behaviour (what a press does, which controls
// are enabled, the texts) lives in the code that fills the model; a platform only draws it and reports
// presses through `press`, which returns true when the dialog is to close. Positions and sizes are in
// dialog units (a quarter of the dialog font's average character width across, an eighth of its height
// down), so that a dialog keeps its layout in any font.
// Field: a read-only one-line text field (sunken, its text scrolled horizontally when it is longer).
// Picture (ours): the model's picture, scaled to the control's place; nothing when the model has none.
enum class ControlKind : uint8_t { Button, CheckBox, RadioButton, Label, ListItem, GroupBox, DropDown, Field, Picture };
struct DialogControl {
    int16_t id;
    ControlKind kind;
    bool enabled;
    bool checked;      // CheckBox, RadioButton: ticked; Button: the default button (Enter presses it)
    char text[96];     // UTF-8; DropDown: its entries, each ended by '\n'
    int16_t x, y;      // top-left corner in dialog units
    int16_t width, height;
    int16_t selected;  // DropDown: the chosen entry (set by the platform before it reports the press)
};
struct DialogModel {
    static constexpr int MaxControls = 32;
    const char* title;  // UTF-8, e.g. "DIALOG1"'s caption
    int16_t controlCount;
    DialogControl controls[MaxControls];
    bool (*press)(DialogModel& model, int16_t controlId, void* context);
    void* context;
    int16_t width, height;  // in dialog units; 0: as the controls need
    // Ours: told the id of the control under the pointer, or else of the one with the keyboard focus (-1:
    // none), whenever it changes; it may change the model's texts and picture. nullptr: not told.
    void (*point)(DialogModel& model, int16_t controlId, void* context);
    int16_t pointed;                // the id last told (the platform keeps it)
    // Ours: the controls from this index on (0: none) are a panel beside the dialog, at places of their own
    // from the panel's top-left corner; the dialog's own controls, size and place stay as they are.
    int16_t panelFirst;
    static constexpr int MaxPictureWidth = 80, MaxPictureHeight = 56;
    uint32_t picture[MaxPictureWidth * MaxPictureHeight];  // 0x00RRGGBB, pictureW x pictureH
    int16_t pictureW, pictureH;     // 0: no picture
    uint32_t pictureSerial;         // changed with every new picture, so that the platform uploads it again
};
// Runs the dialog modally; returns the id of the control whose press closed it, or -1 when it was
// dismissed without one (the window closed under it, or a headless script ran out).
int16_t run_dialog(DialogModel& model);

// ---- The main window (interface thread) --------------------------------------------------------------
// Keys reach the program as virtual-key codes: digits and letters as their characters ('0' 48, 'A' 65),
// the others by code; these are the ones the program itself looks at.
enum : int16_t {
    KeyEnter = 13,
    KeyEscape = 27,
    KeySpace = 32,
    KeyArrowLeft = 37,
    KeyArrowUp = 38,
    KeyArrowRight = 39,
    KeyArrowDown = 40,
};

// What the window system reports, as neutral events that the window procedure of app/ dispatches.
enum class EventKind : uint8_t {
    None,
    Close,            // the close box, Alt+F4, or the window manager's close
    KeyDown,          // a: the key's virtual-key code (KeyEnter and the others above); b: 1 when it repeats
    LeftButtonDown,   // a, b: position in client pixels of the picture (so scaled by the display scale)
    RightButtonDown,  // a, b: as LeftButtonDown
    MouseMove,        // a, b: as LeftButtonDown
    Timer,            // a: the timer's number
    Command,          // a: the menu command's number
    FilesDropped,     // path: the first dropped path, valid until the next wait_event
    CdNotice,         // a: the CD device whose track ended
    Paint,            // the picture must be shown again (expose)
    KeyUp,            // a: the virtual-key code of a key let go
};
struct Event {
    EventKind kind;
    int32_t a;
    int32_t b;
    const char* path;
};

// Receives events that arrive while the interface thread is inside a modal box or dialog of its own
// (timer ticks, sent messages and CD notices must still reach the window procedure then).
using EventHandler = void (*)(const Event& event);
void set_event_handler(EventHandler handler);

// A pull-down menu of the menu bar: items with their command numbers (0: a separator). Texts are UTF-8
// with '&' before the mnemonic letter, which the menu bar underlines and the keyboard reaches with Alt.
struct MenuItem {
    int32_t command;  // 40002 and up: wider than 16 bits
    char text[48];
};
struct Menu {
    static constexpr int MaxItems = 8;
    char title[48];
    int16_t itemCount;
    MenuItem items[MaxItems];
};
// Sets the menu bar (copied); items keep their greying by command number (set_menu_item_enabled).
void set_menu_bar(const Menu* menus, int count);

// Opens the main window with a client area of 320 x 224 times `scale` below the menu bar (fullscreen:
// the picture scaled by the largest whole number that fits, centred on black). False, after one line
// on stderr, when no window can be opened (no display).
bool open_window(int scale, bool fullscreen);
// Closes the main window; wait_event reports nothing more.
void close_window();
// Resizes the window to the client area of `scale`, keeping its top-left corner, and shows the picture
// again. In a resizable display mode the window keeps the user's size unless the scale changed.
void set_window_scale(int scale);
// Waits, sleeping, until the next event or for at most timeoutMs; false when none came. Serves the
// playback thread's synchronous requests (present, boxes, dialogs, sent messages) while it waits.
bool wait_event(Event& event, uint32_t timeoutMs);
// Starts (or restarts) timer `id`, which reports a Timer event every periodMs; kill_timer stops it.
void start_timer(int id, uint32_t periodMs);
void kill_timer(int id);
// Whether dropped files are reported.
void accept_dropped_files(bool on);
// Restores the window when minimised and brings it to the foreground.
void raise_window();
// ---- Additions of our own: the display mode and messages on screen ----------------------------------
// Sets how the picture fills the window (platform/display_placement.h): Fixed is the system's own window,
// the others make it resizable. In a resizable mode, width and height above 0 resize the window to that
// many points; back in Fixed it takes the size of its scale again.
void set_display_mode(const DisplayMode& mode, int width, int height);
// The window's size in points, the menu bar included ({0, 0} when none is open).
void window_size(int* width, int* height);
// Shows a short message (UTF-8) over the picture for a few seconds, drawn by the window only: what is
// presented stays untouched. Any thread. Nothing is shown while messages are off.
void show_notice(const char* text);
void set_notices_on(bool on);

// While on, every box and dialog that a playback thread opens, or has open, ends at once as if
// dismissed: the information box as by OK, the question as no, a dialog with -1. Set when the window is
// closed during playback, so that the playback thread can reach its end.
void dismiss_boxes(bool on);
// Makes SIGINT and SIGTERM end the program as the window's close box does, at any moment: the boxes and
// dialogs open end as dismissed (nothing they would have saved is saved), then the window closes. Call
// first thing, before any thread starts. Does nothing on the headless platform.
void close_on_signals();

}  // namespace platform
