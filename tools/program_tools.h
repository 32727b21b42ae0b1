// pelora-tool's commands over directive programs: disasm and asm.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/result.h"

namespace tools {

// Loads PATH (called NAME in messages) and puts the program of every scene (or of position `scene` only,
// when not -1) as assembler text into TEXT. Returns the exit status.
int disasm_command(const std::string& path, const std::string& name, int scene, int remix, std::string& text);

// A directive program assembled, and the scenes whose ".scene" lines its text held, in order.
struct AssembledSource {
    std::vector<uint8_t> bytes;
    std::vector<int> scenes;
};

// Assembles the text at PATH (called NAME in messages) into the bytes of one directive program: all of it,
// or (SCENE not -1) only what stands before its first ".scene" line and the part of ".scene SCENE".
formats::Result<AssembledSource> assemble_source(const std::string& path, const std::string& name, int scene);

}  // namespace tools
