// Play mode: the scenario script, the choice menu with its menu graphics, the play-mode thread and the
// saved games with their two dialogs. Everything here runs on the playback thread.
//
// Starting play mode (menu command 40002 "プレイ(&P)", or --play): the window requests a stop of any
// running playback and calls scenario::start_play_mode(), which runs play_mode_thread on a thread of its
// own (taking a new playback ticket first, so that of several playbacks asked for only the newest plays).
// The thread waits for the previous playback to end, plays the game from the disc behind drive
// 'A' + CdDrive (platform/drive_map.h), and ends, as the file-mode thread does, by setting PlayState to
// Idle and sending the window message 40007. A caller that starts its playback threads itself (the
// window's own thread starter with its ticket, a tool, a test) runs play_mode_thread(ticket) or
// play_mode_thread() on that thread. install_engine_handlers() hands the choice menu, the menu palette and
// the history reset down to the engine; play_mode_thread calls it, and a window may call it at start-up so
// that the menu colours directive works in file mode too.
//
// Names in the records: the system's own variables keep their names as they stand (ScriptCursor,
// SceneMark, ChoiceHistory, HistoryIndex); the fields that are ours alone are in camelCase (length).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace scenario {

// ---- Scenario script ---------------------------------------------------------------------------------
constexpr size_t ScriptBufferSize = 8000;
constexpr int MaxWordBytes = 32;
constexpr int WordBufferSize = MaxWordBytes + 1;      // next_word's buffer
constexpr int SceneNameBufferSize = MaxWordBytes + 5;  // "C" + word + "DAT" + terminator

inline uint8_t* ScriptBuffer = nullptr;  // ScriptBufferSize bytes, allocated with the shared buffers

// The one scenario script. The readers never look at a byte at or beyond `length`.
struct ScenarioScript {
    int32_t length;                // bytes loaded into ScriptBuffer; always below ScriptBufferSize
    int32_t ScriptCursor;          // the next byte the readers examine, 0 to length
    int32_t SceneMark;             // first byte of the word the scene-file reader last started
    int16_t SceneMarkHistoryIndex;  // HistoryIndex when SceneMark was set
};
inline ScenarioScript Script{};

// Loads "%c:\SEL_INFO.TXT" ('A' + CdDrive). Returns 0, -1 when it cannot be opened, -2 when it does not fit.
int load_info();
// Moves the cursor to the first byte of the script.
void rewind_script();
// Moves the cursor behind the first "%" of the script (to its end when there is none).
void skip_to_opening();
// Reads the next scene file name into `name` (SceneNameBufferSize bytes). Returns 0 with the name, 1 at
// "$" or at the end of the text, 2 at "#" and a blank, -1 at a jump to a missing label, at jumps that loop
// without a name between them, or at an over-long word.
int next_scene_file(char* name);
// Told of every label the scene-file reader passes: a definition "#ab" it walks over (jump false) and the
// target of every jump ">ab" it takes (jump true). Unset: nothing is told. For a tool that follows the walk.
inline void (*OnScriptLabel)(uint8_t a, uint8_t b, bool jump) = nullptr;
// Reads the next blank-delimited word into `word` (WordBufferSize bytes). Returns 0, or -1 for a word of
// more than 32 bytes or when the text ends before a word starts.
int next_word(char* word);
// Finds the label "#ab" before the first "#" and a blank; on success moves the cursor behind its name and
// returns 0, else returns -1 and leaves the cursor.
int find_label(uint8_t a, uint8_t b);

// ---- Saved games -------------------------------------------------------------------------------------
constexpr int HistoryEntries = 64;
constexpr int SlotCount = 5;
// The save point: the name (without ".DAT") of the scene file after which play mode offers to save, and
// whose choices are never asked.
constexpr const char* SavePointBase = "C021";

struct SavedGames {
    int16_t ChoiceHistory[HistoryEntries];  // 64 answers in order; -1 an empty entry
    int16_t HistoryIndex;                   // next entry to write or replay, 0 to 64
    int16_t ReplayActive;                   // not 0: the choice menu answers from ChoiceHistory
};
inline SavedGames Saves{};

// Load kinds of load_game.
enum : int { LoadKind = 0, ReplayKind = 1 };

