// The registry export text of the store: UTF-16LE decoded, logical lines joined over their continuations,
// entries parsed in place by offsets into the text, and a changed file written line by line.
#include "formats/registry_text.h"

#include <cstdio>
#include <cstring>

#include "formats/bytes.h"

namespace formats::regtext {

namespace {

constexpr char KeyPath[] = "HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora";
constexpr char Header5[] = "Windows Registry Editor Version 5.00";
constexpr char Header4[] = "REGEDIT4";
constexpr char LineEnd[] = "\r\n";
// A hex value's line is broken after the comma that takes it past this column, as exports break them.
constexpr size_t HexLineLimit = 76;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ci(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

void put_utf8(uint32_t code, char* t, size_t capacity, size_t& length) {
    if (length + 4 > capacity) return;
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

}  // namespace

size_t decode(const uint8_t* r, size_t count, char* text, size_t capacity) {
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
            put_utf8(unit, text, capacity, length);
        }
    } else {
        const size_t skip = count >= 3 && r[0] == 0xEF && r[1] == 0xBB && r[2] == 0xBF ? 3 : 0;
        length = count - skip < capacity ? count - skip : capacity;
        std::memmove(text, r + skip, length);  // the store decodes within one buffer
    }
    return length;
}

bool find_header(const char* t, size_t n, size_t* bodyStart) {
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
            *bodyStart = next;
            return equal_ci(t + b, e - b, Header5, sizeof Header5 - 1) ||
                   equal_ci(t + b, e - b, Header4, sizeof Header4 - 1);
        }
        pos = next;
    }
    *bodyStart = n;
    return true;
}

