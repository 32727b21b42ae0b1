// What pelora-tool tells of a loaded scene file: the block table and the decoded records, as text or JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tools {

// The block table and per-scene sizes (info).
nlohmann::json scene_info_json(const std::string& path);
std::string scene_info_text(const std::string& path);

// Everything the load decoded (dump --json).
nlohmann::json scene_dump_json();

// Lower-case hex of bytes.
std::string hex(const uint8_t* bytes, size_t count);

}  // namespace tools
