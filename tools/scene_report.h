// What pelora-tool tells of a loaded scene file: the block table and the decoded records, as text or JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tools {

// The block table and per-scene sizes (info).
// NAME is what the report calls the file (the path given, or "-" for standard input).
nlohmann::json scene_info_json(const std::string& path, const std::string& name);
std::string scene_info_text(const std::string& path, const std::string& name);

// Everything the load of PATH decoded (dump --json), the voices' fields read for the edition `remix`.
nlohmann::json scene_dump_json(const std::string& path, int remix);

// The code of the cell patterns of the scene block at `position` of the loaded file PATH, as the manifest
// names it: "nibble-runs" or "byte-runs" ("" when the block cannot be read again).
std::string pattern_code(const std::string& path, int position);

// Lower-case hex of bytes.
std::string hex(const uint8_t* bytes, size_t count);

}  // namespace tools
