// The message line, the verbose switch and its one line per opened file.
#include "platform/verbose.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {
std::atomic<bool> verbose{false};
}

void print_message(const char* text) { std::fprintf(stderr, "PELORA: %s\n", text); }

void set_verbose_logging(bool on) { verbose.store(on, std::memory_order_relaxed); }
bool verbose_logging() { return verbose.load(std::memory_order_relaxed); }

void log_file_open(const char* path, bool opened) {
    if (verbose_logging()) std::fprintf(stderr, "pelora: %s %s\n", opened ? "opened" : "cannot open", path);
}

}  // namespace platform
