// Holding back the libraries' lines, and finding out why a display could not be opened: SDL only says that
// it could not, so the display's socket is tried the way the X and Wayland libraries try it.
#include "platform/sdl/sdl_quiet.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace sdl_quiet {

Guard::Guard(bool keep) {
    if (keep) return;
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) ::dup2(null, 2);
    ::close(null);
}

Guard::~Guard() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
}

namespace {

// Connects to a local socket (abstract first, as libxcb does, then the file); 0 or the errno.
int connect_local(const char* path) {
    int error = ENOENT;
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t length = std::strlen(path);
        if (length + 2 > sizeof address.sun_path) {
            ::close(fd);
            return ENAMETOOLONG;
        }
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path, length);
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (abstract ? 1 : 0));
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
        if (!connected && !abstract) error = errno;
        ::close(fd);
        if (connected) return 0;
    }
    return error;
}

}  // namespace

void describe_x_display(const char* name, char* out, unsigned long size) {
    const char* colon = std::strrchr(name, ':');
    char* end = nullptr;
    const long number = colon != nullptr ? std::strtol(colon + 1, &end, 10) : -1;
    if (colon == nullptr || end == colon + 1 || number < 0 || number > 65535 || (*end != '\0' && *end != '.')) {
        std::snprintf(out, size, "\"%s\" is no display name (HOST:NUMBER, such as :0)", name);
        return;
    }
    char host[256];
    std::snprintf(host, sizeof host, "%.*s", static_cast<int>(colon - name), name);
    if (host[0] == '\0' || std::strcmp(host, "unix") == 0 || host[0] == '/') {
        char path[108];
        std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%ld", number);
        const int error = connect_local(path);
        if (error != 0) {
            std::snprintf(out, size, "no X server listens on %s (%s)", path, std::strerror(error));
        } else {
            std::snprintf(out, size, "the X server on %s refused the connection (is XAUTHORITY right?)", path);
        }
        return;
    }
    char port[16];
    std::snprintf(port, sizeof port, "%ld", 6000 + number);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host, port, &hints, &found); error != 0) {
        std::snprintf(out, size, "the host \"%s\" is not known (%s)", host, ::gai_strerror(error));
        return;
    }
    int error = ECONNREFUSED;
    bool connected = false;
    for (const addrinfo* at = found; at != nullptr && !connected; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        connected = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0;
        if (!connected) error = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (connected) {
        std::snprintf(out, size, "the X server on %s:%s refused the connection (is XAUTHORITY right?)", host, port);
    } else {
        std::snprintf(out, size, "no X server answers on %s port %s (%s)", host, port, std::strerror(error));
    }
}

void describe_wayland_display(const char* name, char* out, unsigned long size) {
    char path[4096];
    if (name[0] == '/') {
        std::snprintf(path, sizeof path, "%s", name);
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0') {
            std::snprintf(out, size, "XDG_RUNTIME_DIR is unset, so its socket \"%s\" cannot be found", name);
            return;
        }
        std::snprintf(path, sizeof path, "%s/%s", runtime, name);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool fits = std::strlen(path) < sizeof address.sun_path;
    if (fits) std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    const bool connected = fd >= 0 && fits && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (connected) {
        std::snprintf(out, size, "the compositor on %s did not take the window", path);
    } else {
        std::snprintf(out, size, "no Wayland compositor listens on %s (%s)", path, std::strerror(error));
    }
}

void report_no_display(const char* sdlError) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    char reason[512];
    if (x != nullptr && x[0] != '\0') {
        describe_x_display(x, reason, sizeof reason);
        std::fprintf(stderr, "pelora: cannot connect to the display %s (DISPLAY): %s\n", x, reason);
    }
    if (wayland != nullptr && wayland[0] != '\0') {
        describe_wayland_display(wayland, reason, sizeof reason);
        std::fprintf(stderr, "pelora: cannot connect to the Wayland display %s (WAYLAND_DISPLAY): %s\n", wayland, reason);
    }
    if ((x == nullptr || x[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) {
        std::fprintf(stderr, "pelora: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)%s%s\n",
                     sdlError != nullptr && sdlError[0] != '\0' ? ": " : "", sdlError != nullptr ? sdlError : "");
    }
}

}  // namespace sdl_quiet
