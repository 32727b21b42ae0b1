// Draws the demo show's pictures and synthesises its sounds at build time, into the folder given:
//   title.png   plane B of the title, 640 x 512 on line 2 (entries 32 to 47)
//   sky.png     plane B of the walk: a night sky with far mountains, line 2
//   hills.png   plane A of the walk: four pages of hills, each with its own landmark, line 0 (0 clear)
//   sign.png    the map held at the end: a board across the first page, line 0
//   sprites.png the walker's four steps (16 x 32 each) and a bird (16 x 8), line 1 (16 clear)
//   voice.wav   a short sung greeting; track02.wav and track03.wav the music of the two CD tracks
// Everything is drawn from shapes and tones here, so the show owes nothing to anyone's art.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "authoring/wave_file.h"
#include "demo/art.h"

namespace {

using demo_art::Canvas;
using demo_art::text;

uint32_t noise(uint32_t n) {
    n = (n << 13) ^ n;
    return (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
}

// Plane B, line 2: 32 night blue, 33-36 bands of sky, 37-39 stars, 40-42 mountains, 43-45 title letters,
// 47 the title's bars (value 15, so the title's byte runs hold runs of 0xFF).
Canvas title() {
    Canvas c(640, 512, 32);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) c.set(x, y, static_cast<uint8_t>(33 + std::min(3, (y * 8 / 224 + (x + y) % 2) / 2)));
    for (int i = 0; i < 60; ++i) c.set(static_cast<int>(noise(i) % 320), static_cast<int>(noise(i + 99) % 224), static_cast<uint8_t>(37 + i % 3));
    text(c, 34, 60, 7, "PELORA", 43);
    text(c, 37, 63, 7, "PELORA", 44);  // a lighter face over a dark shadow
    text(c, 100, 150, 4, "DEMO", 45);
    c.rect(24, 40, 272, 4, 47);
    c.rect(24, 196, 272, 4, 47);
    return c;
}

Canvas sky() {
    Canvas c(640, 512, 32);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, static_cast<uint8_t>(33 + std::min(3, ((y % 256) * 8 / 256 + (x + y) % 2) / 2)));
    for (int i = 0; i < 240; ++i) c.set(static_cast<int>(noise(i * 7) % 640), static_cast<int>(noise(i * 13) % 512), static_cast<uint8_t>(37 + i % 3));
    // Far mountains repeating every page, so the slow plane wraps without a seam.
    for (int x = 0; x < 640; ++x) {
        const double h = 40 + 25 * std::sin(x * 2 * M_PI / 160) + 12 * std::sin(x * 2 * M_PI / 64);
        for (int page = 0; page < 2; ++page) c.rect(x, page * 256 + 256 - static_cast<int>(h) - 20, 1, static_cast<int>(h) + 20, static_cast<uint8_t>(40 + page));
    }
    return c;
}

// Plane A, line 0: 0 clear, 1-3 greens, 4-5 trunk and house, 6-9 landmarks, 10-12 the sign.
Canvas hills() {
    Canvas c(640, 512, 0);
    for (int page = 0; page < 4; ++page) {
        const int px = (page % 2) * 320, py = (page / 2) * 256;
        for (int x = 0; x < 320; ++x) {
            const double h = 60 + 18 * std::sin((px + x) * 2 * M_PI / 320) + 8 * std::sin((px + x) * 2 * M_PI / 80);
            c.rect(px + x, py + 256 - static_cast<int>(h), 1, static_cast<int>(h), static_cast<uint8_t>(1 + (x / 8 + page) % 3));
        }
        c.rect(px, py + 236, 320, 20, 3);
        // A landmark a page: tree, house, tower, windmill, each in its own colour.
        const int lx = px + 200, ly = py + 180;
        switch (page) {
            case 0: c.rect(lx + 12, ly - 10, 8, 40, 4); c.rect(lx, ly - 50, 32, 40, 6); break;
            case 1: c.rect(lx, ly - 20, 48, 40, 5); c.rect(lx + 8, ly - 36, 32, 16, 7); break;
            case 2: c.rect(lx + 8, ly - 80, 16, 100, 8); c.rect(lx, ly - 88, 32, 8, 7); break;
            case 3: c.rect(lx + 12, ly - 60, 8, 80, 4); c.rect(lx - 16, ly - 64, 64, 4, 9); c.rect(lx + 14, ly - 90, 4, 64, 9); break;
        }
        text(c, px + 16, py + 16, 3, std::string(1, "PELO"[page]), static_cast<uint8_t>(6 + page));
    }
    return c;
}

