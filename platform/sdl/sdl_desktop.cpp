// The window's application id, icon set and high-DPI drawing. The icon pictures are decoded once when the
// window opens; on X11 every size goes into _NET_WM_ICON, as SDL itself sets only one.
#include "platform/sdl/sdl_desktop.h"

#include <SDL_syswm.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/sdl/icon_images.h"
#include "platform/verbose.h"

namespace sdl_desktop {

const char* const ApplicationId = "io.github.pelora.Pelora";

namespace {

// One icon picture decoded as RGBA bytes, or empty when its PNG cannot be read.
struct Decoded {
    int size = 0;
    std::unique_ptr<unsigned char[]> rgba;
};

Decoded decode(const IconImage& image) {
    Decoded out;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, image.png, image.bytes)) return out;
    png.format = PNG_FORMAT_RGBA;
    if (png.width != static_cast<png_uint_32>(image.size) || png.height != png.width) {
        png_image_free(&png);
        return out;
    }
    out.rgba.reset(new unsigned char[PNG_IMAGE_SIZE(png)]);
    if (!png_image_finish_read(&png, nullptr, out.rgba.get(), 0, nullptr)) {
        out.rgba.reset();
        return out;
    }
    out.size = image.size;
    return out;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// _NET_WM_ICON: for each picture its width, its height and its pixels as 0xAARRGGBB, each a CARDINAL
// (a long of the client, whatever its width).
void set_x11_icons(SDL_Window* window, const Decoded* pictures, int count) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    size_t words = 0;
    for (int i = 0; i < count; ++i) {
        if (pictures[i].size > 0) words += 2 + static_cast<size_t>(pictures[i].size) * pictures[i].size;
    }
    if (words == 0) return;
    std::unique_ptr<unsigned long[]> data(new unsigned long[words]);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const int size = pictures[i].size;
        if (size == 0) continue;
        data[at++] = static_cast<unsigned long>(size);
        data[at++] = static_cast<unsigned long>(size);
        const unsigned char* p = pictures[i].rgba.get();
        for (int n = 0; n < size * size; ++n, p += 4) {
            data[at++] = (static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                         (static_cast<unsigned long>(p[1]) << 8) | p[2];
        }
    }
    Display* display = info.info.x11.display;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    const Atom cardinal = XInternAtom(display, "CARDINAL", False);
    XChangeProperty(display, info.info.x11.window, icon, cardinal, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.get()), static_cast<int>(words));
    XFlush(display);
}
#endif

}  // namespace

void name_application() {
    // Once, before SDL starts a thread that could read the environment beside the change. SDL reads the
    // X11 class and the Wayland app id from its environment when its video starts.
    static bool named = false;
    if (named) return;
    named = true;
    setenv("SDL_VIDEO_X11_WMCLASS", ApplicationId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", ApplicationId, 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "Pelora");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
}

Uint32 high_dpi_flags() { return SDL_WINDOW_ALLOW_HIGHDPI; }

void set_window_icon(SDL_Window* window) {
    Decoded pictures[16];
    const int count = IconImageCount < 16 ? IconImageCount : 16;
    int largest = -1;
    for (int i = 0; i < count; ++i) {
        pictures[i] = decode(IconImages[i]);
        if (pictures[i].size > 0 && (largest < 0 || pictures[i].size > pictures[largest].size)) largest = i;
    }
    if (largest < 0) return;
    const int size = pictures[largest].size;
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pictures[largest].rgba.get(), size, size, 32,
                                                                  size * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    set_x11_icons(window, pictures, count);
#endif
}

int pixel_density(SDL_Window* window, SDL_Renderer* renderer) {
    int points = 0, unusedH = 0, pixels = 0;
    SDL_GetWindowSize(window, &points, &unusedH);
    if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &pixels, &unusedH) != 0 || points <= 0) return 1;
    const int density = (pixels + points / 2) / points;
    return density < 1 ? 1 : density;
}

void report_scale(SDL_Window* window, SDL_Renderer* renderer, int enlargement) {
    static int lastW = -1, lastH = -1, lastPixelsW = -1, lastPixelsH = -1, lastEnlargement = -1;
    if (!platform::verbose_logging()) return;
    int width = 0, height = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (SDL_GetRendererOutputSize(renderer, &pixelsW, &pixelsH) != 0) pixelsW = width, pixelsH = height;
    if (width == lastW && height == lastH && pixelsW == lastPixelsW && pixelsH == lastPixelsH &&
        enlargement == lastEnlargement) {
        return;
    }
    lastW = width, lastH = height, lastPixelsW = pixelsW, lastPixelsH = pixelsH, lastEnlargement = enlargement;
    const char* driver = SDL_GetCurrentVideoDriver();
    std::fprintf(stderr, "pelora: window of %d x %d points, %d x %d pixels (%s); the picture enlarged %d times\n",
                 width, height, pixelsW, pixelsH, driver != nullptr ? driver : "?", enlargement);
}

}  // namespace sdl_desktop
