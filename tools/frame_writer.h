// The frames of a render written as indexed PNG files by worker threads, one per core the process may run
// on, while the show goes on. A fixed set of frame slots bounds the memory: the show waits for a free one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/png_file.h"

namespace tools {

// A frame whose every fourth row zlib's fastest level cannot bring under an eighth of its bytes is
// noise-like (the benchmarks' heavy show: about a third; a drawn picture: under a twentieth): there the
// default level takes seven times as long for a quarter fewer bytes, so it is deflated at the fastest
// level. Every other frame is deflated with libpng's own settings, exactly as write_png writes it.
constexpr size_t PoorDeflateShare = 8;

// The bytes of the PNG file of `image`, deflated as above; `scratch` is room the test may reuse.
std::string encode_frame(const formats::IndexedImage& image, std::vector<uint8_t>& out, std::vector<uint8_t>& scratch);

class FrameWriter {
public:
    FrameWriter() = default;
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    ~FrameWriter() { finish(); }

    // Starts the workers, writing into `folder`; `workers` 0: one per core.
    void start(const std::string& folder, int workers = 0);
    // Queues frame `index` ("%05ld.png") of `width` x `height` indices and 256 colours (red, green, blue),
    // copying them. Waits while every slot is taken. False once a write has failed.
    bool write(long index, const uint8_t* pixels, int width, int height, const uint8_t* rgb);
    // Waits for every queued frame and stops the workers. Returns "" or the first failure.
    std::string finish();

private:
    struct Slot {
        long index = 0;
        formats::IndexedImage image;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> scratch;
    };
    // A frame encoded lately, kept for the same frame again (a held picture, a loop): its file is the
    // same bytes, copied instead of deflated once more.
    struct Recent {
        uint64_t hash = 0;
        bool done = false;  // false: a worker is encoding it
        formats::IndexedImage image;
        std::vector<uint8_t> bytes;
        unsigned long used = 0;
    };
    static constexpr size_t RecentFrames = 16;
    void work();
    // Caller holds lock_. Waits for a frame like `image` being encoded and copies its bytes into `out`
    // (true), or claims an entry for it (`claimed`) and returns false.
    bool recall(std::unique_lock<std::mutex>& guard, uint64_t hash, const formats::IndexedImage& image,
                std::vector<uint8_t>& out, size_t& claimed);

    std::string folder_;
    std::vector<std::thread> workers_;
    std::vector<Slot> slots_;
    std::vector<size_t> free_;   // slots that can take a frame
    std::deque<size_t> queued_;  // slots waiting for a worker, in frame order
    std::mutex lock_;
    std::condition_variable work_;    // a frame was queued, or the workers are to stop
    std::condition_variable room_;    // a slot was freed, or a write failed
    std::condition_variable recent_done_;  // a recent frame's bytes are ready
    Recent recent_[RecentFrames];
    unsigned long uses_ = 0;
    bool stopping_ = false;
    std::string failure_;
};

}  // namespace tools
