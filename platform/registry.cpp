// The store file: read whole into fixed buffers at every access (UTF-16LE decoded to UTF-8), walked line by
// line, and written back in UTF-8 through a temporary file in the same folder that replaces it by rename.
#include "platform/registry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char KeyPath[] = "HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora";
constexpr char Header5[] = "Windows Registry Editor Version 5.00";
constexpr char Header4[] = "REGEDIT4";
constexpr char LineEnd[] = "\r\n";
// UTF-16 text grows by at most half when written as UTF-8 (two bytes become at most three).
constexpr size_t MaxTextBytes = MaxStoreBytes / 2 * 3 + 4;
// A hex value's line is broken after the comma that takes it past this column, as exports break them.
constexpr size_t HexLineLimit = 76;
constexpr size_t None = static_cast<size_t>(-1);

enum class FileState : uint8_t {
    Missing,     // no file: the key does not exist; a write creates the file
    Readable,    // an export, or an empty file: read and rewritten
    TooLong,     // longer than MaxStoreBytes: read as far as that, never rewritten
    Foreign,     // not a registry export: nothing is read from it, nothing is written over it
    Unreadable,  // cannot be opened or read, or is not a regular file
    Disabled,    // no usable path
};

struct Store {
    std::mutex lock;
    char path[MaxStorePath];
    bool resolved;      // path has been set or resolved to the default
    bool usingDefault;  // path is the default one, whose folders are created by the first write
    FileState state;
    int readError;                   // errno of an Unreadable file
    mode_t mode;                     // permission bits of the file as read
    uint8_t raw[MaxStoreBytes + 1];  // the file's bytes; one more than the limit shows a file too long
    char text[MaxTextBytes];         // the file as UTF-8
    size_t textLength;
    size_t bodyStart;  // first byte after the header line
    char out[MaxStoreBytes];
    size_t outLength;
    bool outOverflow;
    bool failureShown;  // a write failure was reported and no write has succeeded since
};

Store store;

// ---- Path ----------------------------------------------------------------------------------------------

bool fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

// $XDG_CONFIG_HOME/pelora/pelora.reg, or ~/.config/pelora/pelora.reg; "" when no home is known.
void resolve_default() {
    store.usingDefault = true;
    store.path[0] = '\0';
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, so that the store does not move with the working folder.
    if (config != nullptr && config[0] == '/') {
        if (!fits(std::snprintf(store.path, sizeof store.path, "%s/pelora/pelora.reg", config), sizeof store.path))
            store.path[0] = '\0';
        return;
    }
    const char* home = std::getenv("HOME");
    char entryText[4096];
    passwd entry;
    passwd* found = nullptr;
    if ((home == nullptr || home[0] != '/') &&
        ::getpwuid_r(::getuid(), &entry, entryText, sizeof entryText, &found) == 0 && found != nullptr)
        home = found->pw_dir;
    if (home == nullptr || home[0] != '/') return;
    if (!fits(std::snprintf(store.path, sizeof store.path, "%s/.config/pelora/pelora.reg", home), sizeof store.path))
        store.path[0] = '\0';
}

void ensure_path() {
    if (store.resolved) return;
    resolve_default();
    store.resolved = true;
}

// ---- Reading the file ----------------------------------------------------------------------------------

