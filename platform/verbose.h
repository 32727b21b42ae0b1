// The programs' lines on stderr, platform-neutral: the system's messages where no box shows them, and the
// --verbose switch: when on, the readers name every file they open, so that a user can see which copy of
// a game file was taken (or why none was).
#pragma once

namespace platform {

// Writes "PELORA: TEXT" on stderr: a message of the system (the information box's title, then its text),
// where no box shows it; the tools' refusals take the same form.
void print_message(const char* text);

void set_verbose_logging(bool on);
bool verbose_logging();
// Writes "pelora: opened PATH" (or "pelora: cannot open PATH" when !opened) when verbose logging is on.
void log_file_open(const char* path, bool opened);

}  // namespace platform
