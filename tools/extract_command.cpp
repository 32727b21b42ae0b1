// pelora-tool extract: a game disc written out as a folder.
#include <filesystem>
#include <iostream>

#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/extract.h"
#include "tools/tool_io.h"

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
    add_output_options(command, options.output, "Folder to write into (created when missing; refused when not empty, without --force); required. --force also writes files that add up to more than twice the data track (directory records sharing their bytes)");
}

int run() {
    require_output(options.output);
    if (const formats::Result<> allowed = check_output_folder(options.output.out, {options.disc}, options.output.force); !allowed) {
        refuse(allowed.reason());
        return Refused;
    }
    // A folder copied into itself would copy its copy again.
    std::error_code error;
    if (std::filesystem::is_directory(options.disc, error) && lies_within(options.output.out, options.disc)) {
        refuse("the output folder " + options.output.out + " lies inside the disc folder " + options.disc +
               ": give a folder apart from it");
        return Refused;
    }
    // --force also writes files whose directory records share their bytes past the bound of the disc.
    return extract_disc(options.disc, options.output.out, options.verbose, std::cout, std::cerr,
                        progress_style(options.output.quiet), options.output.force);
}

}  // namespace

const Command ExtractCommand{"extract",
                             "Write a game disc out as a folder: every file of its data track, and each audio track "
                             "as the WAVE file the track lookup finds (track02.wav, ...; a compressed track file as "
                             "it is), with progress; prints every file written",
                             add_options, run};

}  // namespace tools
