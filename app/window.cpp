// The window procedure: what each message of the main window does, over the shared words of state/.
#include "app/window.h"

#include <cstdio>
#include <cstring>

#include "app/buffers.h"
#include "app/disc_choice.h"
#include "app/fast_forward.h"
#include "app/key_map.h"
#include "app/display_mode.h"
#include "app/menu.h"
#include "app/playback_threads.h"
#include "app/refused_file.h"
#include "app/settings_dialog.h"
#include "app/track_folder.h"
#include "app/volume.h"
#include "engine/engine.h"
#include "sound/sound.h"
#include "state/input.h"
#include "state/play_state.h"
#include "video/video.h"

namespace app {

namespace {

bool choice_waiting() { return state::play_state() == state::AwaitingChoice; }
bool opening_plays() { return state::play_mode() == state::OpeningMode; }
// Destroyed, or closed while a playback ends: nothing new may start then, or it would outlive the close
// (nothing stops a playback that starts after the close's stop request) and the process never end.
bool closing() { return Window.destroyed || state::word(state::ClosePending) == 1; }

// Kills the timer and destroys the window: the one way the window ends.
void close_now() {
    platform::kill_timer(PlayTimer);
    on_destroy();
}

}  // namespace

int on_create(BufferAllocator allocate) {
    if (allocate_shared_buffers(allocate) != 0) {  // it has shown "mallocエラー"
        on_destroy();
        return -1;
    }
    video::init_frame_header();
    video::create_display_palette();
    platform::start_timer(PlayTimer, PlayTimerPeriodMs);
    platform::accept_dropped_files(true);
    Window.created = true;
    return 0;
}

void on_destroy() {
    if (Window.destroyed) return;
    remember_window_size();
    sound::stop_voice();
    platform::accept_dropped_files(false);
    // Playbacks still waiting for their turn are superseded, so they end without touching the buffers.
    state::new_playback_ticket();
    Window.destroyed = true;
    Window.quitCode = 1;
}

void finish_destroy() {
    release_shared_buffers();
    platform::close_window();
}

// The platform shows its last picture again: the frame buffer itself is read only while the playback
// thread waits for a present.
void on_paint() {}

void on_close() {
    if (Window.destroyed) return;
    if (state::play_state() != state::Idle || playback_threads_alive()) {
        state::new_playback_ticket();
        state::request_end(state::EndStop);
        state::set_word(state::ClosePending, 1);
        // A box or dialog the playback thread has open would keep it from ever seeing the stop.
        platform::dismiss_boxes(true);
        return;
    }
    close_now();
}

// A key of our own additions (app/key_map.h) does its action and goes no further; true when it was one.
bool on_own_key(int virtualKey, bool down, bool repeat) {
    const KeyAction action = key_action(virtualKey);
    if (action == KeyAction::None) return false;
    if (action == KeyAction::FastForwardHold) fast_forward_hold(down);
    // A held key repeats: only its first press toggles or changes a step, but for the volume's own steps.
    if (!down || (repeat && action != KeyAction::VoiceDown && action != KeyAction::VoiceUp &&
                  action != KeyAction::MusicDown && action != KeyAction::MusicUp)) {
        return true;
    }
    if (action == KeyAction::FastForwardToggle) fast_forward_toggle();
    if (action == KeyAction::VolumeDialog) run_volume_dialog();
    volume_key(action);
    return true;
}

void on_key_down(int virtualKey, bool repeat) {
    if (on_own_key(virtualKey, true, repeat)) return;
    if (choice_waiting()) {
        state::set_word(state::PendingKey, static_cast<int16_t>(virtualKey));
    } else if (opening_plays() && virtualKey == 32) {
        state::request_end(state::EndSkip);
    }
}

void on_key_up(int virtualKey) { on_own_key(virtualKey, false, false); }

void on_left_button_down(int x, int y) {
    if (choice_waiting()) {
        state::set_word(state::ClickKind, state::LeftClick);
        on_mouse_move(x, y);
    } else if (opening_plays()) {
        state::request_end(state::EndSkip);
    } else {
        state::set_word(state::ClickKind, state::NoClick);
    }
}

void on_right_button_down() {
    state::set_word(state::ClickKind, choice_waiting() ? state::RightClick : state::NoClick);
}

void on_mouse_move(int x, int y) {
    state::set_word(state::MouseX, static_cast<int16_t>(x));
    state::set_word(state::MouseY, static_cast<int16_t>(y));
}

void on_timer(int id) {
    if (id == PlayTimer) state::PlaySeconds.fetch_add(1, std::memory_order_relaxed);
}

void on_command(int command) {
    if (closing()) return;
    switch (command) {
    case PlayCommand:
        if (PlayModeBody != nullptr && !playback_slot_free()) {
            refuse_playback();
            break;
        }
        state::request_end(state::EndStop);
        use_disc_track_folder();
        if (PlayModeBody != nullptr) start_playback(PlayModeBody, "");
        break;
    case StopCommand:
        state::request_end(state::EndStop);
        break;
    case ExitCommand:
        on_close();
        break;
    case SettingsCommand:
        run_settings_dialog();
        break;
    case AboutCommand:
        show_about_box();
        break;
    case ChooseDiscCommand:
        run_disc_chooser();
        break;
    case VolumeCommand:
        run_volume_dialog();
        break;
    case DisplayCommand:
        run_display_dialog();
        break;
    default:
        break;
    }
}

void on_files_dropped(const char* path) {
    if (state::play_state() == state::Loading || closing() || path == nullptr) return;
    // A path cut at 255 bytes would name another file: one that does not fit is refused whole.
    const size_t length = std::strlen(path);
    if (length >= DroppedPathSize) {
        std::fprintf(stderr, "pelora: the dropped path is longer than %zu bytes: %s\n", DroppedPathSize - 1, path);
        return;
    }
    if (!playback_slot_free()) {
        refuse_playback();
        return;
    }
    std::memcpy(DroppedPath, path, length + 1);
    platform::raise_window();
    state::request_end(state::EndStop);
    use_file_track_folder(DroppedPath);
    start_playback(FileModeBody, DroppedPath);
}

void on_cd_notice(uint32_t device) { sound::cd_notice(device); }

void on_playback_ended() {
    if (state::word(state::ClosePending) == 1 && !Window.destroyed) close_now();
}

void on_message(uint32_t message) {
    if (message == engine::PlaybackEndedMessage) on_playback_ended();
    if (message == StartFileRefusedMessage && !Window.destroyed) {
        // Sent by the refused playback after its end: nothing plays, so the window closes now.
        on_start_file_refused();
        close_now();
    }
}

void dispatch(const platform::Event& event) {
    using platform::EventKind;
    switch (event.kind) {
    case EventKind::Close: on_close(); break;
    case EventKind::KeyDown: on_key_down(event.a, event.b != 0); break;
    case EventKind::KeyUp: on_key_up(event.a); break;
    case EventKind::LeftButtonDown: on_left_button_down(event.a, event.b); break;
    case EventKind::RightButtonDown: on_right_button_down(); break;
    case EventKind::MouseMove: on_mouse_move(event.a, event.b); break;
    case EventKind::Timer: on_timer(event.a); break;
    case EventKind::Command: on_command(event.a); break;
    case EventKind::FilesDropped: on_files_dropped(event.path); break;
    case EventKind::CdNotice: on_cd_notice(static_cast<uint32_t>(event.a)); break;
    case EventKind::Paint: on_paint(); break;
    case EventKind::None: break;
    }
}

int run_message_loop() {
    // After destroy the loop goes on serving the playback threads' requests until the last has ended:
    // only then may the buffers they use be released.
    while (!Window.destroyed || playback_threads_alive()) {
        platform::Event event;
        // While fast-forward is wanted the loop looks often, so that a choice is met at real time.
        const uint32_t waitMs = Window.destroyed || disc_offer_pending() ? 10 : fast_forward_wanted() ? 20 : 1000;
        if (platform::wait_event(event, waitMs)) dispatch(event);
        update_fast_forward();
        // A play that found no disc offers the chooser once it has ended, outside its sent message.
        if (!Window.destroyed && !playback_threads_alive()) offer_disc_choice();
    }
    join_playback_threads(true);
    finish_destroy();
    return Window.quitCode;
}

}  // namespace app
