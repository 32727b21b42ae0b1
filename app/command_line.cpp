// parse_command_line with CLI11.
#include "app/command_line.h"

#include <strings.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <cstdlib>

#include "platform/registry.h"
#include "state/setting_words.h"

namespace app {

int parse_command_line(int argc, char** argv, Options& options) {
    CLI::App cli{"pelora: plays the scene data of the game in a window.\n"
                 "Drop a scene file (.DAT, .CUT) on the window to play it, or choose File > Play for the game "
                 "on the game disc."};
    CLI::Option* file = cli.add_option("FILE", options.file, "Scene file to play in file mode, as if dropped on the window; a CUE sheet or ISO image "
                                       "is played as the game disc (--disc FILE --play)");
    cli.add_flag("--play", options.play, "Start play mode (the game on the game disc) as File > Play does");
    cli.add_option("--disc", options.disc,
                   "The game disc: a folder of its files, a CUE sheet or ISO image, or a CD device such as "
                   "/dev/cdrom (remembered in the store for the drive of the settings)");
    cli.add_option("--store", options.store, "The store of settings and saved games (default: see below)");
    cli.add_option("--scale", options.scale, "Display scale for this run: 1 (320 x 224) or 2 (640 x 448)")
        ->check(CLI::IsMember({1, 2}));
    cli.add_flag("--remix", options.remix, "Read the later edition's data for this run");
    cli.add_flag("--loop", options.loop, "Repeat a file in file mode for this run");
    cli.add_flag("--fullscreen", options.fullscreen,
                 "Fill the screen: the picture scaled by the largest whole number that fits (Alt+Enter "
                 "toggles)");
    cli.add_flag("--verbose", options.verbose, "Name on stderr every file opened and every track path tried");
    cli.add_flag("--demo", options.demo, "Play the demo show that comes with the program, in file mode")->excludes(file);
    // The version alone on the first line, for scripts; the licence after it.
    cli.set_version_flag("--version", "pelora " PELORA_VERSION "\n"
                                      "Licence: GPL-3.0-or-later (GNU GPL version 3 or later, "
                                      "https://gnu.org/licenses/gpl.html).\n"
                                      "This is free software: you are free to change and redistribute it. There is "
                                      "NO WARRANTY.");
    platform::set_store_path(nullptr);
    cli.footer(std::string("The flags override the settings for this run without storing them.\n"
                           "Keys: F12 saves the picture to ~/Pictures/Pelora; Alt+Enter toggles fullscreen; "
                           "Alt+F opens the File menu.\n"
                           "Default store: ") +
               platform::store_path() +
               "\nExit status: 0 after a normal close, 1 when the window could not start, 2 on a usage error.");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return cli.exit(error) == 0 ? 0 : 2;
    }
    take_disc_image(options);
    return -1;
}

void apply_overrides(const Options& options) {
    if (options.scale != 0) state::set_setting(state::Large, static_cast<int16_t>(options.scale));
    if (options.remix) state::set_setting(state::Remix, 1);
    if (options.loop) state::set_setting(state::LoopPlay, 1);
}

void take_disc_image(Options& options) {
    if (!options.disc.empty() || options.file.size() < 4) return;
    const std::string extension = options.file.substr(options.file.size() - 4);
    if (strcasecmp(extension.c_str(), ".cue") != 0 && strcasecmp(extension.c_str(), ".iso") != 0) return;
    options.disc = options.file;
    options.file.clear();
    options.play = true;
}

// A build that configures no install layout (the fuzz build) takes the usual one: share/ beside bin/.
#ifndef PELORA_DATA_FROM_BIN
#define PELORA_DATA_FROM_BIN "../share"
#endif

namespace {

// The folder of the running program, with its trailing slash; empty when it cannot be read.
std::string program_folder() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    self[length] = '\0';
    std::string folder(self);
    folder.erase(folder.rfind('/') + 1);
    return folder;
}

}  // namespace

std::string locale_folder() {
    const std::string folder = program_folder();
    if (folder.empty()) return "";
    for (const std::string& candidate : {folder + PELORA_DATA_FROM_BIN "/locale", folder + "data/locale"}) {
        char resolved[PATH_MAX];
        if (access((candidate + "/en/LC_MESSAGES/pelora.mo").c_str(), R_OK) == 0 &&
            realpath(candidate.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return "";
}

std::string demo_show_path(std::string& tried) {
    tried.clear();
    const std::string folder = program_folder();
    if (folder.empty()) return "";
    // PELORA_DATA_FROM_BIN: the data folder seen from the installed program's folder, as installed.
    for (const std::string& candidate : {folder + PELORA_DATA_FROM_BIN "/pelora/demo/DEMO.DAT", folder + "demo/DEMO.DAT"}) {
        char resolved[PATH_MAX];
        if (access(candidate.c_str(), R_OK) == 0 && realpath(candidate.c_str(), resolved) != nullptr) return resolved;
        tried += (tried.empty() ? "" : ", ") + candidate;
    }
    return "";
}

}  // namespace app
