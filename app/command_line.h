// The pelora program's command line.
#pragma once

#include <string>

namespace app {

struct Options {
    std::string file;   // plays in file mode as if dropped
    bool play = false;  // starts play mode as the menu command does
    std::string disc;   // the game disc: a folder, an image or a device
    std::string store;  // the store's file instead of the default
    int scale = 0;      // 1 or 2; 0: the setting
    bool remix = false;
    bool loop = false;
    bool fullscreen = false;
    bool verbose = false;
    bool demo = false;  // plays the bundled demo show (found by demo_show_path)
};

// Parses argv. Returns -1 to go on, or the exit status to end with at once: 0 after --help or
// --version, 2 after a usage error (the message on stderr).
int parse_command_line(int argc, char** argv, Options& options);

// Sets the settings that --scale, --remix and --loop override for this run (not in the store).
void apply_overrides(const Options& options);

// A FILE that is a CUE sheet or an ISO image (by its extension, in any case), with no --disc given, is
// the game disc to play: as --disc FILE --play (what the desktop does when such a file is opened).
void take_disc_image(Options& options);

// The bundled demo show's file: beside an installed program in its data folder
// (BINDIR/../share/pelora/demo/DEMO.DAT), or in the build folder (demo/DEMO.DAT beside the program).
// Empty when neither is there; `tried` then names the places looked at.
std::string demo_show_path(std::string& tried);

}  // namespace app
