// split_path and set_loaded_file_base.
#include "engine/file_name.h"

#include <cstring>

namespace engine {

// Cuts a path into views by taking off the drive, then searching backwards for the last separator
// and the last dot, and keeps a bounded copy of a base name.
PathParts split_path(std::string_view path) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    const std::string_view name = path.substr(nameStart);
    // Searched in the name alone, so the dot in "a.b/c" gives no extension.
    const size_t dot = name.find_last_of('.');
    parts.base = dot == std::string_view::npos ? name : name.substr(0, dot);
    parts.extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    return parts;
}

void set_loaded_file_base(std::string_view base) {
    size_t length = base.size() < LoadedFileBaseSize - 1 ? base.size() : LoadedFileBaseSize - 1;
    // With a two-byte character at bytes 14 and 15, length drops from 15 to 14.
    if (length < base.size()) {
        // Step back over continuation bytes so that a character cut in two is left out whole.
        while (length > 0 && (static_cast<unsigned char>(base[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(LoadedFileBase, base.data(), length);
    // As length is at most 15, at least one zero ends the name.
    std::memset(LoadedFileBase + length, 0, LoadedFileBaseSize - length);
}

bool is_scene_extension(std::string_view extension) {
    return extension == ".dat" || extension == ".DAT" || extension == ".cut" || extension == ".CUT";
}

}  // namespace engine
