// A file the window cannot play: beside the system's box, the plain reason on stderr ("… is a folder, not a
// scene file", "… is a PNG picture, not a scene file", "… is cut short ..."); and the file of the command
// line, when refused, ends the program with status 1 once its box is closed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace app {

// Our own message: the file of the command line was refused; the window closes with exit status 1.
constexpr uint32_t StartFileRefusedMessage = 40100;

// Why `path` cannot be played, in plain words, into `out` (after a refusal of the file-mode thread).
void refused_file_reason(const char* path, char* out, size_t size);
// The file of the command line is about to be started: a refusal of it ends the program.
void expect_start_file(const char* path);
// The drop's playback thread, after the file-mode thread refused `path` (its box closed): writes the reason
// on stderr, and for the file of the command line sends StartFileRefusedMessage.
void on_file_refused(const char* path);
// The exit status the program ends with: 0, or 1 after the file of the command line was refused.
int exit_status();
// The window's part of StartFileRefusedMessage: the exit status becomes 1 (the window then closes).
void on_start_file_refused();

}  // namespace app
