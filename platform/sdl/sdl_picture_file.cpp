// F12: the picture shown, saved as an indexed PNG (its colours come from one 256-entry table) under the
// user's pictures folder: $XDG_PICTURES_DIR, or the folder user-dirs.dirs names, or ~/Pictures; in its
// Pelora subfolder, named by the date and time.
#include "platform/comfort_text.h"
#include "platform/platform.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/png_file.h"

namespace sdl_window {

namespace {

// XDG_PICTURES_DIR="$HOME/Pictures" as xdg-user-dirs writes it in $XDG_CONFIG_HOME/user-dirs.dirs.
std::string pictures_from_user_dirs(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file = (config != nullptr && config[0] != '\0' ? std::string(config) : home + "/.config") +
                             "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return "";
}

std::string pictures_folder() {
    if (const char* chosen = std::getenv("XDG_PICTURES_DIR"); chosen != nullptr && chosen[0] == '/') return chosen;
    const char* homeText = std::getenv("HOME");
    const std::string home = homeText != nullptr ? homeText : ".";
    std::string folder = pictures_from_user_dirs(home);
    return folder.empty() ? home + "/Pictures" : folder;
}

}  // namespace

// Saves width x height 0x00RRGGBB pixels; false after a line on stderr when it cannot.
bool save_picture_rgb(const uint32_t* pixels, int width, int height) {
    formats::IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t colours[256];
    int colourCount = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t colour = pixels[i] & 0xFFFFFF;
        int index = 0;
        while (index < colourCount && colours[index] != colour) ++index;
        if (index == colourCount) {
            if (colourCount == 256) index = 0;  // cannot happen: a picture has one 256-entry colour table
            else colours[colourCount++] = colour;
        }
        image.pixels[i] = static_cast<uint8_t>(index);
    }
    for (int i = 0; i < colourCount; ++i) {
        image.palette.push_back(static_cast<uint8_t>(colours[i] >> 16));
        image.palette.push_back(static_cast<uint8_t>(colours[i] >> 8));
        image.palette.push_back(static_cast<uint8_t>(colours[i]));
    }
    const std::filesystem::path folder = std::filesystem::path(pictures_folder()) / "Pelora";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "pelora: cannot make the folder %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::filesystem::path path = folder / (std::string("pelora_") + stamp + ".png");
    for (int n = 2; std::filesystem::exists(path, error) && n < 1000; ++n) {
        path = folder / (std::string("pelora_") + stamp + "_" + std::to_string(n) + ".png");
    }
    const std::string failure = formats::write_png(path.string(), image);
    if (!failure.empty()) {
        std::fprintf(stderr, "pelora: cannot save the picture as %s: %s\n", path.c_str(), failure.c_str());
        return false;
    }
    std::fprintf(stderr, "pelora: picture saved as %s\n", path.c_str());
    char notice[512];
    std::snprintf(notice, sizeof notice, comfort_text::notice_picture_saved(), path.filename().c_str());
    platform::show_notice(notice);
    return true;
}

}  // namespace sdl_window