void put_utf8(uint32_t code, size_t& length) {
    char* t = store.text;
    if (length + 4 > MaxTextBytes) return;
    if (code < 0x80) {
        t[length++] = static_cast<char>(code);
    } else if (code < 0x800) {
        t[length++] = static_cast<char>(0xC0 | code >> 6);
        t[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        t[length++] = static_cast<char>(0xE0 | code >> 12);
        t[length++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        t[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        t[length++] = static_cast<char>(0xF0 | code >> 18);
        t[length++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        t[length++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        t[length++] = static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The raw bytes as UTF-8 text: UTF-16LE after its byte-order mark is converted (an unpaired surrogate
// becomes U+FFFD, an odd last byte is dropped); anything else is taken as it is, after a UTF-8 mark.
void decode_raw(size_t count) {
    const uint8_t* r = store.raw;
    size_t length = 0;
    if (count >= 2 && r[0] == 0xFF && r[1] == 0xFE) {
        for (size_t i = 2; i + 1 < count;) {
            uint32_t unit = r[i] | static_cast<uint32_t>(r[i + 1]) << 8;
            i += 2;
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
                const uint32_t low = r[i] | static_cast<uint32_t>(r[i + 1]) << 8;
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                } else {
                    unit = 0xFFFD;
                }
            } else if (unit >= 0xD800 && unit < 0xE000) {
                unit = 0xFFFD;
            }
            put_utf8(unit, length);
        }
    } else {
        const size_t skip = count >= 3 && r[0] == 0xEF && r[1] == 0xBB && r[2] == 0xBF ? 3 : 0;
        length = count - skip;
        std::memcpy(store.text, r + skip, length);
    }
    store.textLength = length;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ci(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Finds the header line: the first line that is not blank must be one of the two headers. Sets bodyStart
// and returns true; false for text that is not a registry export. An empty or blank text is an empty store.
bool find_header() {
    const char* t = store.text;
    const size_t n = store.textLength;
    size_t pos = 0;
    while (pos < n) {
        const void* newline = std::memchr(t + pos, '\n', n - pos);
        const size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - t) : n;
        size_t b = pos;
        size_t e = end;
        while (b < e && is_space(t[b])) ++b;
        while (e > b && is_space(t[e - 1])) --e;
        const size_t next = newline != nullptr ? end + 1 : n;
        if (b < e) {
            store.bodyStart = next;
            return equal_ci(t + b, e - b, Header5, sizeof Header5 - 1) ||
                   equal_ci(t + b, e - b, Header4, sizeof Header4 - 1);
        }
        pos = next;
    }
    store.bodyStart = n;
    return true;
}

// Reads the store file into the text buffer and sets its state.
void load() {
    store.textLength = 0;
    store.bodyStart = 0;
    store.readError = 0;
    if (store.path[0] == '\0') {
        store.state = FileState::Disabled;
        return;
    }
    // Without blocking: a named pipe at the store's path must not hold the program.
    const int fd = ::open(store.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        store.readError = errno;
        store.state = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
        return;
    }
    struct stat info;
    const bool statted = ::fstat(fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        store.readError = !statted ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        store.state = FileState::Unreadable;
        return;
    }
    store.mode = info.st_mode & 07777;
    size_t count = 0;
    while (count < sizeof store.raw) {
        const ssize_t got = ::read(fd, store.raw + count, sizeof store.raw - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            store.readError = errno;
            ::close(fd);
            store.state = FileState::Unreadable;
            return;
        }
        if (got == 0) break;
        count += static_cast<size_t>(got);
    }
    ::close(fd);
    const bool tooLong = count > MaxStoreBytes;
    decode_raw(tooLong ? MaxStoreBytes : count);
    if (tooLong) {
        // The line cut by the limit is dropped, so that a cut value never reads as a shorter one.
        const char* t = store.text;
        size_t keep = store.textLength;
        while (keep > 0 && t[keep - 1] != '\n') --keep;
        store.textLength = keep;
    }
    if (!find_header()) {
        store.textLength = 0;
        store.bodyStart = 0;
        store.state = FileState::Foreign;
        return;
    }
    store.state = tooLong ? FileState::TooLong : FileState::Readable;
}

// ---- Lines ---------------------------------------------------------------------------------------------

// A logical line: one or more physical lines, joined where a value's line ends in a backslash.
struct Line {
    size_t begin;  // first byte of its first physical line
    size_t end;    // end of the last physical line's content, before its "\r\n"
    size_t next;   // first byte of the line after it
};

size_t first_non_space(size_t pos, size_t end) {
    while (pos < end && is_space(store.text[pos])) ++pos;
    return pos;
}

// The next logical line at `pos` of the body; false at the end of the text. Only value lines (beginning
// with '"' or '@') continue, so that a comment ending in a backslash cannot swallow a key's header.
bool next_line(size_t& pos, Line& line) {
    const char* t = store.text;
    const size_t n = store.textLength;
    if (pos >= n) return false;
    line.begin = pos;
    const size_t lead = first_non_space(pos, n);
    const bool continues = lead < n && (t[lead] == '"' || t[lead] == '@');
    for (;;) {
        const void* newline = std::memchr(t + pos, '\n', n - pos);
        size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - t) : n;
        const size_t next = newline != nullptr ? end + 1 : n;
        if (end > pos && t[end - 1] == '\r') --end;
        size_t last = end;
        while (last > pos && is_space(t[last - 1])) --last;
        if (continues && last > pos && t[last - 1] == '\\' && next < n) {
            pos = next;
            continue;
        }
        line.end = end;
        line.next = next;
        pos = next;
        return true;
    }
}

// A reading position inside one logical line.
struct Cursor {
    size_t pos;
    size_t end;
};

// Steps over line continuations (a backslash, blanks, the line end, the next line's indent).
void skip_continuations(Cursor& c) {
    const char* t = store.text;
    while (c.pos < c.end && t[c.pos] == '\\') {
        size_t p = c.pos + 1;
        while (p < c.end && is_space(t[p])) ++p;
        if (p >= c.end || t[p] != '\n') return;
        ++p;
        while (p < c.end && is_space(t[p])) ++p;
        c.pos = p;
    }
}

void skip_blanks(Cursor& c) {
    for (;;) {
        skip_continuations(c);
        if (c.pos < c.end && is_space(store.text[c.pos])) {
            ++c.pos;
        } else {
            return;
        }
    }
}

bool at_end(Cursor c) {
    skip_blanks(c);
    return c.pos >= c.end;
}

bool take_word(Cursor& c, const char* word) {
    const size_t length = std::strlen(word);
    if (c.end - c.pos < length || !equal_ci(store.text + c.pos, length, word, length)) return false;
    c.pos += length;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 1 to `most` hex digits; false when there is none or more follow.
bool take_hex(Cursor& c, size_t most, uint32_t* value) {
    uint32_t v = 0;
    size_t digits = 0;
    while (c.pos < c.end && hex_digit(store.text[c.pos]) >= 0) {
        if (++digits > most) return false;
        v = v << 4 | static_cast<uint32_t>(hex_digit(store.text[c.pos]));
        ++c.pos;
    }
    *value = v;
    return digits > 0;
}

enum class LineKind : uint8_t { Blank, Section, Entry, Other };

struct Parsed {
    LineKind kind;
    bool ours;       // Section: the header of the store's key
    bool named;      // Entry: a name that can be compared (not the default value "@", not too long)
    char name[MaxValueNameBytes + 1];
    size_t nameLength;
    Cursor data;     // Entry: after the '='
};

void parse_line(const Line& line, Parsed& p) {
    const char* t = store.text;
    p.ours = false;
    p.named = false;
    p.nameLength = 0;
    const size_t b = first_non_space(line.begin, line.end);
    if (b >= line.end) {
        p.kind = LineKind::Blank;
        return;
    }
    if (t[b] == '[') {
        p.kind = LineKind::Section;
        size_t e = line.end;
        while (e > b && is_space(t[e - 1])) --e;
        p.ours = e - b >= 2 && t[e - 1] == ']' && equal_ci(t + b + 1, e - b - 2, KeyPath, sizeof KeyPath - 1);
        return;
    }
    p.kind = LineKind::Other;
    Cursor c{b, line.end};
    if (t[b] == '"') {
        bool tooLong = false;
        size_t i = b + 1;
        for (;;) {
            if (i >= line.end || t[i] == '\n') return;  // no closing quote: not a value
            char ch = t[i];
            if (ch == '"') break;
            if (ch == '\\' && i + 1 < line.end) ch = t[++i];
            if (p.nameLength < MaxValueNameBytes) {
                p.name[p.nameLength++] = ch;
            } else {
                tooLong = true;
            }
            ++i;
        }
        p.named = !tooLong;
        c.pos = i + 1;
    } else if (t[b] == '@') {
        c.pos = b + 1;
    } else {
        return;
    }
    skip_blanks(c);
    if (c.pos >= c.end || t[c.pos] != '=') {
        p.named = false;
        return;
    }
    ++c.pos;
    p.kind = LineKind::Entry;
    p.data = c;
}

bool is_ours(const Parsed& p, bool inKey, const char* name) {
    return inKey && p.kind == LineKind::Entry && p.named &&
           equal_ci(p.name, p.nameLength, name, std::strlen(name));
}

enum class Data : uint8_t { Bytes, Deleted, Malformed };

// Decodes an entry's data: dword:, hex:, hex(N): and "string" (its bytes and a terminating zero, as the
// system's byte-string query gives them); "-" marks a deleted value. Counts the bytes into *count and
// stores them into `into` when it is given (the caller has checked the count first).
Data decode_data(Cursor c, uint8_t* into, uint32_t* count) {
    const char* t = store.text;
    *count = 0;
    skip_blanks(c);
    if (take_word(c, "dword:")) {
        uint32_t value = 0;
        if (!take_hex(c, 8, &value) || !at_end(c)) return Data::Malformed;
        if (into != nullptr) {
            for (int i = 0; i < 4; ++i) into[i] = static_cast<uint8_t>(value >> (8 * i));
        }
        *count = 4;
        return Data::Bytes;
    }
    if (take_word(c, "hex")) {
        uint32_t kind = 0;
        if (c.pos < c.end && t[c.pos] == '(') {
            ++c.pos;
            if (!take_hex(c, 8, &kind) || c.pos >= c.end || t[c.pos] != ')') return Data::Malformed;
            ++c.pos;
        }
        if (c.pos >= c.end || t[c.pos] != ':') return Data::Malformed;
        ++c.pos;
        skip_blanks(c);
        if (c.pos >= c.end) return Data::Bytes;
        for (;;) {
            uint32_t byte = 0;
            skip_continuations(c);
            if (!take_hex(c, 2, &byte)) return Data::Malformed;
            if (into != nullptr) into[*count] = static_cast<uint8_t>(byte);
            ++*count;
            skip_blanks(c);
            if (c.pos >= c.end) return Data::Bytes;
            if (t[c.pos] != ',') return Data::Malformed;
            ++c.pos;
            skip_blanks(c);
            if (c.pos >= c.end) return Data::Malformed;  // a list cut after its comma
        }
    }
    if (c.pos < c.end && t[c.pos] == '"') {
        size_t i = c.pos + 1;
        for (;;) {
            if (i >= c.end || t[i] == '\n') return Data::Malformed;
            char ch = t[i];
            if (ch == '"') break;
            if (ch == '\\' && i + 1 < c.end) ch = t[++i];
            if (into != nullptr) into[*count] = static_cast<uint8_t>(ch);
            ++*count;
            ++i;
        }
        c.pos = i + 1;
        if (!at_end(c)) return Data::Malformed;
        if (into != nullptr) into[*count] = 0;
        ++*count;
        return Data::Bytes;
    }
    if (c.pos < c.end && t[c.pos] == '-') {
        ++c.pos;
        if (at_end(c)) return Data::Deleted;
    }
    return Data::Malformed;
}

// Where a name stands in the key, from one walk of the body.
struct Scan {
    bool haveKey;
    size_t lastLine;   // ordinal of the name's last line in the key, or None
    size_t lastInKey;  // ordinal of the last line of the key's last section that is not blank, or None
    bool haveData;     // a line of the name in the key is well formed
    Cursor data;       // the data of the last such line: the value, as importing the file would leave it
};

Scan scan_for(const char* name) {
    Scan scan{false, None, None, false, {0, 0}};
    bool inKey = false;
    Parsed p;
    Line line;
    size_t pos = store.bodyStart;
    for (size_t ordinal = 0; next_line(pos, line); ++ordinal) {
        parse_line(line, p);
        if (p.kind == LineKind::Section) {
            inKey = p.ours;
            scan.haveKey = scan.haveKey || p.ours;
        }
        if (inKey && p.kind != LineKind::Blank) scan.lastInKey = ordinal;
        if (!is_ours(p, inKey, name)) continue;
        scan.lastLine = ordinal;
        uint32_t count = 0;
        if (decode_data(p.data, nullptr, &count) != Data::Malformed) {
            scan.haveData = true;
            scan.data = p.data;
        }
    }
    return scan;
}

// ---- Writing the file ----------------------------------------------------------------------------------

void put(const char* bytes, size_t length) {
    if (store.outOverflow || length > sizeof store.out - store.outLength) {
        store.outOverflow = true;
        return;
    }
    std::memcpy(store.out + store.outLength, bytes, length);
    store.outLength += length;
}

void put_text(const char* text) { put(text, std::strlen(text)); }

// Copies a line as it was, each physical line ended by "\r\n".
void put_line(const Line& line) {
    const char* t = store.text;
    size_t pos = line.begin;
    for (;;) {
        const void* newline = std::memchr(t + pos, '\n', line.end - pos);
        size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - t) : line.end;
        const size_t next = end + 1;
        if (end > pos && t[end - 1] == '\r') --end;
        put(t + pos, end - pos);
        put_text(LineEnd);
        if (newline == nullptr) return;
        pos = next;
    }
}

// The value change a rewrite makes.
struct Change {
    bool remove;
    int kind;
    const char* name;
    const uint8_t* data;
    uint32_t size;
};

void put_entry(const Change& change) {
    const size_t lineStart0 = store.outLength;
    put_text("\"");
    for (const char* n = change.name; *n != '\0'; ++n) {
        if (*n == '\\' || *n == '"') put_text("\\");
        put(n, 1);
    }
    put_text("\"=");
    char digits[16];
    if (change.kind == NumberValue) {
        const uint8_t* d = change.data;
        const uint32_t value = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
        std::snprintf(digits, sizeof digits, "dword:%08x", value);
        put_text(digits);
    } else {
        put_text("hex:");
        size_t lineStart = lineStart0;
        for (uint32_t i = 0; i < change.size && !store.outOverflow; ++i) {
            std::snprintf(digits, sizeof digits, "%02x", change.data[i]);
            put_text(digits);
            if (i + 1 == change.size) break;
            put_text(",");
            if (store.outLength - lineStart > HexLineLimit) {
                put_text("\\\r\n  ");
                lineStart = store.outLength - 2;
            }
        }
    }
    put_text(LineEnd);
}

// Builds the new file in `out`: the header of version 5.00, then the body as it was, with the value of
// `change.name` replaced in place (the last of its lines in the key; any others dropped), or added at the
// end of the key's last section, or, for a removal, all of its lines dropped. A missing key is added at
// the end.
void rewrite(const Change& change) {
    store.outLength = 0;
    store.outOverflow = false;

    const Scan scan = scan_for(change.name);
    Parsed p;
    Line line;
    put_text(Header5);
    put_text(LineEnd);
    bool lastBlank = false;
    bool inKey = false;
    size_t pos = store.bodyStart;
    for (size_t ordinal = 0; next_line(pos, line); ++ordinal) {
        parse_line(line, p);
        if (p.kind == LineKind::Section) inKey = p.ours;
        if (is_ours(p, inKey, change.name)) {
            if (!change.remove && ordinal == scan.lastLine) put_entry(change);
        } else {
            put_line(line);
            lastBlank = p.kind == LineKind::Blank;
        }
        if (!change.remove && scan.lastLine == None && ordinal == scan.lastInKey) put_entry(change);
    }
    if (!change.remove && !scan.haveKey) {
        if (!lastBlank) put_text(LineEnd);
        put_text("[");
        put_text(KeyPath);
        put_text("]");
        put_text(LineEnd);
        put_entry(change);
        put_text(LineEnd);
    }
}

void report_failure(const char* why) {
    if (store.failureShown) return;
    store.failureShown = true;
    std::fprintf(stderr, "pelora: the store %s was not written: %s\n", store.path[0] != '\0' ? store.path : "(none)",
                 why);
}

// Creates the folders above `path` that are missing, private to the user as configuration folders are.
void make_folders(const char* path) {
    char folder[MaxStorePath];
    std::snprintf(folder, sizeof folder, "%s", path);
    for (char* slash = std::strchr(folder + 1, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        ::mkdir(folder, 0700);
        *slash = '/';
    }
}

bool write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

// Replaces the store file by the output: a temporary file beside it is written, flushed to the disc and
// renamed over it, and the folder is flushed, so a crash at any moment leaves the old file or the new one.
// Returns 0 or the errno of the failure.
int replace_file() {
    char target[PATH_MAX];
    struct stat link;
    // A store reached through a symbolic link (a configuration kept elsewhere) is replaced where it lives,
    // so that the link stays.
    if (::lstat(store.path, &link) != 0 || !S_ISLNK(link.st_mode) || ::realpath(store.path, target) == nullptr)
        std::snprintf(target, sizeof target, "%s", store.path);
    char temporary[PATH_MAX];
    if (!fits(std::snprintf(temporary, sizeof temporary, "%s.XXXXXX", target), sizeof temporary)) return ENAMETOOLONG;
    const int fd = ::mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return errno;
    if (store.state == FileState::Readable) ::fchmod(fd, store.mode);
    int error = 0;
    if (!write_all(fd, store.out, store.outLength) || ::fsync(fd) != 0) error = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary, target) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary);
        return error;
    }
    char* slash = std::strrchr(target, '/');
    if (slash == target) {
        slash[1] = '\0';
    } else if (slash != nullptr) {
        *slash = '\0';
    } else {
        std::snprintf(target, sizeof target, ".");
    }
    const int folder = ::open(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

// Writes the change if the file may be rewritten and the result fits.
void commit(const Change& change) {
    char why[160];
    switch (store.state) {
        case FileState::Missing:
        case FileState::Readable:
            break;
        case FileState::TooLong:
            std::snprintf(why, sizeof why, "it is longer than %zu bytes", MaxStoreBytes);
            report_failure(why);
            return;
        case FileState::Foreign:
            report_failure("it is not a registry export, so it is left as it is");
            return;
        case FileState::Unreadable:
            std::snprintf(why, sizeof why, "it cannot be read (%s)", std::strerror(store.readError));
            report_failure(why);
            return;
        case FileState::Disabled:
            report_failure("no store path is known (set HOME or XDG_CONFIG_HOME, or give --store FILE)");
            return;
    }
    rewrite(change);
    if (store.outOverflow) {
        std::snprintf(why, sizeof why, "it would grow beyond %zu bytes", MaxStoreBytes);
        report_failure(why);
        return;
    }
    if (store.usingDefault) make_folders(store.path);
    const int error = replace_file();
    if (error != 0) {
        report_failure(std::strerror(error));
        return;
    }
    store.failureShown = false;
}

// Whether `name` can be written as a value's name: 1 to MaxValueNameBytes bytes, no control codes.
bool writable_name(const char* name) {
    if (name == nullptr) return false;
    size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (static_cast<unsigned char>(name[length]) < 0x20 || length >= MaxValueNameBytes) return false;
    }
    return length > 0;
}

}  // namespace

void set_store_path(const char* path) {
    std::lock_guard<std::mutex> guard(store.lock);
    store.resolved = true;
    store.failureShown = false;
    if (path == nullptr || path[0] == '\0') {
        resolve_default();
        return;
    }
    store.usingDefault = false;
    if (!fits(std::snprintf(store.path, sizeof store.path, "%s", path), sizeof store.path)) store.path[0] = '\0';
}

const char* store_path() {
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    return store.path;
}

int write_value(int kind, const char* name, const void* data, uint32_t size) {
    if ((kind != BinaryValue && kind != NumberValue) || !writable_name(name)) return 0;
    if (data == nullptr && (kind == NumberValue || size > 0)) return 0;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    const Change change{false, kind, name, static_cast<const uint8_t*>(data), kind == NumberValue ? 4u : size};
    commit(change);
    return 0;
}

int read_value(const char* name, void* buffer, uint32_t capacity, uint32_t* size) {
    if (name == nullptr) return -1;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    const Scan scan = scan_for(name);
    uint32_t count = 0;
    if (!scan.haveData || decode_data(scan.data, nullptr, &count) != Data::Bytes || count > capacity) return -1;
    if (count > 0) {
        if (buffer == nullptr) return -1;
        decode_data(scan.data, static_cast<uint8_t*>(buffer), &count);
    }
    if (size != nullptr) *size = count;
    return 0;
}

int delete_value(const char* name) {
    if (name == nullptr) return -1;
    std::lock_guard<std::mutex> guard(store.lock);
    ensure_path();
    load();
    const Scan scan = scan_for(name);
    if (!scan.haveKey) return -1;
    if (scan.lastLine != None) commit(Change{true, 0, name, nullptr, 0});
    return 0;
}

}  // namespace platform
