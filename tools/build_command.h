// pelora-tool build: a scene file authored from a manifest (authoring/manifest.h describes its form).
#pragma once

#include <optional>
#include <string>

#include "authoring/manifest.h"

namespace tools {

// Builds MANIFEST into OUT. Returns the exit status: 0, or 1 with the manifest's line and what is wrong
// on stderr.
// The manifest builder's picture reader: an indexed PNG's pixels. Returns "" or what is wrong.
std::string read_picture(const std::string& path, authoring::Picture& picture);

int build_command(const std::string& manifest, const std::string& out, std::optional<int> edition, bool quiet);

}  // namespace tools
