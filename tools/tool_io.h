// What every pelora-tool command shares: loads that explain a refusal, the tool's own refusals and warnings
// in one form, and output files written whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "formats/result.h"

namespace tools {

// Prints "PELORA: TEXT" on stderr: the form of the system's own messages, used for the tool's refusals too.
// Nothing once standard output's reader has gone: what fails then fails of that.
void refuse(const std::string& text);

// Prints "pelora-tool: warning: TEXT" on stderr.
void warn(const std::string& text);

// Loads the scene file at PATH into the load stores. On a refusal prints the system's messages, the last
// followed by " — " and the reason in plain words (calling the file NAME, PATH when not given), and
// returns false.
bool load_explained(const std::string& path, const std::string& name = "");

// The reason a failed loadfile left in scene::LastFailure, in plain words, calling the file PATH ("" when
// none is known).
std::string load_reason(const std::string& path);

// Writes BYTES to PATH whole: through a temporary file beside it renamed over it (so a failure leaves the
// old file and no part of the new), or straight into a device; "-" to standard output.
formats::Result<> write_file(const std::string& path, const void* bytes, size_t count);

// Whether two paths name the same existing file.
bool same_file(const std::string& a, const std::string& b);

// The bytes of the regular file at PATH, of at most LIMIT bytes.
formats::Result<std::string> read_limited(const std::string& path, size_t limit);

// The edition a file's voice blocks fit, when they clearly fit one: 0 or 1; -1 when there are none or no
// telling.
int voice_edition();

// Warns when the file's voices fit the other edition than REMIX, naming the flag that fixes it.
void warn_edition(int remix);

}  // namespace tools