// Empties the history: every entry -1, HistoryIndex 0 (part of the engine's reset_play_data).
void reset_history();
// For each slot the stored "sav_playtm%d", 0 when it is missing or not four bytes. Returns 0.
int read_play_times(int32_t times[SlotCount]);
// Writes slot k (0 to 4) to the store: "Ver" and the slot's values in one replace, so that the slot is
// either the old one or the new one whole. Returns 0; -1 for no such slot, or when the store refused the
// save (nothing of it was written), with the plain reason in `why` when it is given.
constexpr int SaveReasonSize = 256;
int save_game(int k, char* why = nullptr);
// Kind LoadKind restores slot k's play time, script position, flags, history index and history; ReplayKind
// only its history. Returns 0; -1 restoring nothing when a value it needs is missing, of another size, or
// out of range (a position outside the loaded script, a history index outside 0 to 64).
int load_game(int kind, int k);
// Deletes slot k's "sav_playtm%d" only. Returns 0.
int delete_game(int k);
// The play-time text of a slot: "%02d:%02d:%02d" of `seconds`, or "--------" for 0. Returns `out`.
constexpr int PlayTimeTextSize = 24;
char* play_time_text(int32_t seconds, char* out);

// The dialogs as platform-neutral models, filled and refreshed from the store; their presses do what
// the buttons do. DIALOG2 is the save/load dialog, DIALOG3 the replay/load dialog.
enum : int { SaveLoadDialog = 2, ReplayLoadDialog = 3 };
void fill_save_load_dialog(platform::DialogModel& model);
void fill_replay_load_dialog(platform::DialogModel& model);
// The text of the box of our own that tells a failed save, after the save/load dialog has closed as after
// a save: the slot's number and the store's reason.
void save_failure_text(int k, const char* why, char* out, size_t size);
// Run modally. open_replay_load_dialog returns 1 after a replay was chosen, 0 otherwise (also when the
// dialog could not be shown).
void open_save_load_dialog();
int open_replay_load_dialog();

// ---- Choice menu -------------------------------------------------------------------------------------
constexpr int MenuPatternBytes = 2048;  // 64 cell patterns of 32 bytes
constexpr int MenuPaletteBytes = 64;    // two palettes of 16 big-endian colour words
constexpr int MaxMenuItems = 16;
constexpr uint32_t ChoicePollMs = 48;

struct MenuGraphics {
    uint8_t MenuPatterns[MenuPatternBytes];
    uint8_t MenuPalettes[MenuPaletteBytes];
};
inline MenuGraphics Menu{};

// Fill MenuPatterns and MenuPalettes from the disc of the current edition. Return 0, -1 when the file
// cannot be opened, -2 on a short read.
int load_mchr();
int load_mpalette();
// The menu style of the menu style flag: 0 for an odd flag (1), 1 for an even one (0).
int menu_style();
// Palette entries 48 to 63 from the menu palette of the current style.
void set_menu_palette();
// -1 when the pointer (MouseX, MouseY halved under Large 2) lies outside the rectangle, else the item row
// under it, plus 0x80 for a pending left click or 0x40 for a right one. Consumes the click.
int menu_hit_test(int x, int y, int width, int height);
// One choice; `operands` are the directive's bytes from q2 on (10 bytes). Returns 0, or the negative
// report of a frame wait cut short by a request.
int run_choice(const uint8_t* operands);

// ---- Play-mode thread --------------------------------------------------------------------------------
// Hands run_choice, set_menu_palette and reset_history to the engine.
void install_engine_handlers();
// The play-mode thread's body: plays the game while `ticket` (state::new_playback_ticket) is the newest
// playback, then reports its end with message 40007. Without a ticket it takes the current one.
void play_mode_thread(int32_t ticket);
void play_mode_thread();
// Interface thread: takes a new playback ticket and starts play_mode_thread with it on a thread of its
// own. False when no thread could be started.
bool start_play_mode();

// Observers of a play, for a tool's timeline; every one may be unset.
struct PlayObservers {
    void (*sceneFile)(const char* name);                              // before each scene file is loaded
    void (*choice)(int16_t entry, int16_t answer);                    // an answer recorded at `entry`
    void (*dialogOpening)(int dialog, bool savePoint);                // right before a dialog runs
    void (*dialogAction)(int dialog, const char* action, int slot);  // save, load, replay, delete, start, close
};
inline PlayObservers Observers{};

// Called on the playback thread right after the box "ぺろらでぃすくCD-ROMがみつかりません", with the game
// path that could not be opened ("Q:\SEL_INFO.TXT"); unset, nothing more happens. The window explains the
// reason and offers to choose the disc.
using DiscMissingHandler = void (*)(const char* gamePath);
inline DiscMissingHandler DiscMissing = nullptr;

// ---- The edition of a disc ---------------------------------------------------------------------------------
// The edition whose menu files the disc of drive `letter` holds: 0 the earlier ("MSTART.BIN"), 1 the later
// ("KOTANIME.BIN" without "MSTART.BIN"), -1 when it holds neither or both.
int disc_menu_edition(char letter);
// When that edition is not the one `remix` selects: a line naming the disc's edition and how to pick it
// (the setting, --remix), into `out`; otherwise "" and false.
bool edition_advice(char letter, int remix, char* out, size_t size);

}  // namespace scenario
