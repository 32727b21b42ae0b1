// The system libraries' own lines on stderr (ALSA's, Wayland's) while SDL probes its drivers: held back, so
// that the program's one line says what failed and what it means.
#pragma once

namespace sdl_quiet {

// While alive, stderr goes nowhere (unless `keep`, as under --verbose); the destructor puts it back.
class Guard {
public:
    explicit Guard(bool keep = false);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    int saved_ = -1;
};

// Why the X display `name` (DISPLAY's value) or the Wayland display cannot be reached, in plain words, into
// `out`: the display's socket that nothing listens on, an unknown host, or a server that refused us.
void describe_x_display(const char* name, char* out, unsigned long size);
void describe_wayland_display(const char* name, char* out, unsigned long size);
// Writes on stderr which display could not be opened and why (or that none is set); `sdlError` is SDL's word.
void report_no_display(const char* sdlError);

}  // namespace sdl_quiet
