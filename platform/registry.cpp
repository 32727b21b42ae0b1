// The store file: read whole into fixed buffers at every access, read and changed as text by
// registry_text.cpp, and written back through a temporary file in the same folder that replaces it by
// rename. One mutex makes each access whole.
#include "platform/registry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/registry_text.h"

namespace platform {

namespace {

using formats::regtext::None;

// UTF-16 text grows by at most half when written as UTF-8 (two bytes become at most three).
constexpr size_t MaxTextBytes = MaxStoreBytes / 2 * 3 + 4;

enum class FileState : uint8_t {
    Missing,     // no file: the key does not exist; a write creates the file
    Readable,    // an export, or an empty file: read and rewritten
    TooLong,     // longer than MaxStoreBytes: read as far as that, never rewritten
    Foreign,     // not a registry export: nothing is read from it, nothing is written over it
    Unreadable,  // cannot be opened or read, or is not a regular file
    Disabled,    // no usable path
};

struct Store {
    std::mutex lock;
    char path[MaxStorePath];
    bool resolved;      // path has been set or resolved to the default
    bool usingDefault;  // path is the default one, whose folders are created by the first write
    FileState state;
    int readError;                   // errno of an Unreadable file
    mode_t mode;                     // permission bits of the file as read
    uint8_t raw[MaxStoreBytes + 1];  // the file's bytes; one more than the limit shows a file too long
    char text[MaxTextBytes];         // the file as UTF-8
    size_t textLength;
    size_t bodyStart;  // first byte after the header line
    char out[MaxStoreBytes];
    bool failureShown;  // a write failure was reported and no write has succeeded since
};

Store store;

// ---- Path ----------------------------------------------------------------------------------------------

bool fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

// $XDG_CONFIG_HOME/pelora/pelora.reg, or ~/.config/pelora/pelora.reg; "" when no home is known.
void resolve_default() {
    store.usingDefault = true;
    store.path[0] = '\0';
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, so that the store does not move with the working folder.
    if (config != nullptr && config[0] == '/') {
        if (!fits(std::snprintf(store.path, sizeof store.path, "%s/pelora/pelora.reg", config), sizeof store.path))
            store.path[0] = '\0';
        return;
    }
    const char* home = std::getenv("HOME");
    char entryText[4096];
    passwd entry;
    passwd* found = nullptr;
    if ((home == nullptr || home[0] != '/') &&
        ::getpwuid_r(::getuid(), &entry, entryText, sizeof entryText, &found) == 0 && found != nullptr)
        home = found->pw_dir;
    if (home == nullptr || home[0] != '/') return;
    if (!fits(std::snprintf(store.path, sizeof store.path, "%s/.config/pelora/pelora.reg", home), sizeof store.path))
        store.path[0] = '\0';
}

void ensure_path() {
    if (store.resolved) return;
    resolve_default();
    store.resolved = true;
}

// Reads the store file into the text buffer and sets its state.
void load() {
    store.textLength = 0;
    store.bodyStart = 0;
    store.readError = 0;
    if (store.path[0] == '\0') {
        store.state = FileState::Disabled;
        return;
    }
    // Without blocking: a named pipe at the store's path must not hold the program.
    const int fd = ::open(store.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        store.readError = errno;
        store.state = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
        return;
    }
    struct stat info;
    const bool statted = ::fstat(fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        store.readError = !statted ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        store.state = FileState::Unreadable;
        return;
    }
    store.mode = info.st_mode & 07777;
    size_t count = 0;
    while (count < sizeof store.raw) {
        const ssize_t got = ::read(fd, store.raw + count, sizeof store.raw - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            store.readError = errno;
            ::close(fd);
            store.state = FileState::Unreadable;
            return;
        }
        if (got == 0) break;
        count += static_cast<size_t>(got);
    }
    ::close(fd);
    const bool tooLong = count > MaxStoreBytes;
    store.textLength = formats::regtext::decode(store.raw, tooLong ? MaxStoreBytes : count, store.text, sizeof store.text);
    if (tooLong) {
        // The line cut by the limit is dropped, so that a cut value never reads as a shorter one.
        const char* t = store.text;
        size_t keep = store.textLength;
        while (keep > 0 && t[keep - 1] != '\n') --keep;
        store.textLength = keep;
    }
    if (!formats::regtext::find_header(store.text, store.textLength, &store.bodyStart)) {
        store.textLength = 0;
        store.bodyStart = 0;
        store.state = FileState::Foreign;
        return;
    }
    store.state = tooLong ? FileState::TooLong : FileState::Readable;
}

formats::regtext::Text text() { return {store.text, store.textLength, store.bodyStart}; }

// ---- Writing the file ----------------------------------------------------------------------------------

void report_failure(const char* why) {
    if (store.failureShown) return;
    store.failureShown = true;
    std::fprintf(stderr, "pelora: the store %s was not written: %s\n", store.path[0] != '\0' ? store.path : "(none)",
                 why);
}

// Creates the folders above `path` that are missing, private to the user as configuration folders are.
void make_folders(const char* path) {
    char folder[MaxStorePath];
    std::snprintf(folder, sizeof folder, "%s", path);
    for (char* slash = std::strchr(folder + 1, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        ::mkdir(folder, 0700);
        *slash = '/';
    }
}

bool write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

// Replaces the store file by the output: a temporary file beside it is written, flushed to the disc and
// renamed over it, and the folder is flushed, so a crash at any moment leaves the old file or the new one.
// Returns 0 or the errno of the failure.
int replace_file(size_t length) {
    char target[PATH_MAX];
    struct stat link;
    // A store reached through a symbolic link (a configuration kept elsewhere) is replaced where it lives,
    // so that the link stays.
    if (::lstat(store.path, &link) != 0 || !S_ISLNK(link.st_mode) || ::realpath(store.path, target) == nullptr)
        std::snprintf(target, sizeof target, "%s", store.path);
    char temporary[PATH_MAX];
    if (!fits(std::snprintf(temporary, sizeof temporary, "%s.XXXXXX", target), sizeof temporary)) return ENAMETOOLONG;
    const int fd = ::mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return errno;
    if (store.state == FileState::Readable) ::fchmod(fd, store.mode);
    int error = 0;
    if (!write_all(fd, store.out, length) || ::fsync(fd) != 0) error = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary, target) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary);
        return error;
    }
    char* slash = std::strrchr(target, '/');
    if (slash == target) {
        slash[1] = '\0';
    } else if (slash != nullptr) {
        *slash = '\0';
    } else {
        std::snprintf(target, sizeof target, ".");
    }
    const int folder = ::open(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

// Writes the change if the file may be rewritten and the result fits.
void commit(const formats::regtext::Change& change) {
    char why[160];
    switch (store.state) {
        case FileState::Missing:
        case FileState::Readable:
            break;
        case FileState::TooLong:
            std::snprintf(why, sizeof why, "it is longer than %zu bytes", MaxStoreBytes);
            report_failure(why);
            return;
        case FileState::Foreign:
            report_failure("it is not a registry export, so it is left as it is");
            return;
        case FileState::Unreadable:
            std::snprintf(why, sizeof why, "it cannot be read (%s)", std::strerror(store.readError));
            report_failure(why);
            return;
        case FileState::Disabled:
            report_failure("no store path is known (set HOME or XDG_CONFIG_HOME, or give --store FILE)");
            return;
    }
    const size_t length = formats::regtext::rewrite(text(), change, store.out, sizeof store.out);
    if (length == None) {
        std::snprintf(why, sizeof why, "it would grow beyond %zu bytes", MaxStoreBytes);
        report_failure(why);
        return;
    }
    if (store.usingDefault) make_folders(store.path);
    const int error = replace_file(length);
    if (error != 0) {
        report_failure(std::strerror(error));
        return;
    }
    store.failureShown = false;
}

// Whether `name` can be written as a value's name: 1 to MaxValueNameBytes bytes, no control codes.
bool writable_name(const char* name) {
    if (name == nullptr) return false;
    size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (static_cast<unsigned char>(name[length]) < 0x20 || length >= MaxValueNameBytes) return false;
    }
    return length > 0;
}

}  // namespace


