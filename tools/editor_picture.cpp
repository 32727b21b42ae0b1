// PNG files of any colour type through libpng's transformations, and their colours mapped to the entries
// of a palette line.
#include "tools/editor_picture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "video/video.h"

namespace tools {

namespace {

constexpr uint32_t MostSide = 16384;
constexpr const char* Advice = "paint it in the line's colours (export writes them as its pictures' palette)";  // far more than a map's 640 x 512; bounds what a hostile file asks for

struct ReadJob {
    std::FILE* file;
    StoredPicture* picture;
    std::vector<uint8_t>* bytes;  // the transformed rows
    std::vector<png_bytep>* rows;
    std::string* error;
};

void on_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The reading itself, kept free of objects with destructors: libpng leaves it by a long jump on an error.
void read_work(png_structp png, png_infop info, ReadJob& job) {
    png_init_io(png, job.file);
    png_set_user_limits(png, MostSide, MostSide);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    job.picture->width = static_cast<int>(png_get_image_width(png, info));
    job.picture->height = static_cast<int>(png_get_image_height(png, info));
    job.picture->indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (job.picture->indexed) {
        png_set_packing(png);  // 1, 2 and 4-bit indices one to a byte
    } else {
        if (depth == 16) png_set_strip_16(png);
        if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
        else if ((type & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const size_t height = static_cast<size_t>(job.picture->height);
    job.bytes->resize(rowBytes * height);
    job.rows->resize(height);
    for (size_t y = 0; y < height; ++y) (*job.rows)[y] = job.bytes->data() + y * rowBytes;
    png_read_image(png, job.rows->data());
    png_read_end(png, nullptr);
    if (job.picture->indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) == 0) alphaCount = 0;
        job.picture->palette.assign(4 * 256, 0);  // entries past the palette read as transparent black
        for (int i = 0; i < count && i < 256; ++i) {
            uint8_t* entry = &job.picture->palette[4 * static_cast<size_t>(i)];
            entry[0] = colours[i].red;
            entry[1] = colours[i].green;
            entry[2] = colours[i].blue;
            entry[3] = i < alphaCount ? alpha[i] : 255;
        }
    }
}

bool guarded(png_structp png, png_infop info, ReadJob& job) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    read_work(png, info, job);
    return true;
}

std::string hex_colour(const uint8_t* rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

std::string at(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The entry of the line that shows colour RGBA: -1 when none does, -2 when it is partly transparent.
int entry_of(const uint8_t* rgba, const uint8_t (&lineRgb)[48], int line) {
    if (rgba[3] == 0) return 16 * line;
    if (rgba[3] != 255) return -2;
    for (int k = 0; k < 16; ++k) {
        if (std::memcmp(rgba, lineRgb + 3 * k, 3) == 0) return 16 * line + k;
    }
    return -1;
}

}  // namespace

formats::Result<StoredPicture> read_stored_picture(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return formats::refuse_with(std::string("cannot open it: ") + std::strerror(errno));
    StoredPicture picture;
    std::vector<uint8_t> bytes;
    std::vector<png_bytep> rows;
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    ReadJob job{file, &picture, &bytes, &rows, &error};
    const bool read = info != nullptr && guarded(png, info, job);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!read) return formats::refuse_with(error.empty() ? "out of memory" : "cannot read it as a PNG: " + error);
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (picture.indexed) picture.indices = std::move(bytes);
    else picture.rgba = std::move(bytes);
    if ((picture.indexed ? picture.indices.size() : picture.rgba.size() / 4) != pixels) {
        return formats::refuse_with("cannot read it as a PNG: its rows are not as long as its width");
    }
    return picture;
}

formats::Result<authoring::Picture> picture_in_line(const StoredPicture& stored, const uint8_t (&lineRgb)[48], int line) {
    authoring::Picture picture;
    picture.width = stored.width;
    picture.height = stored.height;
    const size_t count = static_cast<size_t>(stored.width) * static_cast<size_t>(stored.height);
    const int first = 16 * line;
    const std::string lineWords = "the palette line " + std::to_string(line) + " (entries " + std::to_string(first) + " to " +
                                  std::to_string(first + 15) + ")";
    if (stored.indexed) {
        // What each index used stands for: kept as it is, or the entry of its colour.
        bool used[256] = {};
        for (size_t i = 0; i < count; ++i) used[stored.indices[i]] = true;
        bool allInLine = true;
        bool exact = true;
        bool allFound = true;
        int byColour[256];
        for (int index = 0; index < 256; ++index) {
            byColour[index] = -1;
            if (!used[index]) continue;
            const uint8_t* rgba = &stored.palette[4 * static_cast<size_t>(index)];
            const bool inLine = index >= first && index < first + 16;
            allInLine = allInLine && inLine;
            exact = exact && inLine && std::memcmp(rgba, lineRgb + 3 * (index - first), 3) == 0;
            byColour[index] = inLine && rgba[3] == 255 && std::memcmp(rgba, lineRgb + 3 * (index - first), 3) == 0
                                  ? index
                                  : entry_of(rgba, lineRgb, line);
            allFound = allFound && byColour[index] >= 0;
        }
        if (exact || (allInLine && !allFound)) {
            picture.pixels = stored.indices;
            return picture;
        }
        picture.pixels.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const int entry = byColour[stored.indices[i]];
            const int x = static_cast<int>(i % static_cast<size_t>(stored.width));
            const int y = static_cast<int>(i / static_cast<size_t>(stored.width));
            const uint8_t* rgba = &stored.palette[4 * static_cast<size_t>(stored.indices[i])];
            if (entry == -2) {
                return formats::refuse_with("the pixel at " + at(x, y) + " is partly transparent (alpha " +
                                            std::to_string(rgba[3]) + "): a pixel is opaque, or wholly transparent "
                                            "for the line's pixel 0");
            }
            if (entry < 0) {
                return formats::refuse_with("the pixel at " + at(x, y) + " has colour " + hex_colour(rgba) +
                                            " (index " + std::to_string(stored.indices[i]) + "), not one of the 16 colours of " +
                                            lineWords + " that it is built against: " + Advice);
            }
            picture.pixels[i] = static_cast<uint8_t>(entry);
        }
        return picture;
    }
    picture.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rgba = &stored.rgba[4 * i];
        const int entry = entry_of(rgba, lineRgb, line);
        const int x = static_cast<int>(i % static_cast<size_t>(stored.width));
        const int y = static_cast<int>(i / static_cast<size_t>(stored.width));
        if (entry == -2) {
            return formats::refuse_with("the pixel at " + at(x, y) + " is partly transparent (alpha " +
                                        std::to_string(rgba[3]) + "): a pixel is opaque, or wholly transparent for "
                                        "the line's pixel 0");
        }
        if (entry < 0) {
            return formats::refuse_with("the pixel at " + at(x, y) + " has colour " + hex_colour(rgba) +
                                        ", not one of the 16 colours of " + lineWords + " that it is built against: " + Advice);
        }
        picture.pixels[i] = static_cast<uint8_t>(entry);
    }
    return picture;
}

formats::Result<authoring::Picture> read_picture(const std::string& path, const authoring::PictureLine& line) {
    formats::Result<StoredPicture> stored = read_stored_picture(path);
    if (!stored) return formats::refuse_with(stored.reason());
    // The colours the player shows the scene in: the colour table its colour words make.
    uint8_t lineRgb[48] = {};
    if (line.colours != nullptr) {
        video::load_palette(line.colours);
        const uint8_t* table = video::colour_table();
        for (int k = 0; k < 16; ++k) {
            const int entry = 16 * line.line + k;
            lineRgb[3 * k] = table[4 * entry + 2];
            lineRgb[3 * k + 1] = table[4 * entry + 1];
            lineRgb[3 * k + 2] = table[4 * entry];
        }
    }
    return picture_in_line(stored.value(), lineRgb, line.line);
}

}  // namespace tools
