// GifWriter over giflib: the file opened by the tool itself, as giflib's own open makes it owner-only.
#include "tools/gif_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tools {

bool GifWriter::open(const std::string& path) {
    // "-": standard output, through a descriptor of the GIF's own that closing it leaves open.
    const int fd = path == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                               : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    int error = 0;
    gif_ = EGifOpenFileHandle(fd, &error);
    if (gif_ == nullptr) {
        ::close(fd);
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
    return true;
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
    int error = 0;
    ok = EGifCloseFile(gif_, &error) != GIF_ERROR && ok;
    gif_ = nullptr;
    return ok;
}

// Whether the GIF shows pixel i in the colour the frame wants there already.
bool GifWriter::unchanged(int i) const {
    const GifColorType& want = colours_[pixels_[i]];
    const uint8_t* have = &canvas_[3 * i];
    return shown_ && want.Red == have[0] && want.Green == have[1] && want.Blue == have[2];
}

bool GifWriter::flush(uint32_t nextMs) {
    // The rectangle whose shown colours change; a frame that changes nothing still stores one pixel, for
    // its delay. Compared by colour, so that a palette step stores only the pixels it recolours.
    int left = Width, top = Height, right = 0, bottom = 0;
    for (int y = 0; y < Height; ++y) {
        int x0 = 0;
        while (x0 < Width && unchanged(y * Width + x0)) ++x0;
        if (x0 == Width) continue;
        int x1 = Width;
        while (unchanged(y * Width + x1 - 1)) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (right <= left) {
        left = top = 0;
        right = bottom = 1;
    }
    // Inside it, a pixel that already shows its colour is written as an entry the rectangle does not
    // use, made transparent: long runs of it code in a few bytes. The colour map is cut to the entries
    // used (a power of two of them), as the codes then take fewer bits.
    bool used[256] = {};
    int highest = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (unchanged(y * Width + x)) continue;
            used[pixels_[y * Width + x]] = true;
            highest = std::max<int>(highest, pixels_[y * Width + x]);
        }
    }
    int clear = NO_TRANSPARENT_COLOR;
    for (int i = 0; i < 256 && clear == NO_TRANSPARENT_COLOR && shown_; ++i) {
        if (!used[i]) clear = i;
    }
    int entries = 2;
    while (entries <= std::max(highest, clear)) entries *= 2;
    rectangle_.clear();
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const int i = y * Width + x;
            rectangle_.push_back(clear != NO_TRANSPARENT_COLOR && unchanged(i) ? static_cast<uint8_t>(clear) : pixels_[i]);
        }
    }
    // Delays in hundredths rounded on the timeline, so they add up to the show's time.
    const int delay = static_cast<int>((nextMs + 5) / 10 - (timeMs_ + 5) / 10);
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delay, clear};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) return false;
    ColorMapObject* map = GifMakeMapObject(entries, colours_);
    const bool described = map != nullptr &&
                           EGifPutImageDesc(gif_, left, top, right - left, bottom - top, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!described) return false;
    for (int y = 0; y < bottom - top; ++y) {
        if (EGifPutLine(gif_, rectangle_.data() + y * (right - left), right - left) == GIF_ERROR) return false;
    }
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const GifColorType& c = colours_[pixels_[y * Width + x]];
            uint8_t* at = &canvas_[3 * (y * Width + x)];
            at[0] = c.Red;
            at[1] = c.Green;
            at[2] = c.Blue;
        }
    }
    shown_ = true;
    return true;
}

}  // namespace tools
