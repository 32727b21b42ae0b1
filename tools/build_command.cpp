// pelora-tool build: a scene file authored from a manifest (authoring/manifest.h describes its form) with
// the tool's picture reader, written only when the whole manifest built, so that a refused manifest never
// leaves half a scene file behind; or the menu files of a disc from their picture.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "authoring/manifest.h"
#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/editor_picture.h"
#include "tools/menu_files.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr size_t MostManifestBytes = size_t{16} << 20;  // far more than any manifest's text

struct {
    std::string manifest;
    std::string folder;
    std::string menu;
    int edition = -1;
    OutputOptions output;
} options;

void add_options(CLI::App& command) {
    command.add_option("MANIFEST", options.manifest,
                       "The manifest (paths in it are relative to its folder); - reads it from standard input, its "
                       "paths relative to --folder; not with --menu");
    command.add_option("--folder", options.folder,
                       "With MANIFEST -: the folder its paths are relative to (the current folder when not given)");
    command.add_option("--menu", options.menu,
                       "Instead of MANIFEST: write the menu files of the edition (MSTART.BIN and SSTART.BIN, or "
                       "KOTANIME.BIN) into the -o folder from a picture laid out as export --menu writes it (- reads "
                       "it from standard input); files already there keep every other byte");
    command.add_option("--edition", options.edition, "Data edition instead of the manifest's: 0 earlier, 1 later")
        ->check(whole(0, 1));
    add_output_options(command, options.output, "Scene file to write (- for standard output); with --menu the folder; required",
                       "Replace a scene file that exists; with --menu write into a folder that is not empty");
}

// Whether BYTES are UTF-8 text without a zero byte.
bool text_like(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (c == 0 || length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The manifest's text, or what to give instead of what was given.
formats::Result<std::string> manifest_text(const InputFile& input) {
    std::error_code error;
    if (!input.standard() && std::filesystem::is_directory(input.path(), error)) {
        const std::filesystem::path inside = std::filesystem::path(input.path()) / "manifest.toml";
        if (std::filesystem::exists(inside, error)) {
            return formats::refuse_with(input.name() + " is a folder: give its manifest, " + inside.string());
        }
        return formats::refuse_with(input.name() + " is a folder: give the manifest (a .toml file) that describes "
                                    "the scene file");
    }
    formats::Result<std::string> read = read_limited(input.path(), MostManifestBytes);
    if (!read) return formats::refuse_with(read.reason());
    const std::string& text = read.value();
    // A scene file's block table begins "ABLK"; one of a single block is binary under a scene file's name.
    std::string extension = std::filesystem::path(input.path()).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool sceneName = extension == ".dat" || extension == ".cut";
    if (text.rfind("ABLK", 0) == 0 || (!text_like(text) && (input.standard() || sceneName))) {
        return formats::refuse_with(input.name() + " is a scene file, not a manifest: pelora-tool export " +
                                    (input.standard() ? std::string("FILE") : input.name()) +
                                    " -o DIR writes the manifest and pictures that build it back");
    }
    if (!text_like(text)) {
        return formats::refuse_with(input.name() + " is not a manifest: a manifest is TOML text in UTF-8 (pelora-tool "
                                    "export writes one of a scene file)");
    }
    return read;
}

int build_scene_file() {
    const OutputOptions& output = options.output;
    if (const formats::Result<> allowed = check_output_file(output.out, {options.manifest}, output.force); !allowed) {
        refuse(allowed.reason());
        return Refused;
    }
    InputFile input;
    if (const formats::Result<> opened = input.open(options.manifest, "stdin.toml"); !opened) {
        refuse(opened.reason());
        return Refused;
    }
    const formats::Result<std::string> text = manifest_text(input);
    if (!text) {
        refuse(text.reason());
        return Refused;
    }
    const std::string folder = input.standard() ? (options.folder.empty() ? "." : options.folder)
                                                : std::filesystem::path(input.path()).parent_path().string();
    const std::optional<int> edition = options.edition < 0 ? std::nullopt : std::optional<int>(options.edition);
    const formats::Result<authoring::BuiltFile> built =
        authoring::build_from_text(text.value(), input.standard() ? "-" : input.path(), folder, read_picture, edition);
    if (!built) {
        refuse(built.reason());
        return Refused;
    }
    // Every file the manifest named is an input too.
    std::vector<std::string> inputs = built.value().inputs;
    inputs.push_back(options.manifest);
    if (const formats::Result<> allowed = check_output_file(output.out, inputs, true); !allowed) {
        refuse(allowed.reason());
        return Refused;
    }
    const std::vector<uint8_t>& file = built.value().bytes;
    if (const formats::Result<> written = write_file(output.out, file.data(), file.size()); !written) {
        refuse(written.reason());
        return Refused;
    }
    if (!output.quiet && !is_standard(output.out)) {
        std::fprintf(stdout, "pelora-tool: wrote %s (%zu bytes)\n", output.out.c_str(), file.size());
    }
    return 0;
}

int build_menu_files() {
    const OutputOptions& output = options.output;
    std::error_code error;
    if (!output.force && std::filesystem::is_directory(output.out, error) && !std::filesystem::is_empty(output.out, error)) {
        refuse(output.out + " is not empty: give --force to write the menu files into it (every byte of the files "
                            "there but the menu's is kept)");
        return Refused;
    }
    // The picture may lie among the disc's files, as long as it is none of the menu files written.
    for (const char* name : {"MSTART.BIN", "SSTART.BIN", "KOTANIME.BIN"}) {
        const std::string target = (std::filesystem::path(output.out) / name).string();
        if (same_file(target, options.menu)) {
            refuse("the output " + target + " is the input " + options.menu + ": nothing written, so the input stays as it is");
            return Refused;
        }
    }
    if (const formats::Result<> allowed = check_output_folder(output.out, {}, true); !allowed) {
        refuse(allowed.reason());
        return Refused;
    }
    InputFile picture;
    if (const formats::Result<> opened = picture.open(options.menu, "stdin.png"); !opened) {
        refuse(opened.reason());
        return Refused;
    }
    if (const formats::Result<> built = build_menu(picture.path(), options.edition == 1 ? 1 : 0, output.out, std::cout);
        !built) {
        refuse(built.reason());
        return Refused;
    }
    return 0;
}

int run() {
    if (options.manifest.empty() == options.menu.empty()) {
        throw CLI::ValidationError("build", "needs MANIFEST or --menu, not both");
    }
    if (!options.folder.empty() && !is_standard(options.manifest)) {
        throw CLI::ValidationError("--folder", "goes with MANIFEST - (a manifest's own folder is where it lies)");
    }
    require_output(options.output);
    return options.menu.empty() ? build_scene_file() : build_menu_files();
}

}  // namespace

const Command BuildCommand{"build",
                           "Author a scene file from a TOML manifest: its blocks in order; per scene the 64 colours, "
                           "frame maps from 640 x 512 PNG images, sprites from PNG regions and the program as asm "
                           "text; voices from WAVE files; inert entries. A picture may be saved by any editor "
                           "(indexed, greyscale, RGB or RGBA) as long as its colours are those of its palette line. "
                           "A refusal names the manifest's line",
                           add_options, run};

}  // namespace tools
