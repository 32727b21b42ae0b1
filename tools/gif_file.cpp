// GifWriter over giflib, through output functions of its own: the file's stream (head, each frame's
// graphics control extension, trailer) and, on each worker, a stream of image blocks only, whose bytes are
// copied into the file in frame order. An image block's LZW coding starts afresh with every image, so the
// bytes are those one stream of the whole file would write. The file is opened by the tool itself, as
// giflib's own open makes it owner-only.
#include "tools/gif_file.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tools {

namespace {

constexpr size_t WriteChunk = 64 * 1024;

uint32_t packed(const GifColorType& c) { return static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue; }

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

GifWriter::~GifWriter() {
    if (gif_ != nullptr) close(timeMs_);
}

int GifWriter::to_file(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* writer = static_cast<GifWriter*>(gif->UserData);
    return writer->write_bytes(bytes, static_cast<size_t>(count)) ? count : 0;
}

int GifWriter::to_memory(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* coder = static_cast<Coder*>(gif->UserData);
    if (coder->into != nullptr) coder->into->insert(coder->into->end(), bytes, bytes + count);
    return count;
}

bool GifWriter::write_bytes(const uint8_t* bytes, size_t count) {
    if (writeFailed_) return false;
    pending_.insert(pending_.end(), bytes, bytes + count);
    if (pending_.size() < WriteChunk && bytes != nullptr && count > 0) return true;
    size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t wrote = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            writeFailed_ = true;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    pending_.clear();
    return true;
}

bool GifWriter::open(const std::string& path, int workers) {
    // "-": standard output, through a descriptor of the GIF's own that closing it leaves open.
    fd_ = path == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                      : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    int error = 0;
    gif_ = EGifOpen(this, to_file, &error);
    if (gif_ == nullptr) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, Width, Height, 8, 0, nullptr) == GIF_ERROR) return false;
    // Shown again and again, as a player of the looping animation expects.
    static const unsigned char netscape[] = "NETSCAPE2.0";
    static const unsigned char loop[] = {1, 0, 0};
    EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif_, 11, netscape);
    EGifPutExtensionBlock(gif_, 3, loop);
    EGifPutExtensionTrailer(gif_);

    const int count = workers > 0 ? workers : cores();
    jobs_.resize(2 * static_cast<size_t>(count));
    coders_.resize(static_cast<size_t>(count));
    for (Coder& coder : coders_) {
        coder.writer = this;
        coder.gif = EGifOpen(&coder, to_memory, &error);
        if (coder.gif == nullptr) return false;
        EGifSetGifVersion(coder.gif, true);
    }
    for (Coder& coder : coders_) threads_.emplace_back([this, &coder] { code(coder); });
    return !writeFailed_;
}

void GifWriter::code(Coder& coder) {
    for (;;) {
        std::unique_lock<std::mutex> guard(lock_);
        work_.wait(guard, [this] { return !queued_.empty() || stopping_; });
        if (queued_.empty()) return;
        Job& job = jobs_[queued_.front()];
        queued_.pop_front();
        guard.unlock();
        prepare(job);
        job.coded.clear();
        coder.into = &job.coded;
        ColorMapObject* map = GifMakeMapObject(job.entries, job.colours);
        bool ok = map != nullptr &&
                  EGifPutImageDesc(coder.gif, job.left, job.top, job.width, job.height, false, map) != GIF_ERROR;
        GifFreeMapObject(map);
        for (int y = 0; ok && y < job.height; ++y) {
            ok = EGifPutLine(coder.gif, job.rectangle.data() + static_cast<size_t>(y) * job.width, job.width) != GIF_ERROR;
        }
        coder.into = nullptr;
        guard.lock();
        job.ok = ok;
        job.done = true;
        done_.notify_all();
    }
}

// Writes the oldest frame in flight once its coder is done: its extension, then its image block.
bool GifWriter::write_oldest() {
    Job& job = jobs_[oldest_];
    {
        std::unique_lock<std::mutex> guard(lock_);
        done_.wait(guard, [&job] { return job.done; });
    }
    oldest_ = (oldest_ + 1) % jobs_.size();
    --inFlight_;
    if (!job.ok || EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, job.control) == GIF_ERROR) return false;
    return write_bytes(job.coded.data(), job.coded.size());
}

// Writes the frame held back, now that the time of the next one is known.
bool GifWriter::frame(const std::vector<uint8_t>& pixels, const uint8_t* colourTable, uint32_t timeMs) {
    bool ok = true;
    if (held_) ok = flush(timeMs);
    pixels_ = pixels;
    for (int i = 0; i < 256; ++i) {
        colours_[i] = {colourTable[4 * i + 2], colourTable[4 * i + 1], colourTable[4 * i]};
    }
    timeMs_ = timeMs;
    held_ = true;
    return ok;
}

