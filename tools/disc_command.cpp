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
    command.add_option("DIR", options.folder, "The game disc's folder")->required();
    command.add_flag("--remix", options.remix, "Check it as the later edition's disc");
}

int run() { return disc_command(options.folder, options.remix, std::cout); }

}  // namespace

const Command DiscCommand{"disc",
                          "Check a game disc folder as play mode reads it and print the walk of its script: the "
                          "menu files, every scene file named and whether it loads, every label and jump and "
                          "whether its target exists, the choices' target words, and the CD tracks found (status 1 "
                          "when anything is missing)",
                          add_options, run};

}  // namespace tools
