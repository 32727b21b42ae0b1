// Choosing the game disc: the chooser of the menu item "ディスクを選ぶ…" over platform/chooser.h, the mapping
// of a folder, image or drive to the settings' drive letter exactly as --disc does (remembered in the
// store), the lone game disc in a drive mapped at start, and what the window says when File > Play finds
// no disc.
#pragma once

#include <cstddef>

#include "formats/result.h"
#include "platform/chooser.h"

namespace app {

// Our own menu command, after the system's items of the File menu.
constexpr int ChooseDiscCommand = 40011;

// Maps `what` (a folder, a CUE sheet or ISO image, a CD device) to the drive letter of the settings and
// remembers it in the store, as --disc does; refused with the reason, nothing changed, when it is no disc.
formats::Result<> use_disc(const char* what);

// Whether `what` holds the game's files (its scenario script "SEL_INFO.TXT"), or why not; `drive`: open it
// as a CD drive.
formats::Result<> holds_game_files(const char* what, bool drive);

// At start: when the settings' drive letter has no disc and exactly one CD drive holds a disc with the
// game's files, maps that drive to the letter for this run (not stored). Returns whether it did.
bool map_lone_game_drive();

// Fills `model` with the places of `folder`: this folder, the one above, the CD drives, its sub-folders
// and its disc images. False (the model unchanged) when the folder cannot be read.
bool fill_disc_chooser(platform::ChooserModel& model, const char* folder);
// The chooser's rule for opening entry `index`: a folder is listed, this folder, an image or a drive is
// taken when it holds the game's files (use_disc), otherwise the reason goes to the model's note.
bool open_disc_entry(platform::ChooserModel& model, int index, void* context);
// The folder the chooser starts in: the one of the disc mapped now, else the home folder.
void chooser_start_folder(char* out, size_t size);
// Runs the chooser (menu command ChooseDiscCommand); true when a disc was chosen and mapped.
bool run_disc_chooser();

// The plain reason why the game disc's file `gamePath` ("Q:\SEL_INFO.TXT") is not there, into `out`.
void missing_disc_reason(const char* gamePath, char* out, size_t size);
// Playback thread, after the system's box: writes the reason on stderr and asks the window to offer the
// chooser once the playback has ended (scenario::DiscMissing).
void on_disc_missing(const char* gamePath);
// Interface thread, when nothing plays: when an offer is pending, asks whether to choose the disc, runs the
// chooser and then File > Play again. Returns whether it asked.
bool offer_disc_choice();
// Whether an offer waits for the playback to end.
bool disc_offer_pending();

}  // namespace app
