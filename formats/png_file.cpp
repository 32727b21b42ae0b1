// Indexed PNG through libpng, with its errors turned into messages instead of jumps out of the caller.
#include "formats/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace formats {

namespace {

constexpr png_uint_32 MaxReadSide = 8192;  // pixels, either way: the tallest sheet of cells fits

struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f != nullptr) std::fclose(f);
    }
};

// libpng reports errors through a longjmp; the message is kept here for the caller.
void on_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Runs work under libpng's error jump, in a frame of its own that changes nothing between the setjmp and
// a jump back: work keeps everything it changes in the caller's objects, and holds no object with a
// destructor while it calls libpng. False when libpng reported an error.
bool guarded(png_structp png, png_infop info, void (*work)(png_structp, png_infop, void*), void* context) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    work(png, info, context);
    return true;
}

struct WriteJob {
    const IndexedImage& image;
    std::FILE* file;                 // where the file goes, or nullptr for memory
    std::vector<uint8_t>* memory;    // where the bytes go when there is no file
    int level;                       // zlib's level, or -1 for libpng's own
    size_t entries;
    std::vector<png_color> colours;
    std::vector<png_byte> alpha;
    std::vector<png_bytep> rows;
};

void append_bytes(png_structp png, png_bytep bytes, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

void flush_nothing(png_structp) {}

void write_work(png_structp png, png_infop info, void* context) {
    WriteJob& job = *static_cast<WriteJob*>(context);
    const IndexedImage& image = job.image;
    if (job.file != nullptr) {
        png_init_io(png, job.file);
    } else {
        png_set_write_fn(png, job.memory, append_bytes, flush_nothing);
    }
    if (job.level >= 0) png_set_compression_level(png, job.level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (size_t i = 0; i < job.entries; ++i) {
        job.colours[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
    }
    png_set_PLTE(png, info, job.colours.data(), static_cast<int>(job.entries));
    if (image.transparent >= 0 && static_cast<size_t>(image.transparent) < job.entries) {
        job.alpha.assign(static_cast<size_t>(image.transparent) + 1, 255);
        job.alpha.back() = 0;
        png_set_tRNS(png, info, job.alpha.data(), static_cast<int>(job.alpha.size()), nullptr);
    }
    for (int y = 0; y < image.height; ++y) {
        job.rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.pixels.data() + static_cast<size_t>(y) * image.width);
    }
    png_set_rows(png, info, job.rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
}

struct ReadJob {
    IndexedImage& image;
    std::FILE* file;
    std::string& error;
};

void read_work(png_structp png, png_infop info, void* context) {
    ReadJob& job = *static_cast<ReadJob*>(context);
    IndexedImage& image = job.image;
    png_init_io(png, job.file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        job.error = "not an 8-bit indexed PNG";
        return;
    }
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.pixels.data() + static_cast<size_t>(y) * image.width, rows[y], static_cast<size_t>(image.width));
    }
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    image.palette.clear();
    for (int i = 0; i < count; ++i) image.palette.insert(image.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    image.transparent = -1;
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0) {
        for (int i = 0; i < alphaCount; ++i) {
            if (alpha[i] == 0) image.transparent = i;
        }
    }
}

}  // namespace

namespace {

bool well_formed(const IndexedImage& image) {
    const size_t entries = image.palette.size() / 3;
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) && entries > 0 &&
           entries <= 256 && image.palette.size() % 3 == 0;
}

std::string write_job(const IndexedImage& image, std::FILE* file, std::vector<uint8_t>* memory, int level) {
    const size_t entries = image.palette.size() / 3;
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (png == nullptr) return "out of memory";
    png_infop info = png_create_info_struct(png);
    WriteJob job{image, file, memory, level, entries, std::vector<png_color>(entries), {},
                 std::vector<png_bytep>(static_cast<size_t>(image.height))};
    if ((info == nullptr || !guarded(png, info, write_work, &job)) && error.empty()) error = "out of memory";
    png_destroy_write_struct(&png, &info);
    return error;
}

}  // namespace

std::string write_png(const std::string& path, const IndexedImage& image) {
    if (!well_formed(image)) return "not a well-formed indexed image";
    File file;
    file.f = std::fopen(path.c_str(), "wb");
    if (file.f == nullptr) return std::strerror(errno);
    std::string error = write_job(image, file.f, nullptr, -1);
    if (error.empty() && std::fflush(file.f) != 0) error = std::strerror(errno);
    return error;
}

std::string encode_png(const IndexedImage& image, std::vector<uint8_t>& out, int level) {
    out.clear();
    if (!well_formed(image)) return "not a well-formed indexed image";
    return write_job(image, nullptr, &out, level);
}

std::string read_png(const std::string& path, IndexedImage& image) {
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (file.f == nullptr) return std::strerror(errno);
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (png == nullptr) return "out of memory";
    // The whole image is held in memory: a few bytes of header must not ask for gigabytes of rows.
    png_set_user_limits(png, MaxReadSide, MaxReadSide);
    png_set_chunk_malloc_max(png, png_alloc_size_t{64} << 20);
    png_infop info = png_create_info_struct(png);
    ReadJob job{image, file.f, error};
    if ((info == nullptr || !guarded(png, info, read_work, &job)) && error.empty()) error = "out of memory";
    png_destroy_read_struct(&png, &info, nullptr);
    return error;
}

}  // namespace formats
