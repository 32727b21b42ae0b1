// pelora-tool extract: a game disc written out as a folder.
#include <iostream>

#include "tools/command.h"
#include "tools/extract.h"

namespace tools {

namespace {

struct {
    std::string disc;
    bool verbose = false;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("DISC", options.disc, "A disc folder, a CUE sheet, an ISO image or a CD device")->required();
    command.add_flag("--verbose", options.verbose, "Name the line of a broken CUE sheet");
    add_output_options(command, options.output, "Folder to write into (created when missing); required");
}

int run() {
    require_output(options.output);
    return extract_disc(options.disc, options.output.out, options.verbose, std::cout, std::cerr);
}

}  // namespace

const Command ExtractCommand{"extract",
                             "Write a game disc out as a folder: every file of its data track, and each audio track "
                             "as the WAVE file the track lookup finds (track02.wav, ...; a compressed track file as "
                             "it is), with progress; prints every file written",
                             add_options, run};

}  // namespace tools
