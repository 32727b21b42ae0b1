// The baseline of the window benchmark: a bare SDL window of the picture's size with one streaming
// texture, filled and presented every 16 ms tick, the least any program that shows such a picture does.
// Usage: bare_window [1|2] [WIDTHxHEIGHT]: the picture at that scale, in a window of that size.
#include <SDL.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    const int scale = argc > 1 && argv[1][0] == '2' ? 2 : 1;
    const int width = 320 * scale, height = 224 * scale;
    int windowW = width, windowH = height;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &windowW, &windowH) != 2) windowW = width, windowH = height;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, windowW, windowH, 0);
    SDL_Renderer* renderer = window == nullptr ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = window == nullptr ? nullptr : SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* texture = renderer == nullptr ? nullptr
                                               : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                                   SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture == nullptr) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    static uint32_t pixels[640 * 448];
    uint32_t frame = 0;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) return 0;
        }
        for (int i = 0; i < width * height; ++i) pixels[i] = (static_cast<uint32_t>(i) + frame) * 0x010101u;
        SDL_UpdateTexture(texture, nullptr, pixels, width * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        ++frame;
        SDL_Delay(16);
    }
}
