// pelora-tool's commands over directive programs: disasm and asm.
#pragma once

#include <string>

namespace tools {

// Loads PATH and puts the program of every scene (or of position `scene` only, when not -1) as assembler
// text into TEXT. Returns the exit status.
int disasm_command(const std::string& path, int scene, int remix, std::string& text);

// Assembles SOURCE and writes the bytes raw to OUT (whole or not at all). Returns the exit status.
int asm_command(const std::string& source, const std::string& out, bool quiet);

}  // namespace tools
