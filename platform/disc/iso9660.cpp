// The ISO 9660 file system of the data track: the volume descriptors, directory records with their Joliet
// (UCS-2) and Rock Ridge (NM) names, the lookup of a file by name and the walk of every file. Every record
// is checked against its sector and every extent against the track; the walk refuses a folder it has seen.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/disc/disc_internal.h"

namespace platform::disc {

namespace {

constexpr uint32_t FirstDescriptor = 16;
constexpr uint32_t MaxDescriptors = 64;
constexpr int MaxDepth = 32;
constexpr int MaxFolders = 4096;
constexpr size_t MaxName = 256;

// One directory record, its names decoded.
struct Record {
    uint32_t extent;
    uint32_t bytes;
    bool folder;
    bool special;            // "." or ".."
    char iso[MaxName];       // the ISO 9660 (or Joliet) name without ";1" and a trailing dot
    char rockRidge[MaxName]; // "" when the record has no NM entry
};

// A directory read sector by sector: `at` is the byte within the directory.
struct DirectoryWalk {
    uint32_t extent;
    uint32_t bytes;
    uint32_t at;
    uint8_t sector[DataSectorBytes];
    uint32_t loaded;  // sector index + 1 held in `sector`; 0 none
};

void utf8(uint32_t code, char* out, size_t& n, size_t size) {
    char bytes[3];
    size_t count;
    if (code < 0x80) {
        bytes[0] = static_cast<char>(code), count = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | code >> 6), bytes[1] = static_cast<char>(0x80 | (code & 0x3F)), count = 2;
    } else {
        bytes[0] = static_cast<char>(0xE0 | code >> 12), bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F)), count = 3;
    }
    if (n + count >= size) return;
    std::memcpy(out + n, bytes, count);
    n += count;
}

// The ISO or Joliet name of a record, with the version and a trailing dot dropped.
void decode_name(const uint8_t* name, size_t length, bool joliet, char* out) {
    size_t n = 0;
    if (joliet) {
        for (size_t i = 0; i + 1 < length; i += 2) utf8(formats::be16(name + i), out, n, MaxName);
    } else {
        for (size_t i = 0; i < length && n + 1 < MaxName; ++i) out[n++] = static_cast<char>(name[i]);
    }
    out[n] = '\0';
    char* version = std::strchr(out, ';');
    if (version != nullptr) *version = '\0';
    const size_t end = std::strlen(out);
    if (end > 1 && out[end - 1] == '.') out[end - 1] = '\0';
}

// The Rock Ridge name from the NM entries of a record's system use area.
void rock_ridge_name(const uint8_t* use, size_t length, char* out) {
    size_t n = 0;
    out[0] = '\0';
    size_t at = 0;
    while (at + 4 <= length) {
        const size_t entry = use[at + 2];
        if (entry < 4 || at + entry > length) break;
        if (use[at] == 'N' && use[at + 1] == 'M' && entry >= 5) {
            const uint8_t flags = use[at + 4];
            if ((flags & 0x06) == 0) {  // not the "." or ".." form
                for (size_t i = 5; i < entry && n + 1 < MaxName; ++i) out[n++] = static_cast<char>(use[at + i]);
            }
        }
        if (use[at] == 'S' && use[at + 1] == 'T') break;
        at += entry;
    }
    out[n] = '\0';
}

bool parse_record(const DiscVolume& volume, const uint8_t* r, size_t length, bool joliet, Record* record) {
    const size_t nameLength = r[32];
    if (length < 34 || 33 + nameLength > length) return false;
    record->extent = formats::le32(r + 2);
    record->bytes = formats::le32(r + 10);
    record->folder = (r[25] & 0x02) != 0;
    record->special = nameLength == 1 && (r[33] == 0 || r[33] == 1);
    decode_name(r + 33, nameLength, joliet, record->iso);
    record->rockRidge[0] = '\0';
    if (!joliet && volume.rockRidge) {
        const size_t use = 33 + nameLength + ((nameLength & 1) == 0 ? 1 : 0) + volume.suspSkip;
        if (use < length) rock_ridge_name(r + use, length - use, record->rockRidge);
    }
    return true;
}

