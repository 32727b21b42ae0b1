// Controls of the headless platform for tests and pelora-tool: the virtual clock, what was recorded of
// every service, and the scripts that answer boxes and dialogs. Records are fixed-size and never allocate.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace headless {

// ---- Clock -------------------------------------------------------------------------------------------
// The virtual clock (the default) advances only when slept on; the real clock follows the steady clock.
void use_virtual_clock(bool on);
void set_virtual_time(uint32_t ms);
// The real time on the virtual clock: the show's time divided by the fast-forward speed of each sleep
// (platform/show_clock.h); equal to now_ms at speed 1. set_virtual_time sets both.
uint32_t virtual_real_ms();
// Runs after every sleep of the virtual clock has advanced it, with the new time.
using SleepHook = void (*)(uint32_t nowMs, void* context);
void set_sleep_hook(SleepHook hook, void* context);

// ---- Information box ---------------------------------------------------------------------------------
// Every text shown is kept (the last MaxTexts of them) and written to stderr as "PELORA: TEXT" unless
// quiet.
constexpr int MaxTexts = 64;
constexpr int MaxTextBytes = 512;
void set_quiet(bool quiet);
int info_count();                 // texts shown since the last clear_records
const char* info_text(int index);  // index 0 is the oldest kept; "" beyond the kept range
const char* last_info();          // "" when none

// Answers for ask_yes_no, used in order; when they run out the answer is no.
void script_answers(const bool* answers, int count);

// ---- Window ------------------------------------------------------------------------------------------
const char* title();  // a copy, valid on the calling thread until its next call
bool menu_item_enabled(int command);  // commands 40000 to 40015; true until greyed
int present_count();
// The last presented frame's 336 x 240 palette indices, as handed over.
const uint8_t* presented_pixels();
bool presented_narrow();
int presented_scale();
using PresentHook = void (*)(const formats::FrameSource& frame, uint32_t nowMs, void* context);
void set_present_hook(PresentHook hook, void* context);

// What the window procedure asked of the window.
constexpr int MaxTimers = 128;
int window_scale();
uint32_t timer_period(int id);  // 0: not running
bool drops_accepted();
int raise_count();
bool boxes_dismissed();
// The display mode and window size last set, and the messages on screen (the last one, and how many).
platform::DisplayMode display_mode();
void set_window_size(int width, int height);  // what window_size reports, as a resize by the user would
constexpr int MaxNoticeBytes = 256;
const char* last_notice();  // a copy, valid on the calling thread until its next call; "" when none
int notice_count();
bool notices_on();
void clear_display_records();  // part of clear_records

// ---- Sound -------------------------------------------------------------------------------------------
// None: what event() gives for an index that names no kept record.
enum class Event : uint8_t { WavePlay, WaveStop, CdOpen, CdSetFormat, CdLength, CdPlay, CdStop, CdClose, CdNotice, None };
struct EventRecord {
    uint32_t timeMs;
    Event event;
    uint32_t a;  // WavePlay: size; Cd*: device
    uint32_t b;  // CdLength: track; CdPlay: from; CdStop: wait
    uint32_t c;  // CdPlay: to
};
constexpr int MaxEvents = 4096;
int event_count();  // events since the last clear_records (only the first MaxEvents are kept)
// Record `index` (0 first) of the kept ones; past them, or below 0, a record of Event::None.
const EventRecord& event(int index);
const uint8_t* last_wave();
uint32_t last_wave_size();
// Tracks the virtual disc holds, with their lengths in MSF packing; a track of length 0 is missing.
void set_cd_track_length(uint8_t track, uint32_t msf);
bool cd_available(bool on);  // whether cd_open succeeds; returns the previous setting

// ---- Dialogs -----------------------------------------------------------------------------------------
// Control ids pressed in order by run_dialog; it returns -1 when the script runs out.
void script_presses(const int16_t* ids, int count);

// The disc chooser (platform/chooser.h): run_chooser opens, in order, the entry whose shown text is each of
// `shown` (the texts are copied); a text no entry has, or the end of the script, cancels it.
void script_chooser(const char* const* shown, int count);
// The shown texts of the entries the last run_chooser listed last, '\n' after each; its note.
const char* chooser_listing();
const char* chooser_note();

// Forgets every record and script (not the clock).
void clear_records();

}  // namespace headless
