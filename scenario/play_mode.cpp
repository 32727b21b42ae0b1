// The play-mode thread: loads the menu graphics and the script, repeats the opening until it is skipped,
// offers the saved games, then walks the scenario from scene file to scene file with the save point
// after "C021.DAT", and restores the window at the end as the file-mode thread does.
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "engine/directives.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "scenario/scenario.h"
#include "sound/sound.h"
#include "state/input.h"
#include "state/setting_words.h"
#include "video/video.h"

namespace scenario {

namespace {

constexpr const char* OpeningFirst = "C100.CUT";
constexpr const char* OpeningLast = "OP_TOVA.DAT";

// "%c:\" and a name of at most 36 bytes.
constexpr int PrefixBytes = 3;
char GamePath[PrefixBytes + SceneNameBufferSize];

// Whether the scene file `name` is the save point's: its name and ".DAT".
bool is_save_point_file(const char* name) {
    const size_t length = std::strlen(SavePointBase);
    return std::strncmp(name, SavePointBase, length) == 0 && std::strcmp(name + length, ".DAT") == 0;
}

int choice_handler(const uint8_t* operands) { return run_choice(operands); }
int menu_palette_handler() {
    set_menu_palette();
    return 0;
}

void set_path(const char* name) {
    std::snprintf(GamePath, sizeof GamePath, "%c:\\%s", 'A' + state::setting(state::CdDrive), name);
}

// The ticket this thread plays under: a newer one (another playback asked for, or the window closing)
// ends it at the next file.
int32_t Ticket = 0;

// Whether the window asked this playback to end: a stop, or a newer ticket.
bool ended_by_window() {
    return state::play_state() == state::StopRequested || state::current_playback_ticket() != Ticket;
}

// Loads the named file of the disc. A request made between two files is answered here before the load
// would write over it: 1 skip, 2 stop (or a newer playback).
int load(const char* name) {
    if (ended_by_window()) return 2;
    if (state::play_state() == state::SkipRequested) return 1;
    set_path(name);
    if (Observers.sceneFile != nullptr) Observers.sceneFile(name);
    return engine::load_scene_file(GamePath) < 0 ? -1 : 0;
}

// The time spent loading does not count as lateness for the frame step of the next file.
void pacing_check() {
    engine::EngineState& e = engine::Engine;
    const uint32_t now = platform::now_ms();
    const int16_t elapsed = static_cast<int16_t>(static_cast<int32_t>(now - e.FrameReference) / video::TickMs);
    if (elapsed >= e.FrameBudget) {
        e.FrameReference = now;
        e.FrameBudget = 1;
    }
}

enum class Next { Scenario, Ending };

// One file of the opening after its load result: Scenario on a skip, Ending on a stop or a failed load;
// otherwise `more` is set and the opening goes on.
Next opening_file(const char* name, bool first, bool& more) {
    more = false;
    const int loaded = load(name);
    if (loaded == 1) return Next::Scenario;
    if (loaded != 0) return Next::Ending;
    engine::EngineState& e = engine::Engine;
    if (first) {
        e.FrameReference = platform::now_ms();
        e.FrameBudget = 5;
    } else {
        pacing_check();
    }
    const int r = engine::run_scenes();
    if (r == -1) return Next::Scenario;
    if (r == -2) return Next::Ending;
    more = true;
    return Next::Scenario;
}

Next opening() {
    for (;;) {
        const uint32_t passStart = platform::now_ms();
        bool more = false;
        Next next = opening_file(OpeningFirst, true, more);
        if (!more) return next;
        skip_to_opening();
        char name[SceneNameBufferSize];
        while (next_scene_file(name) == 0) {
            next = opening_file(name, false, more);
            if (!more) return next;
        }
        if (state::setting(state::Remix) != 1) {
            next = opening_file(OpeningLast, false, more);
            if (!more) return next;
        }
        // An opening that shows no frame must not repeat at full speed, and must still hear a request.
        if (platform::now_ms() - passStart < static_cast<uint32_t>(video::TickMs)) {
            platform::sleep_ms(engine::EmptyPassSleepMs);
        }
    }
}

void save_point() {
    SavedGames& g = Saves;
    state::set_play_mode(state::SaveDialogMode);
    if (g.HistoryIndex >= 0 && g.HistoryIndex < HistoryEntries) g.ChoiceHistory[g.HistoryIndex] = 0;
    if (Observers.dialogOpening != nullptr) Observers.dialogOpening(SaveLoadDialog, true);
    open_save_load_dialog();
    engine::Engine.FrameReference = platform::now_ms();
    engine::Engine.FrameBudget = 1;
    state::set_play_mode(state::ScenarioMode);
}

void scenario_walk() {
    engine::stop_voice();
    if (sound::CdDevice.load(std::memory_order_relaxed) != 0 && engine::OnSoundEvent != nullptr) {
        engine::OnSoundEvent(engine::SoundEvent::TrackStopped, 0, 0);
    }
    sound::stop_cd();
    state::set_play_mode(state::ScenarioMode);
    rewind_script();
    state::set_word(state::PlaySeconds, int32_t{0});
    Saves.ReplayActive = 0;
    int32_t times[SlotCount];
    read_play_times(times);
    bool anyInUse = false;
    for (int32_t t : times) anyInUse = anyInUse || t != 0;
    if (ended_by_window()) return;
    if (anyInUse) {
        if (Observers.dialogOpening != nullptr) Observers.dialogOpening(ReplayLoadDialog, false);
        Saves.ReplayActive = static_cast<int16_t>(open_replay_load_dialog());
    }
    engine::Engine.FrameReference = platform::now_ms();
    engine::Engine.FrameBudget = 1;
    char name[SceneNameBufferSize];
    for (;;) {
        if (next_scene_file(name) != 0) return;
        if (load(name) != 0) return;
        pacing_check();
        const int result = engine::run_scenes();
        if (is_save_point_file(name) && Saves.ReplayActive == 0) save_point();
        if (result != 0) return;
    }
}

}  // namespace

void install_engine_handlers() {
    engine::RunChoice = choice_handler;
    engine::SetMenuPalette = menu_palette_handler;
    engine::ResetChoiceHistory = reset_history;
}

void play_mode_thread() { play_mode_thread(state::current_playback_ticket()); }

void play_mode_thread(int32_t ticket) {
    if (!engine::begin_playback(ticket)) return;
    Ticket = ticket;
    install_engine_handlers();
    state::set_play_mode(state::OpeningMode);
    engine::stop_voice();
    platform::set_title("PELORA - PlayMode");
    platform::set_menu_item_enabled(engine::PlayCommand, false);
    platform::set_menu_item_enabled(engine::StopCommand, true);
    if (load_mchr() >= 0 && load_mpalette() >= 0 && load_info() >= 0) {
        engine::reset_play_data();
        if (opening() == Next::Scenario) {
            // A skip ends the opening and is answered here. PlayState goes to Finished rather than Idle:
            // this thread still plays, so a stop asked for while DIALOG3 is open is heard, and no new
            // playback can take the buffers before this one has ended.
            int16_t skip = state::SkipRequested;
            if (!state::PlayState.compare_exchange_strong(skip, state::Finished, std::memory_order_relaxed)) {
                state::enter_play_state(state::Finished);
            }
            scenario_walk();
        }
    }
    engine::end_playback();
    state::release_idle();
    platform::send_window_message(engine::PlaybackEndedMessage);
}

bool start_play_mode() {
    try {
        const int32_t ticket = state::new_playback_ticket();
        std::thread([ticket] { play_mode_thread(ticket); }).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace scenario
