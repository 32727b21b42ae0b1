// The reasons for refused files: the kind of file it is, when it is plainly another (a picture, a sound,
// a text, a folder), else the loader's own account of what it refused.
#include "app/refused_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/window.h"
#include "formats/file_kind.h"
#include "platform/platform.h"
#include "scene/scene.h"

namespace app {

namespace {

std::mutex startLock;
char startFile[DroppedPathSize];  // guarded by startLock: "" when none is expected
std::atomic<int> exitStatus{0};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The extension of the last name of `path`, with its dot; "" when none.
const char* extension(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && dot != name ? dot : "";
}

bool scene_extension(const char* ext) {
    if (std::strlen(ext) != 4) return false;
    char folded[5];
    for (int i = 0; i < 4; ++i) folded[i] = lower(ext[i]);
    folded[4] = '\0';
    return std::strcmp(folded, ".dat") == 0 || std::strcmp(folded, ".cut") == 0;
}

// The first bytes of the file; how many were read, -1 (errno set) when it cannot be opened.
ssize_t read_head(const char* path, uint8_t* head, size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    ssize_t got;
    do {
        got = ::read(fd, head, size);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return got < 0 ? 0 : got;
}

// Whether the loader's refusal is that of a file that ends too soon: its table, or its last block (the one
// that reaches the file's end), runs out of bytes.
bool cut_short() {
    const scene::LoadFailure& f = scene::LastFailure;
    const char* const Endings[] = {"the file ends inside", "too short for", "runs past the end", "ends with the file"};
    bool ending = false;
    for (const char* words : Endings) ending = ending || std::strstr(f.detail, words) != nullptr;
    if (!ending || f.fileLength < 0) return false;
    if (f.position < 0) return true;
    if (f.position >= scene::MaxEntries) return false;
    return static_cast<int64_t>(scene::Load.blockOffset[f.position]) + scene::Load.blockLength[f.position] >= f.fileLength;
}

}  // namespace

void refused_file_reason(const char* path, char* out, size_t size) {
    struct stat info;
    if (::stat(path, &info) != 0) {
        std::snprintf(out, size, "cannot open %s: %s", path, std::strerror(errno));
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        std::snprintf(out, size, "%s is a folder, not a scene file", path);
        return;
    }
    const bool named = scene_extension(extension(path));
    uint8_t head[64];
    const ssize_t got = S_ISREG(info.st_mode) ? read_head(path, head, sizeof head) : 0;
    const bool table = got >= 4 && std::memcmp(head, "ABLK", 4) == 0;
    const char* kind = got > 0 && !table ? formats::file_kind(head, static_cast<size_t>(got)) : nullptr;
    if (kind != nullptr) {
        std::snprintf(out, size, "%s is %s, not a scene file", path, kind);
        return;
    }
    if (!named) {
        const char* ext = extension(path);
        if (ext[0] == '\0') {
            std::snprintf(out, size, "%s is not a scene file: its name does not end in .DAT or .CUT", path);
        } else {
            std::snprintf(out, size, "%s is not a scene file: its name ends in %s, not .DAT or .CUT", path, ext);
        }
        return;
    }
    char account[900];
    scene::describe_load_failure(path, account, sizeof account);
    if (account[0] == '\0') {
        std::snprintf(out, size, "%s cannot be played", path);
    } else if (cut_short()) {
        std::snprintf(out, size, "%s is cut short at byte %lld: %s", path,
                      static_cast<long long>(scene::LastFailure.fileLength), account);
    } else {
        std::snprintf(out, size, "%s", account);
    }
}

void expect_start_file(const char* path) {
    std::lock_guard<std::mutex> guard(startLock);
    std::snprintf(startFile, sizeof startFile, "%s", path != nullptr ? path : "");
}

void on_file_refused(const char* path) {
    char reason[1024];
    refused_file_reason(path, reason, sizeof reason);
    std::fprintf(stderr, "pelora: %s\n", reason);
    bool start;
    {
        std::lock_guard<std::mutex> guard(startLock);
        start = startFile[0] != '\0' && std::strcmp(startFile, path) == 0;
        startFile[0] = '\0';
    }
    if (start) platform::send_window_message(StartFileRefusedMessage);
}

int exit_status() { return exitStatus.load(std::memory_order_relaxed); }

void on_start_file_refused() { exitStatus.store(1, std::memory_order_relaxed); }

}  // namespace app
