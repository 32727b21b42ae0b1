// Reading the files a manifest or a command names: only regular files, within a size bound, so that a
// pipe, a device, a folder or a huge file is refused with its reason instead of hanging, filling the
// memory or throwing.
#pragma once

#include <cstddef>
#include <string>

namespace authoring {

// The most any one named file (picture, program, wave, word file) may hold.
constexpr size_t NamedFileLimit = size_t{64} << 20;

// N with its thousands set apart by commas (65,536), as the refusals write sizes and counts.
std::string grouped_number(size_t n);

// "" when PATH is a regular file of at most LIMIT bytes, else why it is not used, naming it NAME
// ("cannot open NAME: ...", "NAME is a folder, not a file", "NAME is not a regular file (a device or a
// pipe), so it is not read", "NAME is larger than ... bytes ...").
std::string check_regular_file(const std::string& path, size_t limit, const std::string& name);

// Reads the regular file at PATH of at most LIMIT bytes into BYTES. Returns "" or what is wrong, as
// check_regular_file says it; a file that grows past LIMIT while it is read is refused too.
std::string read_regular_file(const std::string& path, size_t limit, std::string& bytes, const std::string& name);

}  // namespace authoring
