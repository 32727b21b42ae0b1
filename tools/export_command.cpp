// pelora-tool export: a scene file (or the menu files of a disc) as pictures, sounds and a manifest.
#include <iostream>

#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/export.h"
#include "tools/menu_files.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

struct {
    std::string file;
    std::string menu;
    bool remix = false;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("FILE", options.file, "Scene file (any name); - reads it from standard input; not with --menu");
    command.add_option("--menu", options.menu,
                       "Instead of FILE: the menu files of the game disc in this folder (MSTART.BIN and SSTART.BIN, "
                       "or KOTANIME.BIN with --remix) as menu-patterns.png: 128 x 64, the 64 patterns 16 to a row "
                       "with palette 0 (entries 0 to 15) above and palette 1 (16 to 31) below");
    command.add_flag("--remix", options.remix,
                     "The later edition's data: voices of 16-bit samples, the extended directive's later layout");
    add_output_options(command, options.output, "Folder to write into (created when missing; refused when not empty, without --force); required");
}

int run() {
    if (options.file.empty() == options.menu.empty()) throw CLI::ValidationError("export", "needs FILE or --menu, not both");
    require_output(options.output);
    const OutputOptions& output = options.output;
    if (const formats::Result<> allowed = check_output_folder(output.out, {options.file, options.menu}, output.force); !allowed) {
        refuse(allowed.reason());
        return Refused;
    }
    const int remix = options.remix ? 1 : 0;
    if (options.menu.empty()) {
        InputFile input;
        if (!open_or_refuse(input, options.file)) return Refused;
        return export_command(input.path(), output.out, remix, output.quiet);
    }
    if (const formats::Result<> exported = export_menu(options.menu, remix, output.out, std::cout); !exported) {
        refuse(exported.reason());
        return Refused;
    }
    return 0;
}

}  // namespace

const Command ExportCommand{
    "export",
    "Write FILE as pictures, sounds and a manifest that build turns back into the same file: per scene a sheet of "
    "its cell patterns (scene-PP-patterns.png), each frame map in the palette line the player draws it with "
    "(scene-PP-map-FF.png, 640 x 512) and each sprite (scene-PP-sprite-SS.png), its program (scene-PP.asm); every "
    "voice as voice-POS.wav; and manifest.toml. Prints every file written",
    add_options, run};

}  // namespace tools
