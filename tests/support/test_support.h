// Shared helpers of the tests: the shared buffers, the headless platform's records, temporary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Allocates the shared buffers once for the test process and forgets every headless record; quiets the
// information box's echo on stderr.
void fresh_platform();

// A folder of its own under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to NAME in the folder and returns its full path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

// The information box texts shown since the last fresh_platform, oldest first.
std::vector<std::string> info_texts();

// Normalised correlation of SOURCE with the left channel of interleaved stereo samples from frame AT on,
// over COUNT samples (0 when either is silent).
double correlation(const std::vector<int16_t>& stereo, size_t at, const std::vector<int16_t>& source, size_t count);

// The whole contents of a file ("" when it cannot be read).
std::string slurp(const std::filesystem::path& path);

// A program run as a user runs it: its exit status (-1 when it did not exit) and what it printed.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};
// Runs `program` with the arguments (each quoted for the shell; the tests pass no quotes in them), its
// output kept in DIR.
ToolRun run_program(const std::string& program, const TempDir& dir, const std::vector<std::string>& args);

// How many times a file was moved onto the name of `file` (one atomic replace each) while `action` ran.
int replaces_of(const std::filesystem::path& file, const std::function<void()>& action);

}  // namespace test_support

#include "authoring/scene_writer.h"

namespace test_support {

// A small well-formed scene: two cells of patterns, one full frame map, the program 80 00 (End).
authoring::SceneSource small_scene();

// A scene file of the given blocks, written to DIR/NAME.
std::string write_scene_file(const TempDir& dir, const std::string& name, const std::vector<authoring::BlockSource>& blocks);

}  // namespace test_support
