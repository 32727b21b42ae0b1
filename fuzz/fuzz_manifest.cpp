// The manifest builder on arbitrary TOML, in a folder that holds the demo's programs and a short voice;
// every picture it names is made here, its size picked from the name, so that any name reads as an image.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/manifest.h"
#include "authoring/wave_file.h"
#include "fuzz/fuzz_support.h"

namespace {

formats::Result<authoring::Picture> made_picture(const std::string& path, const authoring::PictureLine&) {
    authoring::Picture picture;
    static const int sides[] = {8, 16, 24, 32, 64, 320, 640};
    size_t h = 0;
    for (char c : std::filesystem::path(path).filename().string()) h = h * 31 + static_cast<uint8_t>(c);
    picture.width = sides[h % 7];
    picture.height = sides[(h / 7) % 7] * ((h / 49) % 2 + 1) / 1;
    if (picture.height > 512) picture.height = 512;
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>((i / 8 + h) % 16);
    return picture;
}

std::string folder() {
    static const std::string made = [] {
        const std::filesystem::path there = std::filesystem::path(fuzz::temp_path("manifest"));
        std::filesystem::create_directories(there);
        for (const char* source : {"demo", "demo/disc"}) {
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(PELORA_SOURCE_DIR) / source)) {
                if (entry.path().extension() == ".asm") {
                    std::filesystem::copy_file(entry.path(), there / entry.path().filename(),
                                               std::filesystem::copy_options::overwrite_existing);
                }
            }
        }
        std::vector<int16_t> samples(2000);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 40) * 500 - 10000);
        (void)authoring::write_wave((there / "voice.wav").string(), 22050, samples);
        return there.string();
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = folder() + "/fuzz.toml";
    if (!fuzz::write_file(path, data, size)) return 0;
    (void)authoring::build_from_manifest(path, made_picture);
    return 0;
}
