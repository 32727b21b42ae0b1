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
};

// Parses argv. Returns -1 to go on, or the exit status to end with at once: 0 after --help or
// --version, 2 after a usage error (the message on stderr).
int parse_command_line(int argc, char** argv, Options& options);

// Sets the settings that --scale, --remix and --loop override for this run (not in the store).
void apply_overrides(const Options& options);

}  // namespace app
