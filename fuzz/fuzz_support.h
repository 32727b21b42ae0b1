// What the fuzz targets share: a fresh headless platform, a temporary folder for the files a target
// writes, and the small demo-like scene the program fuzzer plays over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/scene_writer.h"

namespace fuzz {

// Quiet headless platform with the shared buffers allocated (once per process).
void start_platform();

// A folder of this process under the temporary folder, made on first use and removed at exit; `name`
// inside it.
std::string temp_path(const std::string& name);

// Writes `size` bytes to `path` (replacing it). Returns false when it could not.
bool write_file(const std::string& path, const uint8_t* data, size_t size);

// The scene file of one scene (three sprites, five frame maps, program `program`) and four voice blocks.
std::vector<uint8_t> demo_like_scene_file(const std::vector<uint8_t>& program);

}  // namespace fuzz
