// The animated GIF of a render, written frame by frame: a frame's delay is known only when the next one is
// presented. Each frame stores only the rectangle whose shown colours change, the pixels in it that keep
// their colour transparent, with a colour map cut to the entries it uses. The changed rectangles are
// found in order on the show's thread; their pixels and LZW coding, the slow part, on worker threads, and
// the coded frames are written in order.
#pragma once

#include <gif_lib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/picture.h"

namespace tools {

class GifWriter {
public:
    static constexpr int Width = formats::VisibleWidth;
    static constexpr int Height = formats::VisibleHeight;

    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    // Creates the file (with the user's usual mode), or takes standard output for "-", writes its head and
    // starts `workers` coders (0: one per core). False when it cannot.
    bool open(const std::string& path, int workers = 0);
    // Takes the next frame (Width x Height indices, the 256 x 4 colour table, blue first) shown from
    // timeMs, writing the one before. False when a write failed.
    bool frame(const std::vector<uint8_t>& pixels, const uint8_t* colourTable, uint32_t timeMs);
    // Writes the last frame, shown until endMs, and closes the file. False when a write failed.
    bool close(uint32_t endMs);

private:
    // One frame: its changed rectangle found in order, then on a worker its stored pixels, colour map and
    // control extension, and the bytes of its image block.
    struct Job {
        int left = 0, top = 0, width = 0, height = 0;
        bool transparency = false;  // a frame over an earlier one: unchanged pixels may be transparent
        int delay = 0;              // hundredths of a second
        GifColorType colours[256];
        std::vector<uint8_t> pixels;   // the frame's indices
        std::vector<uint8_t> changed;  // whether each pixel changes its shown colour
        int entries = 0;
        GifByteType control[4];     // its graphics control extension's body
        std::vector<uint8_t> rectangle;
        std::vector<uint8_t> coded;  // the image descriptor, colour map and LZW data
        bool done = false;
        bool ok = false;
    };
    struct Coder {
        GifWriter* writer = nullptr;
        GifFileType* gif = nullptr;      // a stream of images only, into `into`
        std::vector<uint8_t>* into = nullptr;
    };

    bool flush(uint32_t nextMs);
    void mark_changes();
    static void prepare(Job& job);
    bool write_oldest();
    bool write_bytes(const uint8_t* bytes, size_t count);
    void code(Coder& coder);
    static int to_file(GifFileType* gif, const GifByteType* bytes, int count);
    static int to_memory(GifFileType* gif, const GifByteType* bytes, int count);

    GifFileType* gif_ = nullptr;  // the file's head, extensions and trailer, through to_file
    int fd_ = -1;
    bool writeFailed_ = false;
    std::vector<uint8_t> pending_;  // bytes not yet written to fd_
    std::vector<uint8_t> pixels_;
    GifColorType colours_[256];
    uint32_t canvas_[Width * Height] = {};  // red, green, blue shown so far (0xRRGGBB)
    uint8_t changed_[Width * Height] = {};  // whether the frame being written changes pixel i
    bool shown_ = false;
    uint32_t timeMs_ = 0;
    bool held_ = false;

    std::vector<Job> jobs_;       // a ring: the frames in flight
    size_t oldest_ = 0;           // the next to be written
    size_t inFlight_ = 0;
    std::deque<size_t> queued_;   // jobs waiting for a coder
    std::vector<Coder> coders_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable work_;  // a job queued, or stopping
    std::condition_variable done_;  // a job coded
    bool stopping_ = false;
};

}  // namespace tools
