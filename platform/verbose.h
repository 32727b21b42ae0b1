// The --verbose switch of the programs, platform-neutral: when on, the readers name on stderr every file
// they open, so that a user can see which copy of a game file was taken (or why none was).
#pragma once

namespace platform {

void set_verbose_logging(bool on);
bool verbose_logging();
// Writes "pelora: opened PATH" (or "pelora: cannot open PATH" when !opened) when verbose logging is on.
void log_file_open(const char* path, bool opened);

}  // namespace platform
