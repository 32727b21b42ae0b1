// The store: the registry key "Software\Hobrin\Pelora" kept as a Windows registry export file. Values are
// held in a fixed table, read from the file at the first access and written back whole, atomically
// (temporary file, fsync, rename), after every change.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr int MaxValues = 128;
constexpr int MaxName = 64;
constexpr uint32_t MaxBytes = 1024;
constexpr const char* KeyLine = "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]";

struct Value {
    char name[MaxName];
    int kind;
    uint32_t size;
    uint8_t bytes[MaxBytes];
};
Value Values[MaxValues];
int ValueCount = 0;
bool KeyExists = false;
bool Loaded = false;
char Path[4096];
std::mutex Lock;

void resolve(const char* path) {
    if (path != nullptr && path[0] != '\0') {
        std::snprintf(Path, sizeof Path, "%s", path);
        return;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] != '\0') {
        std::snprintf(Path, sizeof Path, "%s/pelora/pelora.reg", config);
    } else {
        const char* home = std::getenv("HOME");
        std::snprintf(Path, sizeof Path, "%s/.config/pelora/pelora.reg", home == nullptr ? "" : home);
    }
}

Value* find(const char* name) {
    for (int i = 0; i < ValueCount; ++i) {
        if (std::strcmp(Values[i].name, name) == 0) return &Values[i];
    }
    return nullptr;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One "name"=dword:xxxxxxxx or "name"=hex:aa,bb,... line of the key.
void parse_value(const char* line) {
    if (line[0] != '"' || ValueCount >= MaxValues) return;
    const char* close = std::strchr(line + 1, '"');
    if (close == nullptr || close[1] != '=' || close - line - 1 >= MaxName) return;
    Value v{};
    std::memcpy(v.name, line + 1, static_cast<size_t>(close - line - 1));
    const char* data = close + 2;
    if (std::strncmp(data, "dword:", 6) == 0) {
        const unsigned long number = std::strtoul(data + 6, nullptr, 16);
        v.kind = NumberValue;
        v.size = 4;
        for (int i = 0; i < 4; ++i) v.bytes[i] = static_cast<uint8_t>(number >> (8 * i));
    } else if (std::strncmp(data, "hex:", 4) == 0) {
        v.kind = BinaryValue;
        for (const char* p = data + 4; *p != '\0' && v.size < MaxBytes;) {
            const int hi = hex_digit(p[0]);
            const int lo = hi < 0 ? -1 : hex_digit(p[1]);
            if (lo < 0) break;
            v.bytes[v.size++] = static_cast<uint8_t>(hi * 16 + lo);
            p += 2;
            while (*p == ',' || *p == ' ' || *p == '\\') ++p;
        }
    } else {
        return;
    }
    if (Value* old = find(v.name)) {
        *old = v;
    } else {
        Values[ValueCount++] = v;
    }
}

void load() {
    if (Loaded) return;
    Loaded = true;
    ValueCount = 0;
    KeyExists = false;
    if (Path[0] == '\0') resolve(nullptr);
    std::FILE* f = std::fopen(Path, "rb");
    if (f == nullptr) return;
    static char line[8192];
    static char joined[8192];
    bool inKey = false;
    size_t used = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        const char* start = line;
        while (used > 0 && (*start == ' ' || *start == '\t')) ++start;
        const size_t len = std::strlen(start);
        if (used + len >= sizeof joined) used = 0;
        std::memcpy(joined + used, start, len + 1);
        used += len;
        if (used > 0 && joined[used - 1] == '\\') {
            joined[--used] = '\0';
            continue;
        }
        used = 0;
        if (joined[0] == '[') {
            inKey = std::strcmp(joined, KeyLine) == 0;
            KeyExists = KeyExists || inKey;
        } else if (inKey) {
            parse_value(joined);
        }
    }
    std::fclose(f);
}

void save() {
    char folder[4096];
    std::snprintf(folder, sizeof folder, "%s", Path);
    if (char* slash = std::strrchr(folder, '/')) {
        *slash = '\0';
        for (char* p = folder + 1; *p != '\0'; ++p) {
            if (*p == '/') {
                *p = '\0';
                ::mkdir(folder, 0700);
                *p = '/';
            }
        }
        ::mkdir(folder, 0700);
    }
    char temporary[4200];
    std::snprintf(temporary, sizeof temporary, "%s.tmp", Path);
    std::FILE* f = std::fopen(temporary, "wb");
    if (f == nullptr) return;
    std::fprintf(f, "Windows Registry Editor Version 5.00\r\n\r\n%s\r\n", KeyLine);
    for (int i = 0; i < ValueCount; ++i) {
        const Value& v = Values[i];
        if (v.kind == NumberValue) {
            const uint32_t number = v.bytes[0] | (v.bytes[1] << 8) | (v.bytes[2] << 16) | (uint32_t{v.bytes[3]} << 24);
            std::fprintf(f, "\"%s\"=dword:%08x\r\n", v.name, number);
        } else {
            std::fprintf(f, "\"%s\"=hex:", v.name);
            for (uint32_t b = 0; b < v.size; ++b) std::fprintf(f, b + 1 < v.size ? "%02x," : "%02x", v.bytes[b]);
            std::fprintf(f, "\r\n");
        }
    }
    std::fprintf(f, "\r\n");
    const bool ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    std::fclose(f);
    if (ok) std::rename(temporary, Path);
}

}  // namespace

void set_store_path(const char* path) {
    std::lock_guard<std::mutex> guard(Lock);
    resolve(path);
    Loaded = false;
}

const char* store_path() {
    std::lock_guard<std::mutex> guard(Lock);
    if (Path[0] == '\0') resolve(nullptr);
    return Path;
}

int write_value(int kind, const char* name, const void* data, uint32_t size) {
    std::lock_guard<std::mutex> guard(Lock);
    if (kind != BinaryValue && kind != NumberValue) return 0;
    load();
    if (kind == NumberValue) size = 4;
    if (size > MaxBytes || std::strlen(name) >= MaxName) return 0;
    Value* v = find(name);
    if (v == nullptr) {
        if (ValueCount >= MaxValues) return 0;
        v = &Values[ValueCount++];
    }
    std::snprintf(v->name, MaxName, "%s", name);
    v->kind = kind;
    v->size = size;
    std::memcpy(v->bytes, data, size);
    KeyExists = true;
    save();
    return 0;
}

int read_value(const char* name, void* buffer, uint32_t capacity, uint32_t* size) {
    std::lock_guard<std::mutex> guard(Lock);
    load();
    const Value* v = find(name);
    if (!KeyExists || v == nullptr || v->size > capacity) return -1;
    std::memcpy(buffer, v->bytes, v->size);
    if (size != nullptr) *size = v->size;
    return 0;
}

int delete_value(const char* name) {
    std::lock_guard<std::mutex> guard(Lock);
    load();
    if (!KeyExists) return -1;
    if (Value* v = find(name)) {
        *v = Values[--ValueCount];
        save();
    }
    return 0;
}

}  // namespace platform
