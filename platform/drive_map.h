// The drive map: which game disc stands behind a drive letter, and the one function that turns a path as
// the game writes it ("Q:\SEL_INFO.TXT") into a host path. Platform-neutral.
#pragma once

#include <cstddef>

namespace platform {

constexpr size_t MaxHostPath = 4096;

// Maps drive `letter` ('A' to 'Z', either case) to `source` (a folder, a disc image or a CD device, which
// also opens as the letter's disc: platform::drive_disc); nullptr or "" unmaps it.
void map_drive(char letter, const char* source);
// What `letter` is mapped to; "" when nothing.
const char* drive_source(char letter);

// A path of the form "X:\NAME\..." whose letter is mapped becomes the mapped folder plus the names, each
// matched case-insensitively in its folder, with backslashes as separators. Any other path passes
// unchanged. Writes the result into `out` and returns true; false when the letter is unmapped, a name
// is not there, the letter's disc is an image or a drive (no host file holds its files), or the result
// does not fit.
bool host_path(const char* path, char* out, size_t outSize);

}  // namespace platform
