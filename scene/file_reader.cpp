// FileReader over open, read, lseek and fstat.
#include "scene/file_reader.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/verbose.h"

namespace scene {

namespace {
std::atomic<int> seeksUntilFailure{0};
}

void FileReader::fail_seek_for_testing(int n) { seeksUntilFailure.store(n, std::memory_order_relaxed); }

bool FileReader::open(const char* path) {
    close();
    // A game path ("Q:\C100.CUT") opens the file of the disc mapped to its drive; an unmapped drive or a
    // missing name fails here as a missing file does.
    char hostPath[platform::MaxHostPath];
    if (!platform::host_path(path, hostPath, sizeof hostPath)) {
        platform::log_file_open(path, false);
        return false;
    }
    // Without blocking, and only regular files: a named pipe or a device would otherwise hold the loader
    // waiting for data that may never come.
    fd_ = ::open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    platform::log_file_open(hostPath, fd_ >= 0);
    if (fd_ < 0) return false;
    struct stat info;
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        return false;
    }
    return true;
}

void FileReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

size_t FileReader::read(void* into, size_t count) {
    size_t done = 0;
    auto* bytes = static_cast<unsigned char*>(into);
    while (done < count) {
        const ssize_t got = ::read(fd_, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool FileReader::seek(int64_t offset) {
    if (seeksUntilFailure.load(std::memory_order_relaxed) > 0 && seeksUntilFailure.fetch_sub(1) == 1) return false;
    return offset >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int64_t FileReader::length() const {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace scene
