// pelora-tool voicekey: the later edition's voice scramble constants estimated from a file's voices.
#include "tools/command.h"
#include "tools/export.h"

namespace tools {

namespace {

struct {
    std::string file;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("FILE", options.file, "Scene file of the later edition, with voice blocks")->required();
    add_output_options(command, options.output, "Write the constants to this file instead of stdout");
}

int run() { return voicekey_command(options.file, options.output.out, options.output.quiet); }

}  // namespace

const Command VoicekeyCommand{"voicekey",
                              "Estimate the later edition's voice scramble constants from the voice blocks of "
                              "FILE, printed as 'start 0xHHHH step 0xHHHH'",
                              add_options, run};

}  // namespace tools
