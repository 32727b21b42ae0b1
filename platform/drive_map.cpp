// The drive map: game paths ("Q:\NAME") to host paths under the folder mapped to their letter, each name
// matched case-insensitively in its folder. Folder entries are read with getdents64 into a fixed buffer,
// so a lookup allocates nothing.
#include "platform/drive_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace platform {

namespace {

char Sources[26][MaxHostPath];

int letter_index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

struct LinuxDirent {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Finds `name` (length n) in `folder` ignoring case; writes the entry's own spelling into `out`.
bool match_in(const char* folder, const char* name, size_t n, char* out, size_t outSize) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(8) static thread_local char buffer[8192];
    bool found = false, exact = false;
    while (!exact) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got && !exact;) {
            const LinuxDirent* d = reinterpret_cast<const LinuxDirent*>(buffer + at);
            at += d->reclen;
            if (std::strlen(d->name) != n || n >= outSize || ::strncasecmp(d->name, name, n) != 0) continue;
            // The exact spelling wins over another case of it; else the first other case.
            exact = std::strncmp(d->name, name, n) == 0;
            if (!found || exact) {
                std::memcpy(out, d->name, n);
                out[n] = '\0';
            }
            found = true;
        }
    }
    ::close(fd);
    return found;
}

}  // namespace

void map_drive(char letter, const char* source) {
    const int i = letter_index(letter);
    if (i < 0) return;
    std::snprintf(Sources[i], MaxHostPath, "%s", source == nullptr ? "" : source);
}

const char* drive_source(char letter) {
    const int i = letter_index(letter);
    return i < 0 ? "" : Sources[i];
}

bool host_path(const char* path, char* out, size_t outSize) {
    if (path == nullptr || outSize == 0) return false;
    const int i = letter_index(path[0]);
    if (i < 0 || path[1] != ':' || path[2] != '\\') {
        if (std::strlen(path) >= outSize) return false;
        std::memcpy(out, path, std::strlen(path) + 1);
        return true;
    }
    if (Sources[i][0] == '\0') return false;
    size_t used = std::strlen(Sources[i]);
    if (used >= outSize) return false;
    std::memcpy(out, Sources[i], used + 1);
    const char* name = path + 3;
    while (*name != '\0') {
        const char* end = std::strchr(name, '\\');
        const size_t n = end == nullptr ? std::strlen(name) : static_cast<size_t>(end - name);
        if (n > 0) {
            if (used + 1 >= outSize) return false;
            if (used == 0 || out[used - 1] != '/') out[used++] = '/';
            out[used] = '\0';
            char entry[256];
            if (!match_in(out, name, n, entry, sizeof entry)) return false;
            const size_t e = std::strlen(entry);
            if (used + e >= outSize) return false;
            std::memcpy(out + used, entry, e + 1);
            used += e;
        }
        if (end == nullptr) break;
        name = end + 1;
    }
    return true;
}

}  // namespace platform
