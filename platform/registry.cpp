// The store file: read whole into one fixed buffer at every access, read and changed as text by
// registry_text.cpp, and written back through a temporary file in the same folder that replaces it by
// rename. One mutex makes each access of this process whole; a lock file beside the store does the same
// between processes for every read-change-write.
#include "platform/registry.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/registry_text.h"

namespace platform {

namespace {

namespace regtext = formats::regtext;
using regtext::None;

// The file's bytes are read into the head of `text`; a UTF-16 file is moved to its tail and decoded
// forward into the head, which never overtakes the bytes still to read while the buffer holds half as
// much again as the file (two bytes become at most three).
constexpr size_t TextCapacity = MaxStoreBytes / 2 * 3 + 64;
constexpr size_t OutBytes = 64 * 1024;
constexpr char TemporaryMark[] = ".tmp-";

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
    bool started;       // the temporary files of killed writers have been looked for
    FileState state;
    int readError;              // errno of an Unreadable file
    mode_t mode;                // permission bits of the file as read
    char text[TextCapacity];    // the file as UTF-8
    size_t textLength;
    size_t bodyStart;           // first byte after the header line
    char out[OutBytes];         // the rewritten file on its way to the temporary file
    bool failureShown;          // a write failure was reported and no write has succeeded since
    alignas(8) char listing[8192];  // entries of the store's folder, looking for temporary files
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

// The file a symbolic link at `path` leads to, followed link by link (a relative link from its own
// folder), so that a link whose target does not exist yet names the file to create. False for a loop or
// a name too long.
bool resolve_target(const char* path, char* target, size_t size) {
    if (!fits(std::snprintf(target, size, "%s", path), size)) return false;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(target, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char link[MaxStorePath];
        const ssize_t length = ::readlink(target, link, sizeof link - 1);
        if (length < 0 || static_cast<size_t>(length) >= sizeof link - 1) return false;
        link[length] = '\0';
        if (link[0] == '/') {
            if (!fits(std::snprintf(target, size, "%s", link), size)) return false;
            continue;
        }
        char* slash = std::strrchr(target, '/');
        const size_t folder = slash != nullptr ? static_cast<size_t>(slash - target) + 1 : 0;
        if (folder + static_cast<size_t>(length) >= size) return false;
        std::memcpy(target + folder, link, static_cast<size_t>(length) + 1);
    }
    return false;
}

// Splits `path` into its folder ("." when it has none) and its last name.
void split(const char* path, char* folder, size_t size, const char** base) {
    const char* slash = std::strrchr(path, '/');
    *base = slash != nullptr ? slash + 1 : path;
    if (slash == nullptr) {
        std::snprintf(folder, size, ".");
    } else if (slash == path) {
        std::snprintf(folder, size, "/");
    } else {
        std::snprintf(folder, size, "%.*s", static_cast<int>(slash - path), path);
    }
}

// ---- Reading the file ----------------------------------------------------------------------------------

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
    // One byte more than the limit shows a file too long.
    char* const raw = store.text;
    const size_t most = MaxStoreBytes + 1;
    size_t count = 0;
    while (count < most) {
        const ssize_t got = ::read(fd, raw + count, most - count);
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
    if (tooLong) count = MaxStoreBytes;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(raw);
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        char* tail = store.text + TextCapacity - count;
        std::memmove(tail, raw, count);
        bytes = reinterpret_cast<const uint8_t*>(tail);
    }
    store.textLength = regtext::decode(bytes, count, store.text, TextCapacity);
    if (tooLong) {
        // The line cut by the limit is dropped, so that a cut value never reads as a shorter one.
        const char* t = store.text;
        size_t keep = store.textLength;
        while (keep > 0 && t[keep - 1] != '\n') --keep;
        store.textLength = keep;
    }
    if (!regtext::find_header(store.text, store.textLength, &store.bodyStart)) {
        store.textLength = 0;
        store.bodyStart = 0;
        store.state = FileState::Foreign;
        return;
    }
    store.state = tooLong ? FileState::TooLong : FileState::Readable;
}

regtext::Text text() { return {store.text, store.textLength, store.bodyStart}; }

// ---- The lock and the temporary files --------------------------------------------------------------------

// Holds the store's lock file, locked, for as long as it lives; fd < 0 when it could not be taken.
struct FileLock {
    int fd = -1;
    int error = 0;
    FileLock(const char* target, bool create, bool wait) {
        char name[MaxStorePath];
        if (!store_lock_path(target, name, sizeof name)) {
            error = ENAMETOOLONG;
            return;
        }
        fd = ::open(name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            error = errno;
            return;
        }
        int done;
        do {
            done = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
        } while (done != 0 && errno == EINTR);
        // A file system without locks (some network ones) still saves, as it did before there was a lock.
        if (done != 0 && wait && (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)) done = 0;
        if (done != 0) {
            error = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ~FileLock() {
        if (fd >= 0) ::close(fd);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
};

// Removes the temporary files that writers killed before their rename left beside `target`. Only with
// the lock held: then no writer is between its temporary file and its rename.
void remove_temporaries(const char* target) {
    char folder[MaxStorePath];
    const char* base = nullptr;
    split(target, folder, sizeof folder, &base);
    // Listed through getdents64 into a fixed buffer: opendir would allocate.
    const int folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    for (;;) {
        const ssize_t got = ::getdents64(folderFd, store.listing, sizeof store.listing);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const dirent64* entry = reinterpret_cast<const dirent64*>(store.listing + at);
            if (is_store_temporary(entry->d_name, base)) ::unlinkat(folderFd, entry->d_name, 0);
            at += entry->d_reclen;
        }
    }
    ::close(folderFd);
}

// At the first access after the path was set (a start of the program): a writer killed in an earlier
// run may have left a temporary file. Looked for only when the lock is free at once, for a writer that
// holds it is alive; its own leftovers go at the next write.
void ensure_started() {
    if (store.started) return;
    store.started = true;
    char target[MaxStorePath];
    if (store.path[0] == '\0' || !resolve_target(store.path, target, sizeof target)) return;
    const FileLock lock(target, false, false);
    if (lock.fd >= 0) remove_temporaries(target);
}

void ensure_path() {
    if (!store.resolved) {
        resolve_default();
        store.resolved = true;
    }
    ensure_started();
}

// ---- Writing the file ----------------------------------------------------------------------------------

// The plain reason of a failure's errno.
const char* reason_of(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EACCES:
        case EPERM:
            return "there is no permission to write in its folder";
        case EROFS:
            return "it is on a read-only file system";
        case EFBIG:
            return "a file-size limit was reached (File too large)";
        case ENOENT:
            return "its folder does not exist";
        default:
            return std::strerror(error);
    }
}

// A failed change: the reason into `why` and, once until a write succeeds, onto stderr.
int fail(const char* reason, char* why, size_t whySize) {
    if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "%s", reason);
    if (!store.failureShown) {
        store.failureShown = true;
        std::fprintf(stderr, "pelora: the store %s was not written: %s\n", store.path[0] != '\0' ? store.path : "(none)",
                     reason);
    }
    return -1;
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

struct Output {
    int fd;
    int error;
};

bool flush_out(regtext::Sink& sink) {
    Output& output = *static_cast<Output*>(sink.context);
    if (write_all(output.fd, sink.bytes, sink.length)) return true;
    output.error = errno != 0 ? errno : EIO;
    return false;
}

// A write beyond a file-size limit then fails with EFBIG instead of ending the process; a program that
// handles the signal itself keeps its handler.
void ignore_file_size_signal() {
    struct sigaction current;
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

// Writes the changed file into a temporary file beside `target`, flushes it to the disc and renames it
// over the target, then flushes the folder: a crash at any moment leaves the old file or the new one.
// Returns 0, the errno of the failure, or -1 when the text grows past the limit.
int replace_file(const char* target, const regtext::Change* changes, size_t count) {
    char temporary[MaxStorePath];
    if (!fits(std::snprintf(temporary, sizeof temporary, "%s%sXXXXXX", target, TemporaryMark), sizeof temporary))
        return ENAMETOOLONG;
    const int fd = ::mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return errno;
    if (store.state == FileState::Readable) ::fchmod(fd, store.mode);
    Output output{fd, 0};
    regtext::Sink sink{store.out, sizeof store.out, MaxStoreBytes, flush_out, &output, 0, 0, false, false};
    int error = 0;
    if (regtext::rewrite(text(), changes, count, sink) == None) {
        error = sink.overflow ? -1 : output.error;
    } else if (::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary, target) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary);
        return error;
    }
    char folder[MaxStorePath];
    const char* base = nullptr;
    split(target, folder, sizeof folder, &base);
    const int folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

// Why the file as loaded may not be rewritten, or nullptr.
const char* refusal_of_state(char* buffer, size_t size) {
    switch (store.state) {
        case FileState::Missing:
        case FileState::Readable:
            return nullptr;
        case FileState::TooLong:
            std::snprintf(buffer, size, "it is longer than %zu MiB, so it is left as it is", MaxStoreBytes >> 20);
            return buffer;
        case FileState::Foreign:
            return "it is not a registry export, so it is left as it is";
        case FileState::Unreadable:
            std::snprintf(buffer, size, "it cannot be read (%s)", std::strerror(store.readError));
            return buffer;
        case FileState::Disabled:
            break;
    }
    return "no store path is known (set HOME or XDG_CONFIG_HOME, or give --store FILE)";
}

// A file that nobody may write (no write permission bit, or one the system refuses) is the user's
// choice to keep it: it is not replaced, although its folder would allow a rename over it.
bool read_only(const char* target) {
    struct stat info;
    if (::stat(target, &info) != 0) return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || (::access(target, W_OK) != 0 && errno != ENOENT);
}

// One read-change-write under the lock. `removalsOnly` changes are made only when one of the values is
// there. Returns 0 or -1 with the reason.
int change_store(const regtext::Change* changes, size_t count, char* why, size_t whySize) {
    char buffer[160];
    if (store.path[0] == '\0') {
        store.state = FileState::Disabled;
        return fail(refusal_of_state(buffer, sizeof buffer), why, whySize);
    }
    if (store.usingDefault) make_folders(store.path);
    char target[MaxStorePath];
    if (!resolve_target(store.path, target, sizeof target)) return fail("its symbolic links loop", why, whySize);
    ignore_file_size_signal();
    const FileLock lock(target, true, true);
    if (lock.fd < 0) return fail(reason_of(lock.error), why, whySize);
    remove_temporaries(target);
    load();
    if (const char* refusal = refusal_of_state(buffer, sizeof buffer)) return fail(refusal, why, whySize);
    bool removalsOnly = true;
    for (size_t i = 0; i < count; ++i) removalsOnly = removalsOnly && changes[i].remove;
    if (removalsOnly) {
        bool present = false;
        for (size_t i = 0; i < count && !present; ++i) present = regtext::scan_for(text(), changes[i].name).lastLine != None;
        if (!present) return 0;
    }
    if (store.state == FileState::Readable && read_only(target)) return fail("the store file is read-only", why, whySize);
    const int error = replace_file(target, changes, count);
    if (error == -1) {
        std::snprintf(buffer, sizeof buffer, "it would grow beyond %zu MiB", MaxStoreBytes >> 20);
        return fail(buffer, why, whySize);
    }
    if (error != 0) return fail(reason_of(error), why, whySize);
    store.failureShown = false;
    return 0;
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

bool same_name(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

}  // namespace


void set_store_path(const char* path) {
    std::lock_guard<std::mutex> guard(store.lock);
    store.resolved = true;
    store.started = false;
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

bool store_lock_path(const char* path, char* out, size_t size) { return fits(std::snprintf(out, size, "%s.lock", path), size); }

bool is_store_temporary(const char* name, const char* base) {
    const size_t baseLength = std::strlen(base);
    const size_t markLength = sizeof TemporaryMark - 1;
    if (std::strncmp(name, base, baseLength) != 0 || std::strncmp(name + baseLength, TemporaryMark, markLength) != 0)
        return false;
    const char* suffix = name + baseLength + markLength;
    if (std::strlen(suffix) != 6) return false;
    for (const char* c = suffix; *c != '\0'; ++c) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
    }
    return true;
}

int write_values(const StoreValue* values, size_t count, char* why, size_t whySize) {
    if (why != nullptr && whySize > 0) why[0] = '\0';
    regtext::Change changes[MaxBatchValues];
    if (count > MaxBatchValues) return -1;
    for (size_t i = 0; i < count; ++i) {
        const StoreValue& v = values[i];
        if ((v.kind != BinaryValue && v.kind != NumberValue) || !writable_name(v.name)) return -1;
        if (v.data == nullptr && (v.kind == NumberValue || v.size > 0)) return -1;
        for (size_t j = 0; j < i; ++j) {
            if (same_name(values[j].name, v.name)) return -1;
        }
        changes[i] = regtext::Change{false, v.kind == NumberValue, v.name, static_cast<const uint8_t*>(v.data),
                                     v.kind == NumberValue ? 4u : v.size};
    }
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    return change_store(changes, count, why, whySize);
}

int write_value(int kind, const char* name, const void* data, uint32_t size) {
    const StoreValue value{kind, name, data, size};
    write_values(&value, 1);
    return 0;
}

size_t read_values(StoreRead* reads, size_t count) {
    for (size_t i = 0; i < count; ++i) reads[i].found = false;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    size_t found = 0;
    for (size_t first = 0; first < count; first += MaxBatchValues) {
        const size_t part = count - first < MaxBatchValues ? count - first : MaxBatchValues;
        const char* names[MaxBatchValues];
        regtext::Scan scans[MaxBatchValues];
        bool named = true;
        for (size_t i = 0; i < part; ++i) {
            names[i] = reads[first + i].name;
            named = named && names[i] != nullptr;
        }
        if (!named) continue;
        regtext::scan_names(text(), names, part, scans);
        for (size_t i = 0; i < part; ++i) {
            StoreRead& r = reads[first + i];
            uint32_t size = 0;
            if (!scans[i].haveData || regtext::decode_data(scans[i].data, nullptr, &size) != regtext::Data::Bytes ||
                size > r.capacity || (size > 0 && r.buffer == nullptr))
                continue;
            if (size > 0) regtext::decode_data(scans[i].data, static_cast<uint8_t*>(r.buffer), &size);
            r.size = size;
            r.found = true;
            ++found;
        }
    }
    return found;
}

int read_value(const char* name, void* buffer, uint32_t capacity, uint32_t* size) {
    if (name == nullptr) return -1;
    StoreRead read{name, buffer, capacity, 0, false};
    read_values(&read, 1);
    if (!read.found) return -1;
    if (size != nullptr) *size = read.size;
    return 0;
}

int delete_value(const char* name) {
    if (name == nullptr) return -1;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    if (!regtext::scan_for(text(), name).haveKey) return -1;
    const regtext::Change change{true, false, name, nullptr, 0};
    change_store(&change, 1, nullptr, 0);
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
