// The fuzz targets' shared set-up: platform, temporary files and the demo-like scene.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/buffers.h"
#include "authoring/voice_writer.h"
#include "platform/headless/headless.h"

namespace fuzz {

void start_platform() {
    // Targets may call this for every input; the flag makes later calls return at once, so a
    // target that needs empty records clears them itself.
    static bool started = false;
    if (started) return;
    started = true;
    headless::set_quiet(true);
    if (app::allocate_shared_buffers() != 0) {
        std::fprintf(stderr, "the shared buffers could not be allocated\n");
        std::abort();
    }
    headless::clear_records();
}

std::string temp_path(const std::string& name) {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f =
            std::filesystem::temp_directory_path() / ("pelora-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    // Removed again when the run ends, before the path itself is destroyed (a crash leaves it, with the
    // files that led to it).
    static const bool removedAtExit = std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }) == 0;
    (void)removedAtExit;
    return (folder / name).string();
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty input counts as written without fwrite being called, so `data` may then be null.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // result also reports buffered bytes that could not be stored.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> demo_like_scene_file(const std::vector<uint8_t>& program) {
    authoring::SceneSource s;
    // Only the odd bytes are set, 1 to 127, with the values 0 to 63.
    for (int i = 0; i < 64; ++i) s.colours[2 * i + 1] = static_cast<uint8_t>(i);
    s.patterns.assign(64, 0);
    // The first 32 bytes stay zero and the rest count up from 0x32 to 0x51, so the two halves
    // differ.
    for (int i = 32; i < 64; ++i) s.patterns[i] = static_cast<uint8_t>(0x12 + i);
    std::vector<uint16_t> map(80 * 64, 1);
    s.frameMaps = {map, map, map, map, map};
    // A sprite lists one entry for each 8x8 cell: four for 16x16, one for 8x8.
    s.sprites = {{10, 20, 16, 16, {1, 1, 1, 1}}, {30, 40, 16, 16, {1, 1, 1, 1}}, {50, 60, 8, 8, {1}}};
    s.program = program;
    std::vector<authoring::BlockSource> blocks{{0x0, authoring::write_scene_block(s), {}}};
    for (int i = 1; i <= 4; ++i) {
        // The voices differ in length and content: voice 3 is 300 bytes of value 3, with 30 as its
        // number.
        std::vector<uint8_t> samples(100 * i, static_cast<uint8_t>(i));
        blocks.push_back({0x8, authoring::earlier_voice_block(samples, {static_cast<uint16_t>(10 * i), 0, {}}), {}});
    }
    return authoring::write_scene_file(blocks);
}

}  // namespace fuzz
