// The text of the store file in the registry export format: its lines and values read where they stand,
// and the text of a changed file built line by line. No files, no locks and no buffers of its own: the
// store (platform/registry.cpp) owns them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats::regtext {

constexpr size_t None = static_cast<size_t>(-1);

// The file as UTF-8 (not terminated), and the first byte after its header line.
struct Text {
    const char* bytes;
    size_t length;
    size_t bodyStart;
};

// The file's bytes as UTF-8 text into `text` (`capacity` bytes; count / 2 * 3 + 4 always suffice): UTF-16LE
// after its byte-order mark is converted (an unpaired surrogate becomes U+FFFD, an odd last byte is
// dropped); anything else is taken as it is, after a UTF-8 mark. Returns the text's length.
size_t decode(const uint8_t* raw, size_t count, char* text, size_t capacity);
// Finds the header line: the first line that is not blank must be "REGEDIT4" or "Windows Registry Editor
// Version 5.00". Sets *bodyStart after it and returns true; false for a text that is not an export. A blank
// text is an empty store.
bool find_header(const char* text, size_t length, size_t* bodyStart);

// A reading position inside one logical line of a text.
struct Cursor {
    const char* t;
    size_t pos;
    size_t end;
};

// Where a value name stands in the key "HKEY_CURRENT_USER\Software\Hobrin\Pelora" (names and key matched
// in any letter case), from one walk of the body.
struct Scan {
    bool haveKey;
    size_t lastLine;   // ordinal of the name's last line in the key, or None
    size_t lastInKey;  // ordinal of the last line of the key's last section that is not blank, or None
    bool haveData;     // a line of the name in the key is well formed
    Cursor data;       // the data of the last such line: the value, as importing the file would leave it
};
Scan scan_for(const Text& text, const char* name);
// The scans of `count` names from one walk of the body (scans[i] for names[i]).
void scan_names(const Text& text, const char* const* names, size_t count, Scan* scans);

enum class Data : uint8_t { Bytes, Deleted, Malformed };
// Decodes a value's data: dword:, hex:, hex(N): and "string" (its bytes and a terminating zero, as the
// system's byte-string query gives them); "-" marks a deleted value. Counts the bytes into *count and
// stores them into `into` when it is given (the caller has checked the count first).
Data decode_data(Cursor data, uint8_t* into, uint32_t* count);

// The longest value name, in bytes, that a line is read with (longer names never match).
constexpr size_t MaxNameBytes = 255;

// A value change: written (as hex: bytes, or as a dword: 4 little-endian bytes) or removed.
struct Change {
    bool remove;
    bool dword;
    const char* name;
    const uint8_t* data;
    uint32_t size;
};
// Where a rewritten file goes: `bytes` is filled and handed to `flush` whenever it is full and at the
// end (no flush: the text must fit `capacity`). More than `limit` bytes in all is an overflow.
struct Sink {
    char* bytes;
    size_t capacity;
    size_t limit;
    bool (*flush)(Sink& sink);  // writes bytes[0, length); false on a failure, which ends the rewrite
    void* context;
    size_t length;   // bytes waiting in `bytes`
    size_t total;    // bytes put in all
    bool overflow;   // the text grew past `limit` (or `capacity` without flush)
    bool failed;     // flush failed
};
// Builds the changed file: the version 5.00 header, then the body as it was, each line ended by "\r\n",
// with each value's line replaced in place (the last of its lines in the key; any others dropped), or
// added after the key's last line in the order of the changes, or, for a removal, all of its lines
// dropped; a missing key is added at the end with the values written. The changes name distinct values.
// Returns the length, or None on an overflow or a failed flush.
size_t rewrite(const Text& text, const Change* changes, size_t count, Sink& sink);
// One change into a buffer of `capacity` bytes; the length, or None when it does not fit.
size_t rewrite(const Text& text, const Change& change, char* out, size_t capacity);

}  // namespace formats::regtext
