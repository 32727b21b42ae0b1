// The menu files of a game disc as one picture, and back: pelora-tool export --menu writes the menu's
// 64 cell patterns with its two palettes as menu-patterns.png, and build --menu writes the menu files of
// either edition from such a picture, so that the menu's cursor can be redrawn.
//
// menu-patterns.png is 128 x 64, indexed: the top half holds patterns 0 to 63, 16 to a row, each pixel
// its nibble (entries 0 to 15: palette 0); the bottom half the same patterns with entries 16 to 31
// (palette 1). Colours are the menu palettes' 3-bit levels, each as level x 255 / 7.
#pragma once

#include <ostream>
#include <string>

#include "formats/result.h"

namespace tools {

// Reads the menu files of the disc in `disc` as play mode does for `remix` and writes
// outDir/menu-patterns.png.
formats::Result<> export_menu(const std::string& disc, int remix, const std::string& outDir, std::ostream& log);

// Writes the menu files of `edition` into outDir from `picture` (MSTART.BIN and SSTART.BIN, or
// KOTANIME.BIN); a file already there keeps every byte but the menu's.
formats::Result<> build_menu(const std::string& picture, int edition, const std::string& outDir, std::ostream& log);

}  // namespace tools
