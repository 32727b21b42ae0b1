// loadfile on arbitrary bytes: the bytes are written to a scene file and loaded.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_platform();
    static const std::string path = fuzz::temp_path("FUZZ.DAT");
    if (!fuzz::write_file(path, data, size)) return 0;
    scene::loadfile(path.c_str());
    return 0;
}
