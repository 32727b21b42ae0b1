// pelora: the window program. Starts up in the window system's order (the input words, the settings,
// the window and its creation step), plays a file or the game when the command line asks, and runs the
// message loop until the window is closed.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/disc_choice.h"
#include "app/display_mode.h"
#include "app/refused_file.h"
#include "app/drives.h"
#include "app/fast_forward.h"
#include "app/key_map.h"
#include "app/menu.h"
#include "app/playback_threads.h"
#include "app/settings_dialog.h"
#include "app/volume.h"
#include "app/window.h"
#include "platform/disc_source.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/ui_language.h"
#include "scenario/scenario.h"
#include "sound/sound.h"
#include "state/input.h"
#include "state/setting_words.h"

namespace {

constexpr int StartFailed = 1;
constexpr int UsageError = 2;

void play_mode_thread(const char*, int32_t ticket) { scenario::play_mode_thread(ticket); }

}  // namespace

int main(int argc, char** argv) {
    platform::close_on_signals();  // before any thread starts, so that every thread inherits the mask
    app::Options options;
    const int parsed = app::parse_command_line(argc, argv, options);
    if (parsed >= 0) return parsed;
    if (options.demo) {
        std::string tried;
        options.file = app::demo_show_path(tried);
        if (options.file.empty()) {
            std::fprintf(stderr, "pelora: the demo show is not there (looked for %s)\n", tried.c_str());
            return StartFailed;
        }
    }
    platform::set_store_path(options.store.c_str());
    platform::set_verbose(options.verbose);
    // The interface's language, before any thread starts; without a catalogue it shows the system's texts.
    const std::string catalogues = app::locale_folder();
    platform::start_ui_language(catalogues.c_str());
    if (options.verbose) {
        std::fprintf(stderr, "pelora: the interface's catalogues are in %s\n",
                     catalogues.empty() ? "the system's locale folder" : catalogues.c_str());
    }

    state::set_word(state::ClickKind, state::NoClick);
    sound::CdDevice.store(0, std::memory_order_relaxed);
    state::set_word(state::PlaySeconds, 0);
    app::load_settings();
    // Our own values beside the settings: the volume, the fast-forward speed and the additions' keys.
    app::load_volume_settings();
    app::load_fast_forward();
    app::load_key_map();
    app::load_drive_map();
    app::apply_overrides(options);
    if (!options.disc.empty()) {
        // A folder, an image or a drive: a broken one is reported before the window opens.
        if (const formats::Result<> used = app::use_disc(options.disc.c_str()); !used) {
            std::fprintf(stderr, "pelora: %s\n", used.reason());
            return UsageError;
        }
    } else {
        app::map_lone_game_drive();
    }
    scenario::DiscMissing = app::on_disc_missing;

    app::PlayModeBody = play_mode_thread;
    platform::set_cd_notice_handler(sound::cd_notice);
    platform::set_message_handler(app::on_message);
    platform::set_event_handler(app::dispatch);
    platform::open_audio();
    if (!platform::open_window(state::setting(state::Large), options.fullscreen)) return StartFailed;
    app::set_main_menu();
    app::apply_stored_display();
    if (app::on_create() != 0) {
        app::run_message_loop();
        platform::close_audio();
        return StartFailed;
    }
    if (!options.file.empty()) {
        app::expect_start_file(options.file.c_str());
        app::on_files_dropped(options.file.c_str());
    }
    if (options.play) app::on_command(app::PlayCommand);
    app::run_message_loop();
    platform::close_audio();
    // The window's quit code (1) stays inside the window: a normal close is a success to the caller, the
    // file of the command line refused is not.
    return app::exit_status();
}
