// pelora-tool export: the pictures of a loaded scene file as indexed PNG files.
#pragma once

#include <ostream>
#include <string>

namespace tools {

// For every scene of the loaded file: its cell patterns as one sheet, each frame map as the 640 x 512
// picture plane B shows, each sprite, all with the scene's 64 colours as palette. Prints every path
// written to `log`. Returns "" on success, else what went wrong.
std::string export_scene_pictures(const std::string& outDir, std::ostream& log);

}  // namespace tools
