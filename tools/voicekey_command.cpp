// pelora-tool voicekey: the later edition's voice scramble constants estimated from a file's voices.
#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/export.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

struct {
    std::string file;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("FILE", options.file, "Scene file of the later edition, with voice blocks; - reads it from standard input")->required();
    add_output_options(command, options.output, "Write the constants to this file instead of standard output (- for standard output)");
}

int run() {
    InputFile input;
    if (!open_or_refuse(input, options.file)) return Refused;
    std::string text;
    if (const int status = voicekey_command(input.path(), input.name(), text); status != 0) return status;
    return emit(text, options.output, {options.file}) ? 0 : Refused;
}

}  // namespace

const Command VoicekeyCommand{"voicekey",
                              "Estimate the later edition's voice scramble constants from the voice blocks of "
                              "FILE, printed as 'start 0xHHHH step 0xHHHH'",
                              add_options, run};

}  // namespace tools
