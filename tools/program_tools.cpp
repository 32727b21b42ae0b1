// disasm and asm: directive programs as text and back, through the engine's directive table.
#include "tools/program_tools.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "authoring/directive_text.h"
#include "scene/scene.h"
#include "tools/scene_walk.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr int Refused = 1;
// Far more text than any program of the directive store takes, even with a comment on every line.
constexpr size_t SourceLimit = 64 * scene::DirectiveBufferSize;

// The text without its first line (the edition line, printed once for the whole file).
std::string body(const std::string& text) {
    const size_t newline = text.find('\n');
    return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

}  // namespace

int disasm_command(const std::string& path, int scene, int remix, std::string& text) {
    if (!load_explained(path)) return Refused;
    const scene::LoadState& load = scene::Load;
    if (scene >= 0 && !holds_scene(scene)) {
        refuse("position " + std::to_string(scene) + " of " + path + " holds no scene (positions 0 to " +
               std::to_string(load.LastPosition) + "; pelora-tool info lists them)");
        return Refused;
    }
    text = remix == 1 ? ".edition 1\n" : ".edition 0\n";
    for_each_scene([&](int p, const scene::Scene& s) {
        if (scene >= 0 && p != scene) return;
        const uint16_t length = s.programLength;
        text += ".scene " + std::to_string(p) + " ; " + std::to_string(length) + " bytes\n";
        text += body(authoring::disassemble(scene::program_start(p), length, remix));
    });
    return 0;
}

int asm_command(const std::string& source, const std::string& out, bool quiet) {
    if (overwrites_input(out, source)) return Refused;
    formats::Result<std::string> read = read_limited(source, SourceLimit);
    if (!read) {
        const std::string error = read.reason();
        refuse(error + (error.find("larger") != std::string::npos ? ": no directive program's text is that long" : ""));
        return Refused;
    }
    std::string text = std::move(read).value();
    // Editors on some systems put a byte-order mark first.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<uint8_t> bytes;
    try {
        bytes = authoring::assemble(text);
    } catch (const std::invalid_argument& e) {
        refuse(source + ": " + e.what());
        return Refused;
    }
    if (bytes.size() > scene::DirectiveBufferSize) {
        refuse(source + ": the program takes " + std::to_string(bytes.size()) + " bytes, more than the " +
               std::to_string(scene::DirectiveBufferSize) + " bytes of the player's directive store");
        return Refused;
    }
    if (const formats::Result<> written = write_file(out, bytes.data(), bytes.size()); !written) {
        refuse(written.reason());
        return Refused;
    }
    if (!quiet) std::fprintf(stdout, "pelora-tool: wrote %s (%zu bytes of program)\n", out.c_str(), bytes.size());
    return 0;
}

}  // namespace tools
