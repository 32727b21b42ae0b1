// What kind of file a few bytes of its head show, in words ("a PNG picture"), for messages that tell a
// user why a file was refused. Knows only the signatures of common formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

// The words for the kind of file that begins with `head` (its first `size` bytes, 16 or more for every
// signature), or nullptr when none is known. Text (UTF-8 without control codes but tabs and line ends) is
// "a text file".
const char* file_kind(const uint8_t* head, size_t size);

}  // namespace formats
