// FileReader over the disc source's files: host files with pread, disc files through their disc.
#include "scene/file_reader.h"

#include <atomic>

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
    } else {
        open_ = path != nullptr && platform::open_host_file(path, &file_);
    }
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
