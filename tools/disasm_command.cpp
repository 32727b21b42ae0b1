// pelora-tool disasm: the directive programs of a scene file as assembler text.
#include "scene/scene.h"
#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/tool_io.h"
#include "tools/program_tools.h"

namespace tools {

namespace {

struct {
    std::string file;
    int scene = -1;
    bool remix = false;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("FILE", options.file, "Scene file (any name); - reads it from standard input")->required();
    command.add_option("--scene", options.scene, "Only the scene at this block position (0 to 49)")
        ->check(whole(0, scene::MaxPositions - 1));
    command.add_flag("--remix", options.remix, "Lay the extended directive out as the later edition does");
    add_output_options(command, options.output, "Write the text to this file instead of standard output (- for standard output)");
}

int run() {
    InputFile input;
    if (!open_or_refuse(input, options.file)) return Refused;
    std::string text;
    const int status = disasm_command(input.path(), input.name(), options.scene, options.remix ? 1 : 0, text);
    if (status != 0) return status;
    return emit(text, options.output, {options.file}) ? 0 : Refused;
}

}  // namespace

const Command DisasmCommand{"disasm",
                            "Show the directive programs of FILE as assembler text that asm reads back to the same "
                            "bytes: per directive its position, name and operands, the bytes the scanner passes "
                            "over as 'bytes'",
                            add_options, run};

}  // namespace tools