bool extent_inside(const DiscVolume& volume, uint32_t extent, uint32_t bytes) {
    const uint64_t sectors = (static_cast<uint64_t>(bytes) + DataSectorBytes - 1) / DataSectorBytes;
    return extent < volume.sectors && sectors <= volume.sectors - extent;
}

// The next record of a directory; 0 at its end, -1 when the directory is broken. A lookup passes over a
// broken record (`lenient`), so that the files around it still open; the walk reports it.
int next_record(const Disc& disc, DirectoryWalk& walk, bool joliet, Record* record, bool lenient = false) {
    while (walk.at < walk.bytes) {
        const uint32_t index = walk.at / DataSectorBytes;
        const uint32_t within = walk.at % DataSectorBytes;
        if (walk.loaded != index + 1) {
            if (!read_data_sectors(disc, walk.extent + index, 1, walk.sector)) return -1;
            walk.loaded = index + 1;
        }
        const uint32_t length = walk.sector[within];
        if (length == 0) {
            // Records never cross a sector: the rest of this one is padding.
            walk.at = (index + 1) * DataSectorBytes;
            continue;
        }
        if (within + length > DataSectorBytes) {
            if (!lenient) return -1;
            walk.at = (index + 1) * DataSectorBytes;
            continue;
        }
        if (!parse_record(disc.volume, walk.sector + within, length, joliet, record)) {
            if (!lenient) return -1;
            walk.at += length;
            continue;
        }
        walk.at += length;
        return 1;
    }
    return 0;
}

bool same_name(const char* want, size_t length, const char* name) {
    if (name[0] == '\0') return false;
    char plain[MaxName];
    decode_name(reinterpret_cast<const uint8_t*>(want), length < MaxName - 1 ? length : MaxName - 1, false, plain);
    return ::strcasecmp(plain, name) == 0;
}

