// pelora-tool extract: a game disc (folder, image or drive) written out as a folder that any tool reads.
#pragma once

#include <ostream>
#include <string>

#include "tools/progress_line.h"

namespace tools {

// Copies every file of the disc's data track under `outDir` (folders made as needed), each from its own
// directory record, and writes each audio track as the WAVE file the track lookup of a folder finds
// (track02.wav, ...); a compressed track file is copied as it is (track02.flac, ...). Names that the output
// folder's file system cannot keep side by side (equal after the ";1" version, or in another letter case
// where it folds case) are written as NAME~2 and told. Refused before the first byte: an audio track too long
// for a WAVE file (4 GiB), files adding up to more than twice the data track unless `force` (their records
// share an extent), and a total beyond the free space; a failure later removes what the run wrote. Prints
// every file written to `log` and the progress to `progress` in `style`, names escaped (printable_name).
// Returns 0, or 1 after the refusal (tools::refuse).
int extract_disc(const std::string& disc, const std::string& outDir, bool verbose, std::ostream& log, std::ostream& progress,
                 ProgressStyle style = ProgressStyle::Lines, bool force = false);

// A name as it may be printed: backslash, newline, tab and every control code (C0, DEL, C1) escaped, so that
// a name cannot break a line or steer the terminal.
std::string printable_name(const std::string& name);

}  // namespace tools
