// pelora-tool disc: a game disc folder checked as play mode reads it, with the walk of its script.
#pragma once

#include <ostream>
#include <string>

namespace tools {

// Prints the check of the disc in `folder` for the edition; returns 0, or 1 when anything is missing.
int disc_command(const std::string& folder, bool remix, std::ostream& out);

}  // namespace tools
