// The playback engine: the directive interpreter with its per-program and per-play state, the frame step,
// the scene sequencer and the file-mode playback thread. Everything here runs on the playback thread; the
// interface thread reaches it only through PlayState (state/play_state.h).
//
// Names in the records: the system's own variables keep their names as they stand (WorkVariables,
// DirectiveFlags, FrameBudget, FrameReference); the fields that are ours alone are in camelCase
// (loopCount, trajectoryCount).
#pragma once

#include <cstdint>

#include "engine/file_name.h"
#include "state/play_state.h"

namespace engine {

// The engine reads and writes the play-state words on every directive: it names them unqualified.
using namespace ::state;

constexpr int WorkVariableCount = 100;
constexpr int FlagCount = 100;
// The words with a meaning of their own: the flag that picks the choice menu's style (odd: style 0, the
// style a game starts in with 1), and the variable a choice's answer goes to.
constexpr int MenuStyleFlag = 2;
constexpr int AnswerVariable = 15;
constexpr int LoopDepth = 16;
constexpr int MaxTrajectories = 280;
constexpr uint8_t Prefix = 0x80;
constexpr uint32_t PlaybackEndedMessage = 40007;
constexpr int PlayCommand = 40002;
constexpr int StopCommand = 40003;

struct LoopEntry {
    int16_t returnPosition;  // just behind the LoopStart's count byte
    int16_t remaining;
};

// The interpreter's state. Per program: the scan state, the loop stack, the trajectory table and
// IdleCount; per play: the variables and flags; never reset here: the frame timing and TimeBase.
struct EngineState {
    int16_t WorkVariables[WorkVariableCount];  // 100 signed words, numbers 0 to 99
    int16_t DirectiveFlags[FlagCount];         // 100 signed words, saved with a game
    LoopEntry LoopStack[LoopDepth];            // 16 entries
    int16_t loopCount;
    int32_t TrajectoryTable[MaxTrajectories];  // 280 cursors, as positions in the program
    int16_t trajectoryCount;
    int16_t FrameBudget;       // ticks the frame on screen is still owed; negative: ticks behind
    uint32_t FrameReference;   // clock time at which the frame on screen was or is to be presented
    uint32_t TimeBase;         // clock time of the last PlayTrack; 0 until the first
    int32_t IdleCount;         // tells a waiting loop whether its body did any work
    const uint8_t* program;    // first byte of the running program
    int32_t programLimit;      // bytes readable from `program`: up to the end of the directive buffer
};
inline EngineState Engine{};

// The choice menu and its palette live above the engine; the play-mode thread hands them down. Unset,
// the Choice and MenuColours sub-kinds do nothing beyond what they do in file mode.
using ChoiceHandler = int (*)(const uint8_t* operands);  // the bytes from q2 on; negative: cut short
using MenuPaletteHandler = int (*)();
inline ChoiceHandler RunChoice = nullptr;
inline MenuPaletteHandler SetMenuPalette = nullptr;
// Clears the ChoiceHistory and HistoryIndex of the saved games, as part of reset_play_data.
using PlayDataHandler = void (*)();
inline PlayDataHandler ResetChoiceHistory = nullptr;

// What a program did to the sound, for a tool that keeps a timeline; unset, nothing is told. `value` is
// the voice's block position or the track number; `kind` the voice's kind (1 main, 2 second).
enum class SoundEvent : uint8_t { VoiceStarted, VoiceStopped, TrackPlayed, TrackStopped };
using SoundEventHandler = void (*)(SoundEvent event, int value, int kind);
inline SoundEventHandler OnSoundEvent = nullptr;

// A pass of a waiting loop that goes back to its top without the idle sleep (its body did work), for a
// tool on a virtual clock, on which such a loop would never see its time come; unset, nothing is told.
using BusyPassHandler = void (*)();
inline BusyPassHandler OnBusyPass = nullptr;

// ---- Interpreter ---------------------------------------------------------------------------------------
// Runs the program at `program` (inside the directive buffer) until PlayState leaves Running. Returns
// PlayState + 1: 0 after Finished, -1 after a skip, -2 after a stop.
int run_program(const uint8_t* program);
// The most directives one run of a program carries out before it reads as stopped (0: no bound); set by
// the program fuzzer so that every program ends.
inline int64_t DirectiveLimit = 0;
// As run_program over `length` readable bytes anywhere (tests, tools). Reaching the end reads as End.
int run_program_bytes(const uint8_t* program, int32_t length);
// Ends one displayed frame: composes it, waits out the frame on screen and presents it, or drops it.
// Returns 0, or the negative report of the wait when a stop or skip was requested.
int frame_step(int16_t ticks);

// ---- Scene sequencer and file mode ----------------------------------------------------------------------
// Tests the extension, loads the file and titles the window in file mode. Returns 0 (PlayState Loading)
// or -1 (PlayState Loading, or a request made meanwhile): the calling thread still owns the playback and
// sets Idle at its end, after end_playback, so that no waiting playback claims it before then.
int load_scene_file(const char* path);
// Readies everything for the program of the scene at `position` (a scene entry of the loaded file): it is
// the current scene; plane A shows no map, no overlay, scrolls and camera at 0 with the camera following;
// plane B shows frame map 0 over the scene's patterns, in the scene's colours; the frame is owed a tick.
void set_up_scene(int16_t position);
// Plays every scene of the loaded file once, each set up as above. Returns 0, -1 after a skip, -2 after a
// stop.
int run_scenes();
// Clears the per-play data. Returns 0.
int reset_play_data();
// Silences sound and restores the window's title and menu. Returns 0.
int end_playback();
// The file-mode playback thread's body: plays `path` once, or again and again under LoopPlay, then
// reports its end with message 40007. It plays only while `ticket` (state::new_playback_ticket) is the
// newest; without one it takes the current ticket. Returns 0 when the file was played (or stopped), -1
// when it was refused (its box shown), 1 when a newer playback superseded it unplayed.
int file_mode_thread(const char* path, int32_t ticket);
int file_mode_thread(const char* path);
// The start of every playback thread: waits (31 polls of 100 ms, then a stop request and 31 more) until
// the previous playback is Idle and claims it for `ticket` (PlayState Loading). False when a newer
// playback superseded this one or the previous one never ended; the window has then been sent message
// 40007 and the thread must end without touching anything shared.
bool begin_playback(int32_t ticket);

// A LoopPlay pass that showed no frame is followed by a sleep of this many milliseconds.
constexpr uint32_t EmptyPassSleepMs = 100;
// How often and how long a new playback thread waits for the previous one to reach Idle.
constexpr int PreviousPlaybackPolls = 31;
constexpr uint32_t PreviousPlaybackPollMs = 100;
// How often, between two polls, a waiting thread looks whether a newer playback superseded it.
constexpr uint32_t SupersededLookMs = 10;
static_assert(PreviousPlaybackPollMs % SupersededLookMs == 0, "a poll falls on a look");

}  // namespace engine
