// pelora-tool info: a scene file's block table, as a table or one JSON object.
#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/scene_report.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

struct {
    std::string file;
    bool json = false;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("FILE", options.file, "Scene file (any name); - reads it from standard input")->required();
    command.add_flag("--json", options.json, "Print one JSON object instead of a table");
    add_output_options(command, options.output, "Write the report to this file instead of standard output (- for standard output)");
}

int run() {
    InputFile input;
    if (!open_or_refuse(input, options.file)) return Refused;
    if (!load_explained(input.path(), input.name())) return Refused;
    const std::string text = options.json ? scene_info_json(input.path(), options.file).dump(2) + "\n"
                                          : scene_info_text(input.path(), options.file);
    return emit(text, options.output, {options.file}) ? 0 : Refused;
}

}  // namespace

const Command InfoCommand{"info",
                          "Show a scene file's block table: position, kind, offset, length; per scene its frame "
                          "maps, sprites, pattern code and size and program size; per voice its length and "
                          "allowance words",
                          add_options, run};

}  // namespace tools
