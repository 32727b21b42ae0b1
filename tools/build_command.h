// pelora-tool build: a scene file authored from a manifest (authoring/manifest.h describes its form).
#pragma once

#include <optional>
#include <string>

#include "authoring/manifest.h"

namespace tools {

// Builds MANIFEST into OUT. Returns the exit status: 0, or 1 with the manifest's line and what is wrong
// on stderr.
int build_command(const std::string& manifest, const std::string& out, std::optional<int> edition, bool quiet);

}  // namespace tools
