// The program's icon as PNG images of each size, the same pictures the build installs in the hicolor
// theme (the build writes icon_images.cpp from them).
#pragma once

#include <cstddef>

namespace sdl_desktop {

struct IconImage {
    int size;                    // width and height in pixels
    const unsigned char* png;    // the PNG file's bytes
    size_t bytes;
};

extern const IconImage IconImages[];
extern const int IconImageCount;

}  // namespace sdl_desktop
