// The window procedure on the headless platform: each three bytes of the input are one event (drops of
// short, endless, missing and hostile files, keys, clicks, pointer moves, closes, timers, menu commands,
// CD notices, the playback-ended message, a pause) dispatched as the window's loop would, while the
// playback threads they start run on the virtual clock. Every input ends with a close, which must end
// every playback within two seconds and leave the player Idle; an older playback never presents once a
// newer one has.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/playback_threads.h"
#include "app/window.h"
#include "fuzz/fuzz_support.h"
#include "platform/drive_map.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "scenario/scenario.h"
#include "state/input.h"
#include "state/play_state.h"
#include "state/setting_words.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> Sent{0};           // messages 40007 from the playback threads
std::atomic<uint64_t> Presenters{0};  // playback threads that have presented, ever
std::atomic<uint64_t> Latest{0};      // the number of the thread that began presenting last
thread_local uint64_t Presenter = 0;  // this thread's number, from its first present (0: none yet)
thread_local bool SentHere = false;

void on_sent(uint32_t message) {
    if (message != engine::PlaybackEndedMessage) return;
    SentHere = true;
    Sent.fetch_add(1, std::memory_order_relaxed);
}

// Playbacks hand the buffers on: once a newer playback presents, no older one may present again, and
// none presents after its message 40007 (its last act).
void on_present(const formats::FrameSource&, uint32_t, void*) {
    if (SentHere) __builtin_trap();
    if (Presenter == 0) {
        Presenter = Presenters.fetch_add(1, std::memory_order_relaxed) + 1;
        Latest.store(Presenter, std::memory_order_relaxed);
    }
    if (Presenter < Latest.load(std::memory_order_relaxed)) __builtin_trap();
}

void play_mode_body(const char*, int32_t ticket) { scenario::play_mode_thread(ticket); }

// The files a drop may name: a short show, an endless one, and files no player may read.
std::vector<std::string> drop_paths() {
    std::vector<std::string> paths;
    auto scene = [&](const char* name, const std::vector<uint8_t>& program) {
        const std::string path = fuzz::temp_path(name);
        const std::vector<uint8_t> file = fuzz::demo_like_scene_file(program);
        fuzz::write_file(path, file.data(), file.size());
        paths.push_back(path);
    };
    // Three frames of two ticks; frames of two ticks until time 0x10000000 (for ever).
    scene("SHORT.DAT", {0x80, 0x03, 0x02, 0x80, 0x03, 0x02, 0x80, 0x03, 0x02, 0x80, 0x00});
    scene("ENDLESS.DAT", {0x80, 0x14, 0x00, 0x80, 0x03, 0x02, 0x80, 0x1B, 0x00, 0x10, 0, 0, 0, 0, 0x80, 0x00});
    paths.push_back(fuzz::temp_path("MISSING.DAT"));
    const std::string folder = fuzz::temp_path("FOLDER.DAT");
    std::filesystem::create_directories(folder);
    paths.push_back(folder);
    const uint8_t junk[] = {'A', 'B', 'L', 'K', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
    paths.push_back(fuzz::temp_path("JUNK.DAT"));
    fuzz::write_file(paths.back(), junk, sizeof junk);
    paths.push_back(fuzz::temp_path("PIPE.DAT"));
    ::mkfifo(paths.back().c_str(), 0600);
    paths.push_back(fuzz::temp_path("ZERO.DAT"));
    ::symlink("/dev/zero", paths.back().c_str());
    paths.push_back(std::string(300, 'x') + ".DAT");
    return paths;
}

const std::vector<std::string>& paths() {
    static const std::vector<std::string> made = [] {
        headless::set_quiet(true);
        platform::set_store_path(fuzz::temp_path("store.reg").c_str());
        // Play mode finds the demo disc when scripts/fuzz.sh names it, and the disc missing otherwise.
        if (const char* disc = std::getenv("PELORA_FUZZ_DISC")) platform::map_drive('Q', disc);
        state::set_setting(state::CdDrive, 'Q' - 'A');
        platform::set_message_handler(on_sent);
        headless::set_present_hook(on_present, nullptr);
        app::PlayModeBody = play_mode_body;
        return drop_paths();
    }();
    return made;
}

int handled = 0;

// The interface thread's part: the playback-ended messages the threads sent.
void serve() {
    while (handled < Sent.load(std::memory_order_relaxed)) {
        ++handled;
        app::on_message(engine::PlaybackEndedMessage);
    }
}

void dispatch(uint8_t kind, uint8_t a, uint8_t b) {
    using platform::EventKind;
    static const int keys[] = {13, 27, 32, 37, 38, 39, 40, 112, 123};
    static const int commands[] = {app::PlayCommand, app::StopCommand, app::ExitCommand, app::SettingsCommand,
                                   app::AboutCommand, 40000 + 16};
    platform::Event event{EventKind::None, a, b, nullptr};
    switch (kind % 12) {
        case 0: event.kind = EventKind::Close; break;
        case 1: event = {EventKind::KeyDown, a < 9 * 16 ? keys[a % 9] : a, 0, nullptr}; break;
        case 2: event = {EventKind::LeftButtonDown, 2 * a - 100, b, nullptr}; break;
        case 3: event.kind = EventKind::RightButtonDown; break;
        case 4: event = {EventKind::MouseMove, 2 * a - 100, b - 16, nullptr}; break;
        case 5: event = {EventKind::Timer, a % 2 == 0 ? app::PlayTimer : a, 0, nullptr}; break;
        case 6: {
            // The settings dialog is pressed by the next bytes' control ids, then dismissed.
            const int16_t presses[2] = {static_cast<int16_t>(1000 + b % 32), static_cast<int16_t>(b % 4)};
            headless::script_presses(presses, a % 3);
            event = {EventKind::Command, commands[a % 6], 0, nullptr};
            break;
        }
        case 7: event = {EventKind::FilesDropped, 0, 0, paths()[a % paths().size()].c_str()}; break;
        case 8: event = {EventKind::CdNotice, a, 0, nullptr}; break;
        case 9: event.kind = EventKind::Paint; break;
        case 10: app::on_message(a % 2 == 0 ? engine::PlaybackEndedMessage : a); return;
        case 11: std::this_thread::sleep_for(std::chrono::microseconds(50 * (a % 20))); return;
    }
    app::dispatch(event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    paths();
    headless::clear_records();
    headless::use_virtual_clock(true);
    platform::dismiss_boxes(false);
    state::set_word(state::ClosePending, 0);
    app::Window = app::WindowLife{};
    if (app::on_create() != 0) __builtin_trap();
    for (size_t i = 0; i + 3 <= size && i < 3 * 64; i += 3) {
        dispatch(data[i], data[i + 1], data[i + 2]);
        serve();
    }
    // The close box, then the loop until the window is destroyed and every playback has ended.
    app::on_close();
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    while (!app::Window.destroyed || app::playback_threads_alive()) {
        serve();
        if (Clock::now() > until) {  // the close did not end the playbacks
            std::fprintf(stderr, "fuzz_window: 2 s after the close: PlayState %d, destroyed %d, threads alive %d, sent %d, handled %d\n",
                         state::play_state(), app::Window.destroyed, app::playback_threads_alive(), Sent.load(), handled);
            __builtin_trap();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    app::join_playback_threads(true);
    serve();
    if (state::play_state() != state::Idle) __builtin_trap();
    app::finish_destroy();
    return 0;
}
