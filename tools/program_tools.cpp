// disasm and asm: directive programs as text and back, through the engine's directive table.
#include "tools/program_tools.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "authoring/directive_text.h"
#include "scene/scene.h"

namespace tools {

namespace {

constexpr int Refused = 1;

// The text without its first line (the edition line, printed once for the whole file).
std::string body(const std::string& text) {
    const size_t newline = text.find('\n');
    return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

}  // namespace

int disasm_command(const std::string& path, int scene, int remix) {
    if (scene::loadfile(path.c_str()) != 0) return Refused;
    const scene::LoadState& load = scene::Load;
    if (scene >= 0 && (scene > load.LastPosition || scene >= scene::MaxPositions ||
                       load.EntryKind[scene] != scene::SceneEntry)) {
        std::cerr << "pelora-tool: position " << scene << " of " << path << " holds no scene\n";
        return Refused;
    }
    std::cout << (remix == 1 ? ".edition 1\n" : ".edition 0\n");
    for (int p = 0; p <= load.LastPosition && p < scene::MaxPositions; ++p) {
        if (load.EntryKind[p] != scene::SceneEntry || (scene >= 0 && p != scene)) continue;
        const uint16_t length = load.scenes[p].programLength;
        std::cout << ".scene " << p << " ; " << length << " bytes\n";
        std::cout << body(authoring::disassemble(scene::program_start(p), length, remix));
    }
    return 0;
}

int asm_command(const std::string& source, const std::string& out) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << "pelora-tool: cannot read " << source << '\n';
        return Refused;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    try {
        bytes = authoring::assemble(text.str());
    } catch (const std::invalid_argument& e) {
        std::cerr << "pelora-tool: " << source << ": " << e.what() << '\n';
        return Refused;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::cerr << "pelora-tool: cannot write " << out << '\n';
        return Refused;
    }
    return 0;
}

}  // namespace tools
