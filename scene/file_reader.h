// A scene file opened for reading as raw bytes, through the system's file calls directly: no stream
// buffer, so opening and reading allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scene {

class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() { close(); }

    // Opens path read-only, a game path through the drive map (platform::host_path); false when it cannot
    // be opened or is not a regular file (a folder, a pipe, a device).
    bool open(const char* path);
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
    int fd_ = -1;
};

}  // namespace scene