// Looks `name` up from a root; each part a folder but the last.
bool find_in_tree(const Disc& disc, uint32_t extent, uint32_t bytes, bool joliet, const char* name, uint32_t* fileExtent,
                  int64_t* size) {
    DirectoryWalk walk;  // one sector on the stack: a lookup allocates nothing
    const char* part = name;
    for (;;) {
        while (*part == '\\' || *part == '/') ++part;
        const char* end = part;
        while (*end != '\0' && *end != '\\' && *end != '/') ++end;
        const char* next = end;
        while (*next == '\\' || *next == '/') ++next;
        const bool last = *next == '\0';
        if (end == part) return false;
        if (!extent_inside(disc.volume, extent, bytes)) return false;
        walk = DirectoryWalk{extent, bytes, 0, {}, 0};
        Record record;
        bool found = false;
        int got;
        while ((got = next_record(disc, walk, joliet, &record, true)) > 0) {
            if (record.special || record.folder == last) continue;
            const size_t length = static_cast<size_t>(end - part);
            if (same_name(part, length, record.rockRidge) || same_name(part, length, record.iso)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        extent = record.extent;
        bytes = record.bytes;
        if (last) {
            if (!extent_inside(disc.volume, extent, bytes)) return false;
            *fileExtent = extent;
            *size = bytes;
            return true;
        }
        part = next;
    }
}

bool joliet_escape(const uint8_t* d) {
    return d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E');
}

}  // namespace

bool mount_volume(Disc& disc, Message& message) {
    DiscVolume& volume = disc.volume;
    volume = DiscVolume{};
    volume.sectors = disc.tracks[disc.dataTrack].frames;
    uint8_t d[DataSectorBytes];
    bool primary = false;
    for (uint32_t s = FirstDescriptor; s < FirstDescriptor + MaxDescriptors; ++s) {
        if (!read_data_sectors(disc, s, 1, d)) return fail(message, "%s: the data track ends inside its volume descriptors", disc.path);
        if (std::memcmp(d + 1, "CD001", 5) != 0) break;
        if (d[0] == 255) break;
        if (d[0] == 1 && !primary) {
            primary = true;
            volume.primaryExtent = formats::le32(d + 156 + 2);
            volume.primaryBytes = formats::le32(d + 156 + 10);
        } else if (d[0] == 2 && joliet_escape(d) && !volume.joliet) {
            volume.joliet = true;
            volume.rootExtent = formats::le32(d + 156 + 2);
            volume.rootBytes = formats::le32(d + 156 + 10);
        }
    }
    if (!primary) return fail(message, "%s: no primary volume descriptor on the data track", disc.path);
    if (!extent_inside(volume, volume.primaryExtent, volume.primaryBytes) || volume.primaryBytes == 0) {
        return fail(message, "%s: the root folder lies past the end of the data track", disc.path);
    }
    if (volume.joliet && (!extent_inside(volume, volume.rootExtent, volume.rootBytes) || volume.rootBytes == 0)) {
        volume.joliet = false;  // a broken Joliet tree: the primary one still reads
    }
    // Rock Ridge: the root's "." record starts its system use area with an SP entry (BE EF, then the skip).
    if (read_data_sectors(disc, volume.primaryExtent, 1, d) && d[0] >= 34 + 7) {
        const uint8_t* use = d + 34;
        if (use[0] == 'S' && use[1] == 'P' && use[4] == 0xBE && use[5] == 0xEF) {
            volume.rockRidge = true;
            volume.suspSkip = use[6];
        }
    }
    if (volume.rockRidge || !volume.joliet) {
        volume.rootExtent = volume.primaryExtent;
        volume.rootBytes = volume.primaryBytes;
        volume.joliet = false;
    }
    volume.present = true;
    return true;
}

bool find_volume_file(const Disc& disc, const char* name, uint32_t* extent, int64_t* size) {
    const DiscVolume& v = disc.volume;
    if (find_in_tree(disc, v.rootExtent, v.rootBytes, v.joliet, name, extent, size)) return true;
    // Names that only the primary tree spells (8.3 names on a Joliet disc).
    return v.joliet && find_in_tree(disc, v.primaryExtent, v.primaryBytes, false, name, extent, size);
}

bool walk_volume(const Disc& disc, DiscEntryVisitor visit, void* context, Message& message) {
    struct Level {
        DirectoryWalk walk;
        size_t pathLength;
    };
    // About 90 KB on the stack: the walk is for tools, which run it on their main thread.
    Level levels[MaxDepth];
    uint32_t seen[MaxFolders];
    char path[MaxDiscPath];
    const DiscVolume& v = disc.volume;
    int seenCount = 0;
    int depth = 0;
    levels[0] = Level{DirectoryWalk{v.rootExtent, v.rootBytes, 0, {}, 0}, 0};
    seen[seenCount++] = v.rootExtent;
    path[0] = '\0';
    while (depth >= 0) {
        Level& level = levels[depth];
        Record record;
        const int got = next_record(disc, level.walk, v.joliet, &record);
        if (got < 0) return fail(message, "%s: a broken directory record in /%s", disc.path, path);
        if (got == 0) {
            --depth;
            continue;
        }
        if (record.special) continue;
        path[level.pathLength] = '\0';
        const char* name = record.rockRidge[0] != '\0' ? record.rockRidge : record.iso;
        if (name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            return fail(message, "%s: a file name that cannot be written (\"%s\") in /%s", disc.path, name, path);
        }
        path[level.pathLength] = '\0';
        const int n = std::snprintf(path + level.pathLength, sizeof path - level.pathLength, "%s%s",
                                    level.pathLength > 0 ? "/" : "", name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path - level.pathLength) return fail(message, "%s: a path too long", disc.path);
        if (!extent_inside(v, record.extent, record.bytes)) {
            return fail(message, "%s: /%s lies past the end of the data track", disc.path, path);
        }
        if (record.folder) {
            for (int i = 0; i < seenCount; ++i) {
                if (seen[i] == record.extent) return fail(message, "%s: a directory loop at /%s", disc.path, path);
            }
            if (seenCount == MaxFolders) return fail(message, "%s: more than %d folders", disc.path, MaxFolders);
            if (depth + 1 == MaxDepth) return fail(message, "%s: folders nested deeper than %d at /%s", disc.path, MaxDepth, path);
            seen[seenCount++] = record.extent;
            if (!visit(DiscEntry{path, true, 0, record.extent}, context)) return true;
            levels[depth + 1] = Level{DirectoryWalk{record.extent, record.bytes, 0, {}, 0}, std::strlen(path)};
            ++depth;
        } else if (!visit(DiscEntry{path, false, record.bytes, record.extent}, context)) {
            return true;
        }
    }
    return true;
}

}  // namespace platform::disc
