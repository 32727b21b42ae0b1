// pelora-tool extract: a game disc (folder, image or drive) written out as a folder that any tool reads.
#pragma once

#include <ostream>
#include <string>

#include "tools/progress_line.h"

namespace tools {

// Copies every file of the disc's data track under `outDir` (folders made as needed) and writes each audio
// track as the WAVE file the track lookup of a folder finds (track02.wav, ...); a compressed track file is
// copied as it is (track02.flac, ...). Prints every file written to `log` and the progress to `progress`
// in `style`.
// Returns 0, or 1 after the refusal (tools::refuse) when the disc cannot be read or a file not written.
int extract_disc(const std::string& disc, const std::string& outDir, bool verbose, std::ostream& log, std::ostream& progress,
                 ProgressStyle style = ProgressStyle::Lines);

}  // namespace tools
