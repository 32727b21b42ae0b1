// pelora-tool asm: a directive program assembled from its text.
#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/program_tools.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

struct {
    std::string source;
    int scene = -1;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("SOURCE", options.source,
                       "Assembler text (UTF-8; a byte-order mark is skipped); - reads it from standard input")
        ->required();
    command.add_option("--scene", options.scene,
                       "Of a text that disasm wrote of several scenes: only the program of the scene at this "
                       "position (without it, the programs of all are joined into one)")
        ->check(whole(0, 49));
    add_output_options(command, options.output, "File to write the program's bytes to (- for standard output); required");
}

int run() {
    require_output(options.output);
    const OutputOptions& output = options.output;
    if (const formats::Result<> allowed = check_output_file(output.out, {options.source}, output.force); !allowed) {
        refuse(allowed.reason());
        return Refused;
    }
    InputFile input;
    if (const formats::Result<> opened = input.open(options.source, "stdin.asm"); !opened) {
        refuse(opened.reason());
        return Refused;
    }
    const formats::Result<AssembledSource> assembled = assemble_source(input.path(), input.name(), options.scene);
    if (!assembled) {
        refuse(assembled.reason());
        return Refused;
    }
    const AssembledSource& source = assembled.value();
    if (options.scene < 0 && source.scenes.size() > 1) {
        std::string held;
        for (const int s : source.scenes) held += (held.empty() ? "" : ", ") + std::to_string(s);
        warn(input.name() + " holds the programs of " + std::to_string(source.scenes.size()) + " scenes (" + held +
             "), which are joined into one program: give --scene N for the program of one scene");
    }
    if (const formats::Result<> written = write_file(output.out, source.bytes.data(), source.bytes.size()); !written) {
        refuse(written.reason());
        return Refused;
    }
    if (!output.quiet && !is_standard(output.out)) {
        std::fprintf(stdout, "pelora-tool: wrote %s (%zu bytes of program)\n", output.out.c_str(), source.bytes.size());
    }
    return 0;
}

}  // namespace

const Command AsmCommand{"asm",
                         "Assemble a directive program written as disasm writes it; the bytes are written raw to OUT",
                         add_options, run};

}  // namespace tools