Canvas sign() {
    Canvas c(640, 512, 0);
    c.rect(40, 60, 240, 100, 10);
    c.rect(48, 68, 224, 84, 11);
    text(c, 55, 92, 5, "THE END", 12);
    c.rect(150, 160, 16, 64, 4);
    return c;
}

// Line 1: 16 clear, 17 skin, 18 shirt, 19 trousers, 20 shoes, 21 hair, 22-23 bird.
Canvas sprites() {
    Canvas c(80, 32, 16);
    for (int step = 0; step < 4; ++step) {
        const int x = step * 16;
        c.rect(x + 5, 1, 6, 3, 21);
        c.rect(x + 5, 4, 6, 6, 17);
        c.rect(x + 3, 10, 10, 10, 18);
        const int swing = step == 1 ? 2 : step == 3 ? -2 : 0;
        c.rect(x + 5 + swing, 20, 3, 10, 19);
        c.rect(x + 9 - swing, 20, 3, 10, 19);
        c.rect(x + 4 + swing, 30, 4, 2, 20);
        c.rect(x + 8 - swing, 30, 4, 2, 20);
    }
    c.rect(64, 3, 16, 2, 22);
    c.rect(70, 1, 4, 6, 23);
    return c;
}

// A voice-like glide: a buzz through two moving formants, with a rising and falling pitch.
std::vector<int16_t> voice() {
    constexpr int Rate = 16000;
    std::vector<int16_t> s;
    double phase = 0;
    for (int i = 0; i < Rate * 3 / 2; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double pitch = 140 + 40 * std::sin(t * 3);
        phase += pitch / Rate;
        double v = 0;
        const double f1 = 500 + 300 * std::sin(t * 5), f2 = 1500 + 700 * std::cos(t * 4);
        for (int h = 1; h < 30; ++h) {
            const double f = h * pitch;
            const double w = std::exp(-std::pow((f - f1) / 150, 2)) + 0.5 * std::exp(-std::pow((f - f2) / 250, 2));
            v += w * std::sin(2 * M_PI * h * phase);
        }
        const double envelope = std::min(1.0, std::min(t * 10, (1.5 - t) * 10)) * (0.6 + 0.4 * std::sin(t * 2 * M_PI * 3));
        s.push_back(static_cast<int16_t>(std::lround(9000 * v * envelope)));
    }
    return s;
}

// A tune of plucked tones over a drone: `notes` semitones above A 220, each a beat long.
std::vector<int16_t> tune(const std::vector<int>& notes, double beat, int repeats) {
    constexpr int Rate = 22050;
    std::vector<int16_t> s;
    for (int r = 0; r < repeats; ++r) {
        for (int n : notes) {
            const double f = 220 * std::pow(2.0, n / 12.0);
            const int length = static_cast<int>(beat * Rate);
            for (int i = 0; i < length; ++i) {
                const double t = static_cast<double>(i) / Rate;
                const double v = std::sin(2 * M_PI * f * t) * std::exp(-t * 4) + 0.3 * std::sin(2 * M_PI * 110 * (s.size() + i) / Rate);
                s.push_back(static_cast<int16_t>(std::lround(7000 * v)));
            }
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_art DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = title().save(dir + "title.png") && sky().save(dir + "sky.png") && hills().save(dir + "hills.png") &&
              sign().save(dir + "sign.png") && sprites().save(dir + "sprites.png");
    for (const auto& [name, rate, samples] :
         {std::tuple{"voice.wav", 16000, voice()}, std::tuple{"track02.wav", 22050, tune({0, 4, 7, 12, 7, 4}, 0.4, 5)},
          std::tuple{"track03.wav", 22050, tune({0, 3, 7, 10, 12, 10, 7, 3}, 0.3, 24)}}) {
        const formats::Result<> written = authoring::write_wave(dir + name, rate, samples);
        if (!written) std::fprintf(stderr, "make_demo_art: %s\n", written.reason());
        ok = ok && written.ok();
    }
    return ok ? 0 : 1;
}
