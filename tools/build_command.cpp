// pelora-tool build: the manifest builder with the tool's PNG reader, writing the file only when the whole
// manifest built, so a refused manifest never leaves half a scene file behind.
#include "tools/build_command.h"

#include <cstdio>

#include "authoring/manifest.h"
#include "formats/png_file.h"
#include "tools/tool_io.h"

namespace tools {

std::string read_picture(const std::string& path, authoring::Picture& picture) {
    formats::IndexedImage image;
    if (std::string error = formats::read_png(path, image); !error.empty()) return error;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = std::move(image.pixels);
    return "";
}

int build_command(const std::string& manifest, const std::string& out, std::optional<int> edition, bool quiet) {
    if (overwrites_input(out, manifest)) return 1;
    std::vector<uint8_t> file;
    try {
        file = authoring::build_from_manifest(manifest, read_picture, edition);
    } catch (const authoring::ManifestError& e) {
        refuse(e.what());
        return 1;
    }
    if (const std::string error = write_file(out, file.data(), file.size()); !error.empty()) {
        refuse(error);
        return 1;
    }
    if (!quiet) std::fprintf(stdout, "pelora-tool: wrote %s (%zu bytes)\n", out.c_str(), file.size());
    return 0;
}

}  // namespace tools
