// A scene file (or any game file) opened for reading as raw bytes: a host file through the system's file
// calls, or, for a game path "X:\NAME", the file NAME of the disc its drive letter maps to (the folder's
// file through the drive map, or the file of a disc image or drive through the disc source). No stream
// buffer, so opening and reading allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/disc_source.h"

namespace scene {

class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() { close(); }

    // Opens path read-only, a game path on the disc its letter maps to (in any letter case); false when it
    // cannot be opened or is not a regular file (a folder, a pipe, a device).
    bool open(const char* path);
    // After a failed open or read: its errno (EISDIR for a folder, ENODEV for another file that is not
    // regular), 0 when none failed.
    int error() const { return error_; }
    void close();
    // Reads up to `count` bytes, retrying short reads until the end of the file; returns the bytes read
    // (0 after an error).
    size_t read(void* into, size_t count);
    // Moves to an absolute offset; false on failure.
    bool seek(int64_t offset);
    // The file's length in bytes, or -1.
    int64_t length() const;

    // Tests only: the n-th seek from now (1 = the next) fails, as a seek on a failing disc would; 0 turns
    // this off. A seek on a regular file cannot fail otherwise.
    static void fail_seek_for_testing(int n);

private:
    platform::DiscFile file_{nullptr, -1, 0, 0, 0};
    bool open_ = false;
    int error_ = 0;
};

}  // namespace scene
