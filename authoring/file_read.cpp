// Regular files within a bound: opened without blocking (a FIFO with no writer would wait for ever),
// checked by the open descriptor, then read in pieces so the memory taken is what the file holds.
#include "authoring/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace authoring {

namespace {

// Opens PATH for reading when it is a regular file within LIMIT; -1 with WHY set otherwise.
int open_regular(const std::string& path, size_t limit, const std::string& name, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = "cannot open " + name + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        why = "cannot read " + name + ": " + std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        why = name + " is a folder, not a file";
    } else if (!S_ISREG(info.st_mode)) {
        why = name + " is not a regular file (a device or a pipe), so it is not read";
    } else if (static_cast<unsigned long long>(info.st_size) > limit) {
        why = name + " is larger than " + grouped_number(limit) + " bytes (" + grouped_number(static_cast<size_t>(info.st_size)) +
              "), so it is not read";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

std::string check_regular_file(const std::string& path, size_t limit, const std::string& name) {
    std::string why;
    const int fd = open_regular(path, limit, name, why);
    if (fd >= 0) ::close(fd);
    return why;
}

std::string read_regular_file(const std::string& path, size_t limit, std::string& bytes, const std::string& name) {
    std::string why;
    const int fd = open_regular(path, limit, name, why);
    if (fd < 0) return why;
    bytes.clear();
    char piece[65536];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = "cannot read " + name + ": " + std::strerror(errno);
            break;
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<size_t>(got) > limit) {
            why = name + " is larger than " + grouped_number(limit) + " bytes, so it is not read";
            break;
        }
        bytes.append(piece, static_cast<size_t>(got));
    }
    ::close(fd);
    if (!why.empty()) bytes.clear();
    return why;
}

std::string grouped_number(size_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace authoring
