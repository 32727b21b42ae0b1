// pelora-tool asm: a directive program assembled from its text.
#include "tools/command.h"
#include "tools/program_tools.h"

namespace tools {

namespace {

struct {
    std::string source;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("SOURCE", options.source, "Assembler text (UTF-8; a byte-order mark is skipped)")->required();
    add_output_options(command, options.output, "File to write the program's bytes to; required");
}

int run() {
    require_output(options.output);
    return asm_command(options.source, options.output.out, options.output.quiet);
}

}  // namespace

const Command AsmCommand{"asm",
                         "Assemble a directive program written as disasm writes it; the bytes are written raw to OUT",
                         add_options, run};

}  // namespace tools
