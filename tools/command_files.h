// Where a command's input comes from and where its results go: "-" as standard input or output, and the
// one overwrite rule of every command: an output file that exists or an output folder that is not empty
// is refused unless --force is given, and an output that is one of the command's inputs is always refused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/result.h"

namespace tools {

// Whether PATH names standard input or output.
bool is_standard(const std::string& path);

// Far more than any scene file or manifest the player or the builder takes.
constexpr size_t MostStandardInput = size_t{64} << 20;

// An input named on the command line: a file, or "-" for standard input, which is read whole (at most
// MostStandardInput bytes) into a temporary file named SPOOLNAME that goes when this does.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    formats::Result<> open(const std::string& given, const char* spoolName = "stdin.DAT");
    const std::string& path() const { return path_; }  // what to read
    const std::string& name() const { return name_; }  // what messages call it
    bool standard() const { return !folder_.empty(); }

private:
    std::string path_;
    std::string name_;
    std::string folder_;  // the temporary folder of standard input's copy
};

// Opens GIVEN into INPUT; when it cannot, says why on stderr and returns false (the command then ends
// Refused).
bool open_or_refuse(InputFile& input, const std::string& given);

// The overwrite rule for an output file OUT ("-" passes): refused when it is one of INPUTS, is a folder,
// or exists as a regular file without FORCE. Devices and pipes are written as they are.
formats::Result<> check_output_file(const std::string& out, const std::vector<std::string>& inputs, bool force);

// The overwrite rule for an output folder DIR: refused when it is "-", is an input folder or holds an
// input (file or folder), is a file, or is not empty without FORCE.
formats::Result<> check_output_folder(const std::string& dir, const std::vector<std::string>& inputs, bool force);

// Whether INNER is OUTER or lies inside it, both as they resolve on the disk.
bool lies_within(const std::string& inner, const std::string& outer);

// Writes BYTES to standard output. False when it could not; a reader that went away is noted, not told.
bool write_standard_output(const void* bytes, size_t count);

// Notes that standard output's reader went away (EPIPE), and whether it did: the command then ends
// quietly, as a filter on a closed pipe does, by SIGPIPE.
void note_closed_output();
bool output_closed();

// Notes a reader of standard output that has gone (a pipe or socket whose other end is closed), for
// writers that cannot tell it from their own writes (giflib's).
void note_if_output_gone();

}  // namespace tools
