// FrameWriter: the show's thread copies each frame into a free slot and queues it; a worker deflates it
// and writes its file. Files are independent, so the order in which workers finish does not matter.
#include "tools/frame_writer.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <zlib.h>

namespace tools {

namespace {

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// FNV-1a over the pixels and the colours, eight bytes at a time.
uint64_t frame_hash(const formats::IndexedImage& image) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&](const std::vector<uint8_t>& bytes) {
        size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; i < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    mix(image.pixels);
    mix(image.palette);
    return hash;
}

std::string write_whole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? "" : "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace

std::string encode_frame(const formats::IndexedImage& image, std::vector<uint8_t>& out, std::vector<uint8_t>& scratch) {
    // Every fourth row, deflated at the fastest level, tells how well the picture deflates.
    const size_t width = static_cast<size_t>(image.width);
    std::vector<uint8_t>& rows = scratch;
    rows.clear();
    for (size_t y = 0; y < static_cast<size_t>(image.height); y += 4) {
        rows.insert(rows.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(y * width),
                    image.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
    }
    uLongf packed = compressBound(static_cast<uLong>(rows.size()));
    out.resize(packed);
    const bool noisy = compress2(out.data(), &packed, rows.data(), static_cast<uLong>(rows.size()), 1) == Z_OK &&
                       packed * PoorDeflateShare > rows.size();
    return formats::encode_png(image, out, noisy ? 1 : -1);
}

void FrameWriter::start(const std::string& folder, int workers) {
    folder_ = folder;
    const int count = workers > 0 ? workers : cores();
    slots_.resize(2 * static_cast<size_t>(count));
    for (size_t i = 0; i < slots_.size(); ++i) free_.push_back(i);
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
}

bool FrameWriter::write(long index, const uint8_t* pixels, int width, int height, const uint8_t* rgb) {
    std::unique_lock<std::mutex> guard(lock_);
    room_.wait(guard, [this] { return !free_.empty() || !failure_.empty(); });
    if (!failure_.empty()) return false;
    const size_t s = free_.back();
    free_.pop_back();
    guard.unlock();
    // The slot is this thread's until it is queued.
    Slot& slot = slots_[s];
    slot.index = index;
    slot.image.width = width;
    slot.image.height = height;
    slot.image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    slot.image.palette.assign(rgb, rgb + 3 * 256);
    guard.lock();
    queued_.push_back(s);
    work_.notify_one();
    return true;
}

bool FrameWriter::recall(std::unique_lock<std::mutex>& guard, uint64_t hash, const formats::IndexedImage& image,
                         std::vector<uint8_t>& out, size_t& claimed) {
    for (;;) {
        size_t oldest = RecentFrames;
        bool waiting = false;
        for (size_t i = 0; i < RecentFrames; ++i) {
            Recent& r = recent_[i];
            if (r.used != 0 && r.hash == hash && r.image.pixels == image.pixels && r.image.palette == image.palette) {
                if (!r.done) {
                    waiting = true;
                    break;
                }
                r.used = ++uses_;
                out = r.bytes;
                return true;
            }
            // Only a finished entry (or an unused one) may be taken over.
            if ((r.used == 0 || r.done) && (oldest == RecentFrames || r.used < recent_[oldest].used)) oldest = i;
        }
        if (!waiting) {
            if (oldest == RecentFrames) {
                claimed = RecentFrames;  // every entry is being encoded: this one goes without
                return false;
            }
            Recent& r = recent_[oldest];
            r.hash = hash;
            r.done = false;
            r.image.pixels = image.pixels;
            r.image.palette = image.palette;
            r.used = ++uses_;
            claimed = oldest;
            return false;
        }
        recent_done_.wait(guard);
    }
}

void FrameWriter::work() {
    for (;;) {
        std::unique_lock<std::mutex> guard(lock_);
        work_.wait(guard, [this] { return !queued_.empty() || stopping_; });
        if (queued_.empty()) return;
        const size_t s = queued_.front();
        queued_.pop_front();
        const bool skip = !failure_.empty();
        guard.unlock();
        Slot& slot = slots_[s];
        std::string error;
        if (!skip) {
            const uint64_t hash = frame_hash(slot.image);
            size_t claimed = RecentFrames;
            guard.lock();
            const bool copied = recall(guard, hash, slot.image, slot.bytes, claimed);
            guard.unlock();
            if (!copied) {
                error = encode_frame(slot.image, slot.bytes, slot.scratch);
                guard.lock();
                if (claimed < RecentFrames) {
                    Recent& r = recent_[claimed];
                    if (error.empty()) {
                        r.bytes = slot.bytes;
                        r.done = true;
                    } else {
                        r.used = 0;  // forgotten: whoever waits for it encodes it itself
                    }
                    recent_done_.notify_all();
                }
                guard.unlock();
            }
            char name[32];
            std::snprintf(name, sizeof name, "%05ld.png", slot.index);
            if (error.empty()) error = write_whole((std::filesystem::path(folder_) / name).string(), slot.bytes);
        }
        guard.lock();
        const bool failed = !error.empty() && failure_.empty();
        if (failed) failure_ = error;
        free_.push_back(s);
        if (failed) room_.notify_all();
        else room_.notify_one();
    }
}

std::string FrameWriter::finish() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        work_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    return failure_;
}

}  // namespace tools