namespace {

// A logical line: one or more physical lines, joined where a value's line ends in a backslash.
struct Line {
    size_t begin;  // first byte of its first physical line
    size_t end;    // end of the last physical line's content, before its "\r\n"
    size_t next;   // first byte of the line after it
};

size_t first_non_space(const char* t, size_t pos, size_t end) {
    while (pos < end && is_space(t[pos])) ++pos;
    return pos;
}

// The next logical line at `pos` of the body; false at the end of the text. Only value lines (beginning
// with '"' or '@') continue, so that a comment ending in a backslash cannot swallow a key's header.
bool next_line(const Text& text, size_t& pos, Line& line) {
    const char* t = text.bytes;
    const size_t n = text.length;
    if (pos >= n) return false;
    line.begin = pos;
    const size_t lead = first_non_space(t, pos, n);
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

// Steps over line continuations (a backslash, blanks, the line end, the next line's indent).
void skip_continuations(Cursor& c) {
    const char* t = c.t;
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
        if (c.pos < c.end && is_space(c.t[c.pos])) {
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
    if (c.end - c.pos < length || !equal_ci(c.t + c.pos, length, word, length)) return false;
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
    while (c.pos < c.end && hex_digit(c.t[c.pos]) >= 0) {
        if (++digits > most) return false;
        v = v << 4 | static_cast<uint32_t>(hex_digit(c.t[c.pos]));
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
    char name[MaxNameBytes + 1];
    size_t nameLength;
    Cursor data;     // Entry: after the '='
};

void parse_line(const char* t, const Line& line, Parsed& p) {
    p.ours = false;
    p.named = false;
    p.nameLength = 0;
    const size_t b = first_non_space(t, line.begin, line.end);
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
    Cursor c{t, b, line.end};
    if (t[b] == '"') {
        bool tooLong = false;
        size_t i = b + 1;
        for (;;) {
            if (i >= line.end || t[i] == '\n') return;  // no closing quote: not a value
            char ch = t[i];
            if (ch == '"') break;
            if (ch == '\\' && i + 1 < line.end) ch = t[++i];
            if (p.nameLength < MaxNameBytes) {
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

}  // namespace

Data decode_data(Cursor c, uint8_t* into, uint32_t* count) {
    const char* t = c.t;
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

void scan_names(const Text& text, const char* const* names, size_t count, Scan* scans) {
    for (size_t i = 0; i < count; ++i) scans[i] = Scan{false, None, None, false, {text.bytes, 0, 0}};
    bool inKey = false;
    bool haveKey = false;
    size_t lastInKey = None;
    Parsed p;
    Line line;
    size_t pos = text.bodyStart;
    for (size_t ordinal = 0; next_line(text, pos, line); ++ordinal) {
        parse_line(text.bytes, line, p);
        if (p.kind == LineKind::Section) {
            inKey = p.ours;
            haveKey = haveKey || p.ours;
        }
        if (inKey && p.kind != LineKind::Blank) lastInKey = ordinal;
        if (!inKey || p.kind != LineKind::Entry || !p.named) continue;
        for (size_t i = 0; i < count; ++i) {
            if (!is_ours(p, inKey, names[i])) continue;
            scans[i].lastLine = ordinal;
            uint32_t bytes = 0;
            if (decode_data(p.data, nullptr, &bytes) != Data::Malformed) {
                scans[i].haveData = true;
                scans[i].data = p.data;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        scans[i].haveKey = haveKey;
        scans[i].lastInKey = lastInKey;
    }
}

Scan scan_for(const Text& text, const char* name) {
    Scan scan;
    scan_names(text, &name, 1, &scan);
    return scan;
}

namespace {

// The longest batch of changes of one rewrite.
constexpr size_t MaxChanges = 16;

void put(Sink& out, const char* bytes, size_t length) {
    if (out.overflow || out.failed) return;
    if (length > out.limit - out.total) {
        out.overflow = true;
        return;
    }
    out.total += length;
    while (length > 0) {
        if (out.length == out.capacity) {
            if (out.flush == nullptr) {
                out.overflow = true;
                return;
            }
            if (!out.flush(out)) {
                out.failed = true;
                return;
            }
            out.length = 0;
        }
        const size_t room = out.capacity - out.length;
        const size_t part = length < room ? length : room;
        std::memcpy(out.bytes + out.length, bytes, part);
        out.length += part;
        bytes += part;
        length -= part;
    }
}

void put_text(Sink& out, const char* text) { put(out, text, std::strlen(text)); }

// Copies a line as it was, each physical line ended by "\r\n".
void put_line(Sink& out, const char* t, const Line& line) {
    size_t pos = line.begin;
    for (;;) {
        const void* newline = std::memchr(t + pos, '\n', line.end - pos);
        size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - t) : line.end;
        const size_t next = end + 1;
        if (end > pos && t[end - 1] == '\r') --end;
        put(out, t + pos, end - pos);
        put_text(out, LineEnd);
        if (newline == nullptr) return;
        pos = next;
    }
}

void put_entry(Sink& out, const Change& change) {
    size_t lineStart = out.total;
    put_text(out, "\"");
    for (const char* n = change.name; *n != '\0'; ++n) {
        if (*n == '\\' || *n == '"') put_text(out, "\\");
        put(out, n, 1);
    }
    put_text(out, "\"=");
    char digits[16];
    if (change.dword) {
        const uint32_t value = le32(change.data);
        std::snprintf(digits, sizeof digits, "dword:%08x", value);
        put_text(out, digits);
    } else {
        put_text(out, "hex:");
        static constexpr char Hex[] = "0123456789abcdef";
        for (uint32_t i = 0; i < change.size && !out.overflow && !out.failed; ++i) {
            const char pair[2] = {Hex[change.data[i] >> 4], Hex[change.data[i] & 15]};
            put(out, pair, 2);
            if (i + 1 == change.size) break;
            put_text(out, ",");
            if (out.total - lineStart > HexLineLimit) {
                put_text(out, "\\\r\n  ");
                lineStart = out.total - 2;
            }
        }
    }
    put_text(out, LineEnd);
}

// The change that names the parsed line's value in the key, or None.
size_t change_of(const Parsed& p, bool inKey, const Change* changes, size_t count) {
    if (!inKey || p.kind != LineKind::Entry || !p.named) return None;
    for (size_t i = 0; i < count; ++i) {
        if (is_ours(p, inKey, changes[i].name)) return i;
    }
    return None;
}

}  // namespace

size_t rewrite(const Text& text, const Change* changes, size_t count, Sink& out) {
    if (count > MaxChanges) return None;
    const char* names[MaxChanges] = {};
    Scan scans[MaxChanges];
    for (size_t i = 0; i < count; ++i) names[i] = changes[i].name;
    scan_names(text, names, count, scans);
    const bool haveKey = count > 0 && scans[0].haveKey;
    const size_t lastInKey = count > 0 ? scans[0].lastInKey : None;
    Parsed p;
    Line line;
    put_text(out, Header5);
    put_text(out, LineEnd);
    bool lastBlank = false;
    bool inKey = false;
    size_t pos = text.bodyStart;
    for (size_t ordinal = 0; next_line(text, pos, line) && !out.overflow && !out.failed; ++ordinal) {
        parse_line(text.bytes, line, p);
        if (p.kind == LineKind::Section) inKey = p.ours;
        const size_t which = change_of(p, inKey, changes, count);
        if (which != None) {
            if (!changes[which].remove && ordinal == scans[which].lastLine) put_entry(out, changes[which]);
        } else {
            put_line(out, text.bytes, line);
            lastBlank = p.kind == LineKind::Blank;
        }
        if (ordinal != lastInKey) continue;
        for (size_t i = 0; i < count; ++i) {
            if (!changes[i].remove && scans[i].lastLine == None) put_entry(out, changes[i]);
        }
    }
    bool adding = false;
    for (size_t i = 0; i < count; ++i) adding = adding || !changes[i].remove;
    if (adding && !haveKey) {
        if (!lastBlank) put_text(out, LineEnd);
        put_text(out, "[");
        put_text(out, KeyPath);
        put_text(out, "]");
        put_text(out, LineEnd);
        for (size_t i = 0; i < count; ++i) {
            if (!changes[i].remove) put_entry(out, changes[i]);
        }
        put_text(out, LineEnd);
    }
    if (!out.overflow && !out.failed && out.flush != nullptr && out.length > 0) {
        if (!out.flush(out)) out.failed = true;
        out.length = 0;
    }
    return out.overflow || out.failed ? None : out.total;
}

size_t rewrite(const Text& text, const Change& change, char* bytes, size_t capacity) {
    Sink sink{bytes, capacity, capacity, nullptr, nullptr, 0, 0, false, false};
    return rewrite(text, &change, 1, sink);
}

}  // namespace formats::regtext
