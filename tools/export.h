// pelora-tool export and voicekey: a loaded scene file as pictures, programs, sounds and a manifest that
// builds it back; and the later edition's scramble constants estimated from its voices.
#pragma once

#include <ostream>
#include <string>

#include "formats/result.h"

namespace tools {

// For every scene of the loaded file: its cell patterns as one sheet, each frame map as the 640 x 512
// picture in the palette line the player draws it with (map 0 plane B's line 2, the others line 0), each
// sprite, all with the scene's 64 colours as palette. Prints every path written to `log`.
// A scene of `shown` (when given) whose block's colours are all black gets the colours it is first shown in.
struct ShownColours;
formats::Result<> export_scene_pictures(const std::string& outDir, std::ostream& log, const ShownColours* shown = nullptr);

// export FILE -o DIR: the pictures, each scene's program as scene-PP.asm, every voice, and manifest.toml,
// which build turns back into FILE; warns when it would not give the same bytes. The caller has checked
// the folder against the overwrite rule. Returns the exit status.
int export_command(const std::string& file, const std::string& outDir, int remix, bool quiet);

// voicekey FILE: the constants as "start 0xHHHH step 0xHHHH" into TEXT, of the file at PATH (called NAME in
// messages); refuses a file without later-edition voices. Returns the exit status.
int voicekey_command(const std::string& path, const std::string& name, std::string& text);

}  // namespace tools
