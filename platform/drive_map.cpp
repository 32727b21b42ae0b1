// The drive map: one folder per drive letter, and the walk that turns a game path into a host path name by
// name, each matched in its folder in any letter case. Directory entries are read with getdents64 into a
// buffer on the stack, so that opening a game file allocates nothing.
#include "platform/drive_map.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disc_source.h"
#include "platform/verbose.h"

namespace platform {

namespace {

constexpr int DriveCount = 26;

struct DriveMap {
    std::mutex lock;
    char source[DriveCount][MaxHostPath];  // "" when unmapped
};

DriveMap drives;

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A path as the game writes them: a drive letter, a colon and a backslash.
bool is_game_path(const char* path) { return drive_index(path[0]) >= 0 && path[1] == ':' && path[2] == '\\'; }

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name_ci(const char* entry, const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (entry[i] == '\0' || fold(entry[i]) != fold(name[i])) return false;
    }
    return entry[length] == '\0';
}

// The entry of the folder `fd` named `name` (`length` bytes) in any letter case, into `found`: the exact
// name when it is there, else the first match in byte order, so the choice never depends on the order of
// the folder's entries.
bool find_entry(int fd, const char* name, size_t length, char* found) {
    std::memcpy(found, name, length);
    found[length] = '\0';
    struct stat info;
    if (::fstatat(fd, found, &info, 0) == 0) return true;
    bool have = false;
    alignas(8) char buffer[8192];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (!same_name_ci(entry->d_name, name, length)) continue;
            if (!have || std::strcmp(entry->d_name, found) < 0) std::memcpy(found, entry->d_name, length + 1);
            have = true;
        }
    }
    return have;
}

bool append(char* out, size_t outSize, size_t& used, const char* text, size_t length) {
    if (used + length >= outSize) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
}

}  // namespace

void map_drive(char letter, const char* source) {
    const int index = drive_index(letter);
    if (index < 0) return;
    // The letter's disc for the disc source: an image's or a drive's files are read through it
    // (FileReader), a folder's name by name below; its audio tracks are every kind's.
    if (const formats::Result<> mapped = map_drive_disc(letter, source, verbose_logging()); !mapped && verbose_logging()) {
        std::fprintf(stderr, "pelora: %s\n", mapped.reason());
    }
    std::lock_guard<std::mutex> guard(drives.lock);
    char* slot = drives.source[index];
    if (source == nullptr || std::strlen(source) >= MaxHostPath) {
        slot[0] = '\0';
        return;
    }
    std::snprintf(slot, MaxHostPath, "%s", source);
}

const char* drive_source(char letter) {
    const int index = drive_index(letter);
    if (index < 0) return "";
    std::lock_guard<std::mutex> guard(drives.lock);
    return drives.source[index];
}

bool host_path(const char* path, char* out, size_t outSize) {
    if (path == nullptr || out == nullptr || outSize == 0) return false;
    size_t used = 0;
    out[0] = '\0';
    if (!is_game_path(path)) return append(out, outSize, used, path, std::strlen(path));
    {
        std::lock_guard<std::mutex> guard(drives.lock);
        const char* source = drives.source[drive_index(path[0])];
        if (source[0] == '\0' || !append(out, outSize, used, source, std::strlen(source))) return false;
    }
    while (used > 1 && out[used - 1] == '/') out[--used] = '\0';

    // Name by name: nothing the game's data says may lead out of the mapped folder, so a parent step, a
    // name with a drive or stream colon, and control codes are refused rather than looked for.
    const char* name = path + 3;
    while (*name != '\0') {
        while (is_separator(*name)) ++name;
        size_t length = 0;
        while (name[length] != '\0' && !is_separator(name[length])) ++length;
        if (length == 0) break;
        const char* next = name + length;
        if (length == 1 && name[0] == '.') {
            name = next;
            continue;
        }
        if (length == 2 && name[0] == '.' && name[1] == '.') return false;
        if (length > NAME_MAX) return false;
        for (size_t i = 0; i < length; ++i) {
            if (name[i] == ':' || static_cast<unsigned char>(name[i]) < 0x20) return false;
        }
        const int folder = ::open(out, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return false;
        char found[NAME_MAX + 1];
        const bool have = find_entry(folder, name, length, found);
        ::close(folder);
        if (!have) return false;
        if (!(used == 1 && out[0] == '/') && !append(out, outSize, used, "/", 1)) return false;
        if (!append(out, outSize, used, found, length)) return false;
        name = next;
    }
    return true;
}

}  // namespace platform