bool GifWriter::close(uint32_t endMs) {
    if (gif_ == nullptr) return false;
    bool ok = !held_ || flush(endMs > timeMs_ ? endMs : timeMs_ + 10);
    held_ = false;
    while (inFlight_ > 0) ok = write_oldest() && ok;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        work_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    int error = 0;
    for (Coder& coder : coders_) {
        if (coder.gif != nullptr) EGifCloseFile(coder.gif, &error);  // its trailer goes nowhere
        coder.gif = nullptr;
    }
    ok = EGifCloseFile(gif_, &error) != GIF_ERROR && ok;
    gif_ = nullptr;
    ok = write_bytes(nullptr, 0) && ok;  // what is left of the file
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok && !writeFailed_;
}

// Whether each pixel's wanted colour differs from the one the GIF shows there (compared by colour, so
// that a palette step stores only the pixels it recolours), and the canvas as it shows once the frame is
// written: outside the changed rectangle every pixel shows its colour already.
void GifWriter::mark_changes() {
    uint32_t want[256];
    for (int i = 0; i < 256; ++i) want[i] = packed(colours_[i]);
    const uint8_t* pixel = pixels_.data();
    for (int i = 0; i < Width * Height; ++i) {
        const uint32_t colour = want[pixel[i]];
        changed_[i] = !shown_ || colour != canvas_[i];
        canvas_[i] = colour;
    }
}

bool GifWriter::flush(uint32_t nextMs) {
    mark_changes();
    // The rectangle whose shown colours change; a frame that changes nothing still stores one pixel, for
    // its delay.
    int left = Width, top = Height, right = 0, bottom = 0;
    for (int y = 0; y < Height; ++y) {
        const uint8_t* row = changed_ + y * Width;
        int x0 = 0;
        while (x0 < Width && !row[x0]) ++x0;
        if (x0 == Width) continue;
        int x1 = Width;
        while (!row[x1 - 1]) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (right <= left) {
        left = top = 0;
        right = bottom = 1;
    }
    // A free job: the oldest is written first when every one is in flight.
    if (inFlight_ == jobs_.size() && !write_oldest()) return false;
    const size_t index = (oldest_ + inFlight_) % jobs_.size();
    Job& job = jobs_[index];
    job.left = left;
    job.top = top;
    job.width = right - left;
    job.height = bottom - top;
    job.transparency = shown_;
    // Delays in hundredths rounded on the timeline, so they add up to the show's time.
    job.delay = static_cast<int>((nextMs + 5) / 10 - (timeMs_ + 5) / 10);
    std::copy(colours_, colours_ + 256, job.colours);
    job.pixels.assign(pixels_.begin(), pixels_.end());
    job.changed.assign(changed_, changed_ + Width * Height);
    shown_ = true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        job.done = false;
        queued_.push_back(index);
        work_.notify_one();
    }
    ++inFlight_;
    return true;
}

// On a worker: the stored rectangle of a job. Inside it, a pixel that already shows its colour is written
// as an entry the rectangle does not use, made transparent: long runs of it code in a few bytes. The
// colour map is cut to the entries used (a power of two of them), as the codes then take fewer bits.
void GifWriter::prepare(Job& job) {
    const int right = job.left + job.width, bottom = job.top + job.height;
    // (Stores only, so that a run of one colour does not wait on its own last store.)
    bool used[256] = {};
    for (int y = job.top; y < bottom; ++y) {
        const uint8_t* pixel = job.pixels.data() + y * Width;
        const uint8_t* change = job.changed.data() + y * Width;
        for (int x = job.left; x < right; ++x) {
            if (change[x]) used[pixel[x]] = true;
        }
    }
    int highest = 0;
    for (int i = 0; i < 256; ++i) {
        if (used[i]) highest = i;
    }
    int clear = NO_TRANSPARENT_COLOR;
    for (int i = 0; i < 256 && clear == NO_TRANSPARENT_COLOR && job.transparency; ++i) {
        if (!used[i]) clear = i;
    }
    job.entries = 2;
    while (job.entries <= std::max(highest, clear)) job.entries *= 2;
    job.rectangle.resize(static_cast<size_t>(job.width) * static_cast<size_t>(job.height));
    const uint8_t keep = clear != NO_TRANSPARENT_COLOR ? static_cast<uint8_t>(clear) : 0;
    uint8_t* into = job.rectangle.data();
    for (int y = job.top; y < bottom; ++y) {
        const uint8_t* pixel = job.pixels.data() + y * Width;
        const uint8_t* change = job.changed.data() + y * Width;
        if (clear == NO_TRANSPARENT_COLOR) {
            std::memcpy(into, pixel + job.left, static_cast<size_t>(job.width));
        } else {
            for (int x = job.left; x < right; ++x) into[x - job.left] = change[x] ? pixel[x] : keep;
        }
        into += job.width;
    }
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, job.delay, clear};
    EGifGCBToExtension(&control, job.control);
}

}  // namespace tools
