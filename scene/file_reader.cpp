// FileReader over the disc source's files: host files (and a disc folder's, through the drive map) with
// pread, the files of an image or a drive through their disc.
#include "scene/file_reader.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/drive_map.h"
#include "platform/verbose.h"

namespace scene {

namespace {
std::atomic<int> seeksUntilFailure{0};
}

void FileReader::fail_seek_for_testing(int n) { seeksUntilFailure.store(n, std::memory_order_relaxed); }

bool FileReader::open(const char* path) {
    close();
    const char* name = nullptr;
    if (const platform::Disc* disc = platform::game_path_disc(path, &name)) {
        open_ = platform::open_disc_file(*disc, name, &file_);
        error_ = open_ ? 0 : ENOENT;
        if (platform::verbose_logging()) {
            // Truncated names in the log are harmless; the size keeps the compiler's range check content.
            char where[2 * platform::MaxDiscPath + 16];
            std::snprintf(where, sizeof where, "%.4000s on %.4000s", path, disc->path);
            platform::log_file_open(where, open_);
        }
        return open_;
    }
    // A game path ("Q:\C100.CUT") of a folder opens the file of the folder mapped to its drive; an unmapped
    // drive or a missing name fails here as a missing file does.
    char hostPath[platform::MaxHostPath];
    if (!platform::host_path(path, hostPath, sizeof hostPath)) {
        error_ = ENOENT;
        platform::log_file_open(path, false);
        return false;
    }
    error_ = 0;
    open_ = platform::open_host_file(hostPath, &file_);
    if (!open_) error_ = errno;
    platform::log_file_open(hostPath, open_);
    return open_;
}

void FileReader::close() {
    if (open_) platform::close_disc_file(file_);
    open_ = false;
}

size_t FileReader::read(void* into, size_t count) { return open_ ? platform::read_disc_file(file_, into, count) : 0; }

bool FileReader::seek(int64_t offset) {
    if (seeksUntilFailure.load(std::memory_order_relaxed) > 0 && seeksUntilFailure.fetch_sub(1) == 1) return false;
    return open_ && platform::seek_disc_file(file_, offset);
}

int64_t FileReader::length() const { return open_ ? file_.size : -1; }

}  // namespace scene
