// pelora-tool build: the manifest builder with the tool's PNG reader, writing the file only when the whole
// manifest built, so a refused manifest never leaves half a scene file behind.
#include "tools/build_command.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "authoring/manifest.h"
#include "tools/png_file.h"

namespace tools {

namespace {

std::string read_picture(const std::string& path, authoring::Picture& picture) {
    IndexedImage image;
    if (std::string error = read_png(path, image); !error.empty()) return error;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = std::move(image.pixels);
    return "";
}

}  // namespace

int build_command(const std::string& manifest, const std::string& out, std::optional<int> edition) {
    std::vector<uint8_t> file;
    try {
        file = authoring::build_from_manifest(manifest, read_picture, edition);
    } catch (const authoring::ManifestError& e) {
        std::cerr << "pelora-tool: " << e.what() << '\n';
        return 1;
    }
    const std::string temporary = out + ".part";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!stream) {
            std::cerr << "pelora-tool: cannot write " << out << '\n';
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::cerr << "pelora-tool: cannot write " << out << '\n';
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tools
