// pelora-tool's commands over directive programs: disasm and asm.
#pragma once

#include <string>

namespace tools {

// Prints the program of every scene of the loaded file (or of position `scene` only, when not -1) as
// assembler text. Returns the exit status.
int disasm_command(const std::string& path, int scene, int remix);

// Assembles SOURCE and writes the bytes raw to OUT. Returns the exit status.
int asm_command(const std::string& source, const std::string& out);

}  // namespace tools
