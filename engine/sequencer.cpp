// The scene sequencer and file mode: the checked load of a scene file, the walk over its scenes with each
// scene's display set-up, the per-play reset, the end of playback and the file-mode playback thread.
#include <cstdio>
#include <cstring>

#include "state/setting_words.h"
#include "engine/directives.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "video/video.h"

namespace engine {

namespace {

// Polls for Idle and claims it while `ticket` is the newest: Claimed, Superseded by a newer playback, or
// StillBusy after `polls` polls. Between two polls the ticket is looked at every few milliseconds, so a
// superseded thread (a newer drop, or the window closing) ends at once rather than at its next poll.
enum class Claim { Claimed, Superseded, StillBusy };
Claim claim_playback(int32_t ticket, int polls) {
    for (int i = 0;; ++i) {
        if (claim_idle(ticket)) return Claim::Claimed;
        if (current_playback_ticket() != ticket) return Claim::Superseded;
        if (i == polls) return Claim::StillBusy;
        for (uint32_t slept = 0; slept < PreviousPlaybackPollMs; slept += SupersededLookMs) {
            platform::sleep_ms(SupersededLookMs);
            if (current_playback_ticket() != ticket) return Claim::Superseded;
        }
    }
}

void finish_thread() {
    end_playback();
    state::release_idle();
    platform::send_window_message(PlaybackEndedMessage);
}

}  // namespace

int load_scene_file(const char* path) {
    enter_play_state(Loading);
    stop_voice();
    const PathParts parts = split_path(path == nullptr ? "" : path);
    set_loaded_file_base(parts.base);
    // A refused file leaves Idle to the end of the thread: Idle lets the next playback take the buffers,
    // and this one has still to stop its sound and restore the title and menu.
    if (!is_scene_extension(parts.extension)) {
        show_message("データファイルが違います.");
        return -1;
    }
    if (scene::loadfile(path) < 0) return -1;
    if (play_mode() == FileMode) {
        char title[512];
        std::snprintf(title, sizeof title, "%s - %.*s%.*s", "PELORA", static_cast<int>(parts.base.size()),
                      parts.base.data(), static_cast<int>(parts.extension.size()), parts.extension.data());
        platform::set_title(title);
    }
    return 0;
}

void set_up_scene(int16_t position) {
    video::LayerState& l = video::Layers;
    set_current_scene(position);
    const scene::Scene& s = scene::Load.scenes[position];
    if (Engine.FrameBudget < 1) Engine.FrameBudget = 1;
    l.PlaneAMapSlot = video::NoMapSlot;
    l.OverlayOn = 0;
    l.CameraY = l.CameraX = 0;
    l.PlaneBScrollY = l.PlaneBScrollX = 0;
    l.PlaneAScrollY = l.PlaneAScrollX = 0;
    l.CameraFollow = 1;
    video::set_pattern_base(s.patternStart);
    l.PlaneBMap = s.frameMaps[0];
    video::load_palette(s.colours);
}

int run_scenes() {
    video::Layers.NarrowScreen = 0;
    const int16_t last = scene::Load.LastPosition;
    for (int16_t position = 0; position <= last && position < scene::MaxPositions; ++position) {
        if (scene::Load.EntryKind[position] != scene::SceneEntry) {
            set_current_scene(position);
            continue;
        }
        set_up_scene(position);
        if (scene::Load.scenes[position].programLength != 0) {
            const int r = run_program(scene::program_start(position));
            if (r != 0) return r;
        }
    }
    return 0;
}

int reset_play_data() {
    video::reset_draw_origin();
    std::memset(Engine.WorkVariables, 0, sizeof Engine.WorkVariables);
    std::memset(Engine.DirectiveFlags, 0, sizeof Engine.DirectiveFlags);
    Engine.DirectiveFlags[MenuStyleFlag] = 1;
    // The choice history belongs to the saved games above the engine, which hand down its reset.
    if (ResetChoiceHistory != nullptr) ResetChoiceHistory();
    return 0;
}

int end_playback() {
    stop_voice();
    if (sound::CdDevice.load(std::memory_order_relaxed) != 0 && OnSoundEvent != nullptr) {
        OnSoundEvent(SoundEvent::TrackStopped, 0, 0);
    }
    sound::stop_cd();
    platform::set_title("PELORA");
    platform::set_menu_item_enabled(PlayCommand, true);
    platform::set_menu_item_enabled(StopCommand, false);
    return 0;
}

bool begin_playback(int32_t ticket) {
    Claim claim = claim_playback(ticket, PreviousPlaybackPolls);
    if (claim == Claim::StillBusy) {
        // Two playbacks share every buffer and must never run together: the one still playing is asked
        // to stop, which it answers within a tick; should it still not end, this one gives up unplayed.
        request_end(EndStop);
        claim = claim_playback(ticket, PreviousPlaybackPolls);
    }
    if (claim == Claim::Claimed) return true;
    // Unplayed: the window still hears of this thread's end, so that a pending close is carried out.
    platform::send_window_message(PlaybackEndedMessage);
    return false;
}

int file_mode_thread(const char* path) { return file_mode_thread(path, current_playback_ticket()); }

int file_mode_thread(const char* path, int32_t ticket) {
    if (!begin_playback(ticket)) return 1;
    set_play_mode(FileMode);
    if (load_scene_file(path) < 0) {
        finish_thread();
        return -1;
    }
    stop_voice();
    platform::set_menu_item_enabled(PlayCommand, false);
    platform::set_menu_item_enabled(StopCommand, true);
    reset_play_data();
    for (;;) {
        EngineState& e = Engine;
        const uint32_t start = platform::now_ms();
        e.FrameReference = start;
        e.FrameBudget = 5;
        const int result = run_scenes();
        if (state::setting(state::LoopPlay) != 1 || result != 0) break;
        // A pass that shows nothing (no program, or programs without frames) must not repeat at full
        // speed; and a request made while no program runs is answered here rather than lost.
        // Any frame shown takes at least a tick, so a shorter pass showed nothing.
        if (platform::now_ms() - start < static_cast<uint32_t>(video::TickMs)) platform::sleep_ms(EmptyPassSleepMs);
        if (play_state() < Finished) break;
    }
    finish_thread();
    return 0;
}

}  // namespace engine
