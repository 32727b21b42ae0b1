// disasm and asm: directive programs as text and back, through the engine's directive table.
#include "tools/program_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

int disasm_command(const std::string& path, const std::string& name, int scene, int remix, std::string& text) {
    if (!load_explained(path, name)) return Refused;
    const scene::LoadState& load = scene::Load;
    if (scene >= 0 && !holds_scene(scene)) {
        refuse("position " + std::to_string(scene) + " of " + name + " holds no scene (positions 0 to " +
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

formats::Result<AssembledSource> assemble_source(const std::string& path, const std::string& name, int scene) {
    formats::Result<std::string> read = read_limited(path, SourceLimit);
    if (!read) {
        const std::string error = read.reason();
        return formats::refuse_with(error + (error.find("larger") != std::string::npos ? ": no directive program's text is that long" : ""));
    }
    std::string text = std::move(read).value();
    // Editors on some systems put a byte-order mark first.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    AssembledSource source;
    // The parts of the scenes: lines of another scene than the one asked for become empty, so that the
    // assembler's line numbers stay those of the file.
    std::string kept;
    int current = -1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 6, ".scene") == 0) {
            current = std::atoi(line.c_str() + first + 6);
            source.scenes.push_back(current);
        }
        kept += (scene < 0 || current < 0 || current == scene) ? line + "\n" : "\n";
    }
    if (scene >= 0 && std::find(source.scenes.begin(), source.scenes.end(), scene) == source.scenes.end()) {
        std::string held;
        for (const int s : source.scenes) held += (held.empty() ? "" : ", ") + std::to_string(s);
        return formats::refuse_with(name + " has no \".scene " + std::to_string(scene) + "\" line" +
                                    (held.empty() ? std::string(": it is the program of one scene, without --scene")
                                                  : " (it holds the scenes " + held + ")"));
    }
    try {
        source.bytes = authoring::assemble(kept);
    } catch (const std::invalid_argument& e) {
        return formats::refuse_with(name + ": " + e.what());
    }
    if (source.bytes.size() > scene::DirectiveBufferSize) {
        return formats::refuse_with(name + ": the program takes " + std::to_string(source.bytes.size()) +
                                    " bytes, more than the " + std::to_string(scene::DirectiveBufferSize) +
                                    " bytes of the player's directive store");
    }
    return source;
}

}  // namespace tools