void set_store_path(const char* path) {
    std::lock_guard<std::mutex> guard(store.lock);
    store.resolved = true;
    store.failureShown = false;
    if (path == nullptr || path[0] == '\0') {
        resolve_default();
        return;
    }
    store.usingDefault = false;
    if (!fits(std::snprintf(store.path, sizeof store.path, "%s", path), sizeof store.path)) store.path[0] = '\0';
}

const char* store_path() {
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    return store.path;
}

int write_value(int kind, const char* name, const void* data, uint32_t size) {
    if ((kind != BinaryValue && kind != NumberValue) || !writable_name(name)) return 0;
    if (data == nullptr && (kind == NumberValue || size > 0)) return 0;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    const formats::regtext::Change change{false, kind == NumberValue, name, static_cast<const uint8_t*>(data), kind == NumberValue ? 4u : size};
    commit(change);
    return 0;
}

int read_value(const char* name, void* buffer, uint32_t capacity, uint32_t* size) {
    if (name == nullptr) return -1;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    const formats::regtext::Scan scan = formats::regtext::scan_for(text(), name);
    uint32_t count = 0;
    if (!scan.haveData || formats::regtext::decode_data(scan.data, nullptr, &count) != formats::regtext::Data::Bytes || count > capacity) return -1;
    if (count > 0) {
        if (buffer == nullptr) return -1;
        formats::regtext::decode_data(scan.data, static_cast<uint8_t*>(buffer), &count);
    }
    if (size != nullptr) *size = count;
    return 0;
}

int delete_value(const char* name) {
    if (name == nullptr) return -1;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    const formats::regtext::Scan scan = formats::regtext::scan_for(text(), name);
    if (!scan.haveKey) return -1;
    if (scan.lastLine != None) commit(formats::regtext::Change{true, false, name, nullptr, 0});
    return 0;
}

bool hold_store_writes(uint32_t ms) {
    // Never let go: the process ends with the lock held.
    for (uint32_t waited = 0;; ++waited) {
        if (store.lock.try_lock()) return true;
        if (waited >= ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace platform
