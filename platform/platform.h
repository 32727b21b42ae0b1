// The platform seam: every service the program takes from the system it runs on, as plain functions.
// Two implementations are chosen at link time and never both in one binary: platform/sdl/ for the
// `pelora` window, platform/headless/ for tests and pelora-tool. Nothing here knows the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- Clock -------------------------------------------------------------------------------------------
// Milliseconds since an arbitrary start; wraps like the system's 32-bit millisecond clock.
uint32_t now_ms();
// Sleeps about ms milliseconds (the headless virtual clock advances by exactly ms at once).
void sleep_ms(uint32_t ms);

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

// The frame to present: the 336 x 240 pixels of the frame buffer, its 256-entry colour table
// (blue, green, red, 0) and whether only the narrow 256-column area is shown.
struct FrameSource {
    const uint8_t* pixels;
    const uint8_t* colourTable;
    bool narrow;
    int scale;  // 1 or 2
};
// Presents the frame synchronously: returns once the picture has been taken from the source, so the
// caller may draw the next frame into the same buffer.
void present_frame(const FrameSource& frame);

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
// a late end notice can be told from one of the device now open. Times are packed as the game's TMSF
// (track, minutes, seconds, frames from the lowest byte up) and MSF (minutes, seconds, frames).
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

// ---- Modal dialogs -----------------------------------------------------------------------------------
// A dialog as a platform-neutral model of its controls. The behaviour (what a press does, which controls
// are enabled, the texts) lives in the code that fills the model; a platform only draws it and reports
// presses through `press`, which returns true when the dialog is to close.
enum class ControlKind : uint8_t { Button, CheckBox, RadioButton, Label, ListItem };
struct DialogControl {
    int16_t id;
    ControlKind kind;
    bool enabled;
    bool checked;
    char text[96];  // UTF-8
};
struct DialogModel {
    static constexpr int MaxControls = 32;
    const char* title;  // UTF-8, e.g. "DIALOG1"'s caption
    int16_t controlCount;
    DialogControl controls[MaxControls];
    bool (*press)(DialogModel& model, int16_t controlId, void* context);
    void* context;
};
// Runs the dialog modally; returns the id of the control whose press closed it.
int16_t run_dialog(DialogModel& model);

}  // namespace platform
