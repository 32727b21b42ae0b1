// find_track_file: one pass over each folder's entries, ranking every entry by the first name it matches,
// so that copies of a disc in any letter case are found and the preferred name wins when several exist.
#include "platform/track_files.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr const char* Patterns[] = {"track%d", "track%02d", "track_%d", "track_%02d", "Track %02d", "track%02d.cdda"};
constexpr const char* Extensions[] = {".flac", ".ogg", ".mp3", ".wav"};
constexpr int PatternCount = sizeof Patterns / sizeof Patterns[0];
constexpr int ExtensionCount = sizeof Extensions / sizeof Extensions[0];
constexpr int NameCount = PatternCount * ExtensionCount;
constexpr int NameBytes = 32;
constexpr const char* Subfolders[] = {"audio", "tracks"};

struct Names {
    char text[NameCount][NameBytes];
};

void make_names(uint8_t track, Names* names) {
    for (int p = 0; p < PatternCount; ++p) {
        for (int e = 0; e < ExtensionCount; ++e) {
            char stem[NameBytes];
            std::snprintf(stem, sizeof stem, Patterns[p], static_cast<int>(track));
            char* name = names->text[p * ExtensionCount + e];
            std::snprintf(name, NameBytes, "%s%s", stem, Extensions[e]);
            // From track 10 on, track%d and track%02d are one name: keep only its first rank.
            for (int earlier = 0; earlier < p * ExtensionCount + e; ++earlier) {
                if (::strcasecmp(names->text[earlier], name) == 0) name[0] = '\0';
            }
        }
    }
}

bool join(char* out, size_t outSize, const char* folder, const char* name) {
    const size_t length = std::strlen(folder);
    const char* separator = length > 0 && folder[length - 1] == '/' ? "" : "/";
    const int written = std::snprintf(out, outSize, "%s%s%s", folder, separator, name);
    return written >= 0 && static_cast<size_t>(written) < outSize;
}

bool is_kind(const char* path, mode_t kind) {
    struct stat info;
    return ::stat(path, &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// The entry of `folder` with the best rank among the names (NameCount when none); its name into `found`.
int best_entry(const char* folder, const Names& names, char* found, size_t foundSize) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return NameCount;
    int best = NameCount;
    char path[MaxTrackPath];
    while (const dirent* entry = ::readdir(dir)) {
        for (int rank = 0; rank < best; ++rank) {
            if (::strcasecmp(entry->d_name, names.text[rank]) != 0) continue;
            // Only a regular file (or a link to one) is a track: a folder of that name is not.
            if (join(path, sizeof path, folder, entry->d_name) && is_kind(path, S_IFREG)) {
                best = rank;
                std::snprintf(found, foundSize, "%s", entry->d_name);
            }
            break;
        }
    }
    ::closedir(dir);
    return best;
}

// The subfolder of `folder` whose name is `name` in any letter case, into `out`.
bool find_subfolder(const char* folder, const char* name, char* out, size_t outSize) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name) == 0 && join(out, outSize, folder, entry->d_name) &&
            is_kind(out, S_IFDIR)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void report(TriedPathSink tried, void* context, const char* folder, const Names& names, int upTo) {
    if (tried == nullptr) return;
    char path[MaxTrackPath];
    for (int rank = 0; rank < upTo; ++rank) {
        if (names.text[rank][0] != '\0' && join(path, sizeof path, folder, names.text[rank])) tried(path, context);
    }
}

}  // namespace

bool find_track_file(const char* folder, uint8_t track, char* out, size_t outSize, TriedPathSink tried,
                     void* context) {
    Names names;
    make_names(track, &names);
    char where[MaxTrackPath];
    char name[256];
    for (int f = -1; f < static_cast<int>(sizeof Subfolders / sizeof Subfolders[0]); ++f) {
        if (f < 0) {
            std::snprintf(where, sizeof where, "%s", folder);
        } else if (!find_subfolder(folder, Subfolders[f], where, sizeof where)) {
            char missing[MaxTrackPath];
            if (join(missing, sizeof missing, folder, Subfolders[f])) report(tried, context, missing, names, NameCount);
            continue;
        }
        const int rank = best_entry(where, names, name, sizeof name);
        report(tried, context, where, names, rank);
        if (rank < NameCount) return join(out, outSize, where, name);
    }
    return false;
}

}  // namespace platform
