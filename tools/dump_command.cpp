// pelora-tool dump: everything a load of a scene file decodes, as one JSON object.
#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/scene_report.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

struct {
    std::string file;
    bool json = false;
    bool remix = false;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("FILE", options.file, "Scene file (any name); - reads it from standard input")->required();
    // Never read: JSON is dump's one output, and `dump --json FILE` is the form scripts are told to write.
    command.add_flag("--json", options.json,
                     "The documented form (dump --json FILE); the output is JSON with or without it");
    command.add_flag("--remix", options.remix, "Read the voices' fields as the later edition lays them out");
    add_output_options(command, options.output, "Write the JSON to this file instead of standard output (- for standard output)");
}

int run() {
    InputFile input;
    if (!open_or_refuse(input, options.file)) return Refused;
    if (!load_explained(input.path(), input.name())) return Refused;
    const int remix = options.remix ? 1 : 0;
    warn_edition(remix);
    const std::string text = scene_dump_json(input.path(), remix).dump() + "\n";
    return emit(text, options.output, {options.file}) ? 0 : Refused;
}

}  // namespace

const Command DumpCommand{"dump",
                          "Print everything a load of FILE decodes, as one JSON object: entries, scenes (colours, "
                          "pattern code, patterns, frame maps, sprites, program) and voices (bytes, length and "
                          "allowance)",
                          add_options, run};

}  // namespace tools
