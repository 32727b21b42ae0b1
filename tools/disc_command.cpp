// pelora-tool disc: a game disc checked as play mode reads it, with the walk of its script.
#include <iostream>

#include "tools/command.h"
#include "tools/disc_check.h"

namespace tools {

namespace {

struct {
    std::string folder;
    bool remix = false;
} options;

void add_options(CLI::App& command) {
    command.add_option("DISC", options.folder,
                       "The game disc: its folder, a disc image (a CUE sheet with its track files, or an ISO with "
                       "track files beside it) or a CD drive's device (such as /dev/cdrom)")
        ->required();
    command.add_flag("--remix", options.remix, "Check it as the later edition's disc");
}

int run() { return disc_command(options.folder, options.remix, std::cout); }

}  // namespace

const Command DiscCommand{"disc",
                          "Check a game disc (a folder, a CUE sheet or ISO image, or a CD drive) as play mode reads "
                          "it and print the walk of its script: the menu files, every scene file named and whether "
                          "it loads, every label and jump and whether its target exists, the choices' target words, "
                          "and the CD tracks found (status 1 when anything is missing)",
                          add_options, run};

}  // namespace tools
