// The line in place: a carriage return, the text cut to a terminal's usual width so that it never wraps
// (a wrapped line cannot be rewritten), and the rest of the old line erased.
#include "tools/progress_line.h"

#include <unistd.h>

namespace tools {

namespace {

constexpr size_t LineWidth = 79;

}  // namespace

ProgressStyle progress_style(bool quiet) {
    if (quiet) return ProgressStyle::Off;
    return ::isatty(STDERR_FILENO) == 1 ? ProgressStyle::InPlace : ProgressStyle::Lines;
}

void ProgressLine::show(const std::string& text) {
    if (style_ == ProgressStyle::Off) return;
    if (style_ == ProgressStyle::Lines) {
        out_ << text << '\n';
        return;
    }
    out_ << '\r' << (text.size() > LineWidth ? text.substr(0, LineWidth - 3) + "..." : text) << "\033[K" << std::flush;
    open_ = true;
}

void ProgressLine::done() {
    if (open_) out_ << '\n' << std::flush;
    open_ = false;
}

}  // namespace tools
