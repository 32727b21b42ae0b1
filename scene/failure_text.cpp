// The loader's refusal in plain words, from LastFailure, which it fills beside the texts it shows (the
// texts themselves stay the system's own): for the toolkit's refusals and the window's stderr alike.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scene/scene.h"

namespace scene {

namespace {

const char* kind_word(int position) {
    if (position < 0 || position >= MaxEntries) return "block";
    switch (Load.EntryKind[position]) {
        case SceneEntry: return "scene block";
        case VoiceEntry: return "voice block";
        default: return "block";
    }
}

}  // namespace

void describe_load_failure(const char* path, char* out, size_t size) {
    const LoadFailure& f = LastFailure;
    if (size == 0) return;
    out[0] = '\0';
    if (f.isFolder) {
        std::snprintf(out, size, "%s is a folder, not a scene file", path);
        return;
    }
    if (f.notRegular) {
        std::snprintf(out, size, "%s is not a regular file (a device or a pipe), so it is not read", path);
        return;
    }
    if (f.fileLength < 0) {
        std::snprintf(out, size, "cannot open %s: %s", path, std::strerror(f.error != 0 ? f.error : ENOENT));
        return;
    }
    if (f.detail[0] == '\0') {
        if (f.error != 0) {
            std::snprintf(out, size, "cannot read %s: %s", path, std::strerror(f.error));
        } else if (f.fileLength == 0) {
            std::snprintf(out, size, "%s is empty", path);
        } else if (f.fileLength < 4) {
            std::snprintf(out, size, "%s is only %lld bytes long: not a scene file", path,
                          static_cast<long long>(f.fileLength));
        }
        return;
    }
    int used;
    if (f.position < 0) {
        used = std::snprintf(out, size, "%s", f.detail);
    } else if (Load.entryCount == 1 && f.position == 0) {
        // A file without the table's "ABLK" is read as one scene block.
        used = std::snprintf(out, size,
                             "%s is not a scene file: it does not begin with \"ABLK\", and as a single scene block %s",
                             path, f.detail);
    } else {
        used = std::snprintf(out, size, "block %d (%s at offset %u): %s", f.position, kind_word(f.position),
                             Load.blockOffset[f.position], f.detail);
    }
    if (f.error != 0 && used >= 0 && static_cast<size_t>(used) < size) {
        std::snprintf(out + used, size - static_cast<size_t>(used), " (%s)", std::strerror(f.error));
    }
}

}  // namespace scene
