// file_kind: the signatures of the files most often dropped on a player by mistake.
#include "formats/file_kind.h"

#include <cstring>

namespace formats {

namespace {

struct Signature {
    size_t at;
    const char* bytes;
    size_t length;
    const char* kind;
};

const Signature Signatures[] = {
    {0, "\x89PNG\r\n\x1a\n", 8, "a PNG picture"},
    {0, "GIF8", 4, "a GIF picture"},
    {0, "\xff\xd8\xff", 3, "a JPEG picture"},
    {0, "BM", 2, "a BMP picture"},
    {0, "fLaC", 4, "a FLAC sound"},
    {0, "OggS", 4, "an Ogg file"},
    {0, "ID3", 3, "an MP3 sound"},
    {0, "PK\x03\x04", 4, "a ZIP archive"},
    {0, "%PDF", 4, "a PDF document"},
    {0, "\x7f" "ELF", 4, "a program"},
};

bool riff(const uint8_t* head, size_t size, const char* form) {
    return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, form, 4) == 0;
}

bool text(const uint8_t* head, size_t size) {
    if (size == 0) return false;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = head[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0x7f) return false;
    }
    return true;
}

}  // namespace

const char* file_kind(const uint8_t* head, size_t size) {
    if (riff(head, size, "WAVE")) return "a WAVE sound";
    if (riff(head, size, "AVI ")) return "an AVI video";
    for (const Signature& s : Signatures) {
        if (size >= s.at + s.length && std::memcmp(head + s.at, s.bytes, s.length) == 0) return s.kind;
    }
    // An MP3 stream without a tag starts on a frame's sync word.
    if (size >= 2 && head[0] == 0xff && (head[1] & 0xe0) == 0xe0) return "an MP3 sound";
    if (text(head, size)) return "a text file";
    return nullptr;
}

}  // namespace formats
