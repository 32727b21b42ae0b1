// Progress of a long command on stderr: nothing when quiet, one line rewritten in place on a terminal, and
// a line per step otherwise (a log or a pipe keeps every step).
#pragma once

#include <ostream>
#include <string>

namespace tools {

enum class ProgressStyle { Off, Lines, InPlace };

// Off when `quiet`; InPlace when stderr is a terminal; Lines otherwise.
ProgressStyle progress_style(bool quiet);

// Shows each step's text in the chosen style; the line in place is ended when done or destroyed.
class ProgressLine {
public:
    ProgressLine(std::ostream& out, ProgressStyle style) : out_(out), style_(style) {}
    ~ProgressLine() { done(); }
    void show(const std::string& text);
    // Ends the line in place, so that what follows starts on a line of its own.
    void done();

private:
    std::ostream& out_;
    ProgressStyle style_;
    bool open_ = false;
};

}  // namespace tools
