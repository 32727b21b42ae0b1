// pelora-tool build: the manifest builder with the tool's PNG reader, writing the file only when the whole
// manifest built, so a refused manifest never leaves half a scene file behind; and the command's row.
#include "tools/build_command.h"

#include <cstdio>
#include <iostream>

#include "authoring/manifest.h"
#include "tools/command.h"
#include "tools/menu_files.h"
#include "tools/editor_picture.h"
#include "tools/tool_io.h"

namespace tools {

int build_command(const std::string& manifest, const std::string& out, std::optional<int> edition, bool quiet) {
    if (overwrites_input(out, manifest)) return 1;
    formats::Result<std::vector<uint8_t>> built = authoring::build_from_manifest(manifest, read_picture, edition);
    if (!built) {
        refuse(built.reason());
        return 1;
    }
    const std::vector<uint8_t>& file = built.value();
    if (const formats::Result<> written = write_file(out, file.data(), file.size()); !written) {
        refuse(written.reason());
        return 1;
    }
    if (!quiet) std::fprintf(stdout, "pelora-tool: wrote %s (%zu bytes)\n", out.c_str(), file.size());
    return 0;
}

namespace {

struct {
    std::string manifest;
    std::string menu;
    int edition = -1;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("MANIFEST", options.manifest,
                       "The manifest (paths in it are relative to its folder); not with --menu");
    command.add_option("--menu", options.menu,
                       "Instead of MANIFEST: write the menu files of the edition (MSTART.BIN and SSTART.BIN, or "
                       "KOTANIME.BIN) into the -o folder from a picture laid out as export --menu writes it; files "
                       "already there keep every other byte");
    command.add_option("--edition", options.edition, "Data edition instead of the manifest's: 0 earlier, 1 later")
        ->check(whole(0, 1));
    add_output_options(command, options.output, "Scene file to write; required");
}

int run() {
    if (options.manifest.empty() == options.menu.empty()) {
        throw CLI::ValidationError("build", "needs MANIFEST or --menu, not both");
    }
    require_output(options.output);
    if (options.menu.empty()) {
        const std::optional<int> edition = options.edition < 0 ? std::nullopt : std::optional<int>(options.edition);
        return build_command(options.manifest, options.output.out, edition, options.output.quiet);
    }
    if (const formats::Result<> built = build_menu(options.menu, options.edition == 1 ? 1 : 0, options.output.out, std::cout);
        !built) {
        refuse(built.reason());
        return Refused;
    }
    return 0;
}

}  // namespace

const Command BuildCommand{"build",
                           "Author a scene file from a TOML manifest: its blocks in order; per scene the 64 colours, "
                           "frame maps from 640 x 512 indexed PNG images, sprites from PNG regions and the program "
                           "as asm text; voices from WAVE files; inert entries. A refusal names the manifest's line",
                           add_options, run};

}  // namespace tools
