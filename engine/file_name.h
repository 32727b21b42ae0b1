// The parts of a scene file's path, and LoadedFileBase: the base name of the file most recently given to
// the loader, which the choice menu compares with the names of particular scenes.
#pragma once

#include <string_view>

namespace engine {

// A path split as the system's path splitter does: an optional drive ("X:"), the folder up to and with
// its last separator ('/' or '\'), the base name, and the extension from the last dot of the name on
// (with its dot; empty when the name has none). The views point into the path.
struct PathParts {
    std::string_view drive;
    std::string_view folder;
    std::string_view base;
    std::string_view extension;
};
PathParts split_path(std::string_view path);
// Whether the loader takes a file of this extension (as split_path gives it): .dat or .cut, all in one case.
bool is_scene_extension(std::string_view extension);

constexpr int LoadedFileBaseSize = 16;  // at most 15 bytes and the terminator
inline char LoadedFileBase[LoadedFileBaseSize] = {};

// Stores base in LoadedFileBase, zero-terminated. A longer name keeps its first 15 bytes, shortened further
// to end on a whole UTF-8 character, so the stored name is never cut inside a character.
void set_loaded_file_base(std::string_view base);

}  // namespace engine
