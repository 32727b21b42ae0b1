// The disc source's front: which kind a path opens as, the folder kind, and the reads that every kind
// shares (data sectors, audio bytes, files of the data track), each sent to the kind that can answer it.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disc/disc_internal.h"

namespace platform {

namespace disc {

// Turns a path into an open Disc and then serves reads from it through the track list and file
// descriptors that opening filled in. open_disc settles the kind once, and later calls branch on
// that kind, on the data track's index or on a track's store. A DiscFile carries either a
// descriptor of its own or an extent in the data track, and read_disc_file picks the route by
// which one it has. Files opened on a disc keep a pointer to it, so they must be done with before
// close_disc. Reads use explicit offsets, so they share descriptors without moving a common file
// position.
bool fail(Message& message, const char* format, ...) {
    // With no buffer to write to, `set` stays false, so callers that pass a null message still get
    // their false and nothing is formatted.
    if (message.set || message.text == nullptr || message.size == 0) return false;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message.text, message.size, format, args);
    va_end(args);
    message.set = true;
    return false;
}

// The descriptor belongs to the caller. `size` may be null and is written only on success.
int open_regular(const char* path, int64_t* size) {
    // Without blocking: a named pipe would otherwise hold the opener waiting for data that may never come.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The reason stays in errno for the message: a folder, or a device or pipe.
        const int reason = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        // Set after the close, because close may itself change errno.
        errno = reason;
        return -1;
    }
    if (size != nullptr) *size = static_cast<int64_t>(info.st_size);
    return fd;
}

// All or nothing for the caller: on false, `into` may already hold the first part of the bytes and
// must not be used.
bool read_at(int fd, int64_t offset, void* into, size_t count) {
    auto* bytes = static_cast<uint8_t*>(into);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of the file, which counts as a failure here because fewer than
        // `count` bytes are there.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// The result points into `path` and lives as long as it does. A path without a separator comes
// back whole, and one that ends in a separator gives an empty name.
const char* base_name(const char* path, bool backslash) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || (backslash && *p == '\\')) base = p + 1;
    }
    return base;
}

bool ends_with(const char* name, const char* suffix) {
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    // The length test comes first, so that `name + n - s` cannot point before the start of a short
    // name.
    return n >= s && ::strcasecmp(name + n - s, suffix) == 0;
}

}  // namespace disc

namespace {

using disc::Message;

// The length of a name without its ";N" version and a trailing dot, as ISO 9660 writes names.
size_t plain_length(const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == ';') {
            length = i;
            break;
        }
    }
    // The version goes first so that the dot before it becomes the last character: "README.;1" is
    // cut to "README." and then to "README". Only one dot is dropped, and a name that is just a
    // dot is kept.
    if (length > 1 && name[length - 1] == '.') --length;
    return length;
}

// Whether the folder entry `entry` is one name with `want`, ignoring letter case, versions and trailing dots.
bool names_match(const char* want, size_t wantLength, const char* entry) {
    const size_t a = plain_length(want, wantLength);
    const size_t b = plain_length(entry, std::strlen(entry));
    return a == b && ::strncasecmp(want, entry, a) == 0;
}

// stat follows links, so a link counts as whatever it leads to. A path too long for the buffer
// counts as no match.
bool is_kind(const char* folder, const char* name, bool wantFolder) {
    char path[MaxDiscPath];
    const int n = std::snprintf(path, sizeof path, "%s/%s", folder, name);
    struct stat info;
    if (n < 0 || static_cast<size_t>(n) >= sizeof path || ::stat(path, &info) != 0) return false;
    return wantFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

// One name of a path in one folder: the exact spelling when it is there, else the first that matches in
// byte order, so the choice never depends on the order of the folder's entries. (Game paths of a folder
// disc go through the drive map, which allocates nothing; this serves the sheets and the tools.)
bool find_one(const char* folder, const char* name, size_t length, bool wantFolder, char* found, size_t foundSize) {
    // `name` is a slice of a longer path, so its length decides and not a terminator. Refusing "."
    // and ".." keeps a part from naming the folder itself or its parent; refusing an empty part
    // makes a doubled or trailing separator fail the lookup.
    if (length == 0 || length >= 256 || (length == 1 && name[0] == '.') || (length == 2 && std::strncmp(name, "..", 2) == 0)) {
        return false;
    }
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return false;
    bool ok = false;
    bool exactFound = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // The name test comes first because it is cheap, while is_kind asks the file system about
        // the entry.
        if (!names_match(name, length, entry->d_name) || !is_kind(folder, entry->d_name, wantFolder)) continue;
        const bool exact = std::strlen(entry->d_name) == length && std::strncmp(entry->d_name, name, length) == 0;
        // `found` holds nothing until the first match, so `!ok` must be tested before the strcmp.
        // For "readme.txt" with "Readme.txt" and "README.TXT" in the folder, "README.TXT" wins,
        // since 'E' sorts before 'e'; an entry spelled exactly "readme.txt" would replace either
        // and then stay.
        if (!exactFound && (exact || !ok || std::strcmp(entry->d_name, found) < 0)) {
            std::snprintf(found, foundSize, "%s", entry->d_name);
            exactFound = exact;
        }
        ok = true;
    }
    ::closedir(dir);
    return ok;
}

// Folder and host files are read with pread at the file's own position.
size_t read_fd_file(DiscFile& file, void* into, size_t count) {
    if (file.position >= file.size) return 0;
    size_t done = 0;
    auto* bytes = static_cast<uint8_t*>(into);
    while (done < count) {
        const ssize_t got = ::pread(file.fd, bytes + done, count - done, static_cast<off_t>(file.position));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        // The file has become shorter than it was when opened; what was read so far is returned.
        if (got == 0) break;
        done += static_cast<size_t>(got);
        file.position += got;
    }
    return done;
}

// Files of the data track: whole sectors straight into the caller's bytes, the partial ones through one
// sector of its own.
size_t read_track_file(DiscFile& file, void* into, size_t count) {
    auto* out = static_cast<uint8_t*>(into);
    size_t done = 0;
    const int64_t room = file.size - file.position;
    if (room <= 0) return 0;
    // Cut to the file's own size, so the filler after its last byte in the final sector is never
    // handed out.
    if (static_cast<int64_t>(count) > room) count = static_cast<size_t>(room);
    uint8_t sector[DataSectorBytes];
    while (done < count) {
        // With 2048-byte sectors, an extent of 100 and a position of 5000 give sector 102 and byte
        // 904 within it.
        const uint32_t index = file.extent + static_cast<uint32_t>(file.position / DataSectorBytes);
        const size_t within = static_cast<size_t>(file.position % DataSectorBytes);
        const size_t left = count - done;
        if (within == 0 && left >= DataSectorBytes) {
            // At most 64 sectors go into one call; a longer read comes round the loop again.
            const uint32_t whole = static_cast<uint32_t>(left / DataSectorBytes < 64 ? left / DataSectorBytes : 64);
            // The position has moved only past bytes already delivered, so after a failure it
            // still agrees with the count returned.
            if (!read_data_sectors(*file.disc, index, whole, out + done)) return done;
            done += whole * DataSectorBytes;
            file.position += whole * DataSectorBytes;
            continue;
        }
        if (!read_data_sectors(*file.disc, index, 1, sector)) return done;
        // The smaller of the sector's rest and what is still wanted. From byte 904 with 3000 bytes
        // left, 1144 are taken; the remaining 1856 are less than a sector and go through the
        // buffer once more.
        const size_t take = DataSectorBytes - within < left ? DataSectorBytes - within : left;
        std::memcpy(out + done, sector + within, take);
        done += take;
        file.position += static_cast<int64_t>(take);
    }
    return done;
}

// Succeeds even when no track file is found, since a folder can be a disc without audio. The
// folder must be copied before the tracks are added, because their lookup reads it. No data track
// is set, so files come straight from the folder.
bool open_folder(Disc& disc) {
    disc.kind = DiscKind::Folder;
    std::snprintf(disc.folder, sizeof disc.folder, "%s", disc.path);
    disc::add_folder_tracks(disc, 1);
    return true;
}

}  // namespace

namespace disc {

// Resolves the name one part at a time: `where` is the folder being searched and `spelled` the
// path found so far, relative to the start. With "Data/MOVIE.DAT" on disk, "data\movie.dat" first
// turns into "Data" and then into "Data/MOVIE.DAT".
bool find_in_folder(const char* folder, const char* name, char* found, size_t foundSize, bool wantFolder) {
    char where[MaxDiscPath];
    char spelled[MaxDiscPath] = "";
    std::snprintf(where, sizeof where, "%s", folder);
    const char* part = name;
    for (;;) {
        const char* end = part;
        while (*end != '\0' && *end != '/' && *end != '\\') ++end;
        const bool last = *end == '\0';
        char entry[256];
        // Every part before the last has to be a folder, whatever the caller wants at the end.
        if (!find_one(where, part, static_cast<size_t>(end - part), last ? wantFolder : true, entry, sizeof entry)) {
            return false;
        }
        const size_t used = std::strlen(spelled);
        const int n = std::snprintf(spelled + used, sizeof spelled - used, "%s%s", used > 0 ? "/" : "", entry);
        const size_t w = std::strlen(where);
        const int m = std::snprintf(where + w, sizeof where - w, "/%s", entry);
        // A cut path could name a different file, so running out of room in either buffer fails
        // the lookup.
        if (n < 0 || m < 0 || static_cast<size_t>(n) >= sizeof spelled - used || static_cast<size_t>(m) >= sizeof where - w) {
            return false;
        }
        if (last) break;
        part = end + 1;
    }
    const int n = std::snprintf(found, foundSize, "%s", spelled);
    return n >= 0 && static_cast<size_t>(n) < foundSize;
}

bool open_disc_with(Disc* disc, const char* what, char* message, size_t messageSize, bool verbose) {
    Message text{message, messageSize, false};
    if (message != nullptr && messageSize > 0) message[0] = '\0';
    std::memset(disc, 0, sizeof *disc);
    disc->dataTrack = -1;
    disc->drive = -1;
    if (what == nullptr || what[0] == '\0') return disc::fail(text, "no disc given");
    const int n = std::snprintf(disc->path, sizeof disc->path, "%s", what);
    if (n < 0 || static_cast<size_t>(n) >= sizeof disc->path) return disc::fail(text, "the disc's path is too long");
    struct stat info;
    if (::stat(what, &info) != 0) return disc::fail(text, "%s: %s", what, std::strerror(errno));
    bool ok;
    if (S_ISDIR(info.st_mode)) {
        ok = open_folder(*disc);
    } else if (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode)) {
        ok = disc::open_drive(*disc, text);
    } else if (!S_ISREG(info.st_mode)) {
        ok = disc::fail(text, "%s is not a folder, a disc image or a CD drive", what);
    } else {
        const char* slash = std::strrchr(what, '/');
        if (slash == nullptr) {
            std::snprintf(disc->folder, sizeof disc->folder, ".");
        } else {
            std::snprintf(disc->folder, sizeof disc->folder, "%.*s", static_cast<int>(slash - what == 0 ? 1 : slash - what), what);
        }
        disc->kind = DiscKind::Image;
        ok = disc::ends_with(what, ".cue") ? disc::open_cue_sheet(*disc, text, verbose)
                                          : disc::open_data_image(*disc, disc::base_name(what, false), text);
        if (ok && disc->dataTrack >= 0) ok = disc::mount_volume(*disc, text);
    }
    if (!ok) {
        if (!text.set) disc::fail(text, "%s is no disc", what);
        close_disc(disc);
        return false;
    }
    return true;
}

}  // namespace disc

// Also used on a disc that opened only partly, since a file is counted as soon as it has a
// descriptor. A second call finds no kind and no files and does nothing.
void close_disc(Disc* disc) {
    if (disc->kind == DiscKind::Drive) disc::close_drive(*disc);
    for (int i = 0; i < disc->fileCount; ++i) {
        if (disc->files[i].fd >= 0) ::close(disc->files[i].fd);
        disc->files[i].fd = -1;
    }
    disc->fileCount = 0;
    disc->trackCount = 0;
    disc->dataTrack = -1;
    disc->kind = DiscKind::None;
}

// Searches by number because numbers and indexes can differ: in a folder whose first track file is
// number 2, that track sits at index 0. The pointer leads into the disc and is null for an unknown
// number.
const DiscTrack* disc_track(const Disc& disc, uint8_t number) {
    for (int i = 0; i < disc.trackCount; ++i) {
        if (disc.tracks[i].number == number) return &disc.tracks[i];
    }
    return nullptr;
}

// `sector` counts from the start of the data track, and `out` must hold `count` times
// DataSectorBytes. On false, part of `out` may have been written.
bool read_data_sectors(const Disc& disc, uint32_t sector, uint32_t count, uint8_t* out) {
    if (disc.dataTrack < 0) return false;
    const DiscTrack& track = disc.tracks[disc.dataTrack];
    // Compared by subtraction because `sector + count` could wrap around in 32 bits. Of 100
    // frames, a read from sector 98 may take at most 2.
    if (sector > track.frames || count > track.frames - sector) return false;
    if (disc.kind == DiscKind::Drive) return disc::read_drive_sectors(disc, sector, count, out);
    if (track.file < 0) return false;
    const int fd = disc.files[track.file].fd;
    // Sectors of user bytes alone lie back to back, so one read covers the whole range.
    if (track.sectorBytes == DataSectorBytes) {
        return disc::read_at(fd, track.offset + static_cast<int64_t>(sector) * DataSectorBytes, out,
                             static_cast<size_t>(count) * DataSectorBytes);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Steps over the header of each raw sector. With 2352-byte sectors and a user offset of
        // 16, sector 2 of a track at offset 0 starts at 2 * 2352 + 16 = 4720.
        const int64_t at = track.offset + static_cast<int64_t>(sector + i) * track.sectorBytes + track.userOffset;
        if (!disc::read_at(fd, at, out + static_cast<size_t>(i) * DataSectorBytes, DataSectorBytes)) return false;
    }
    return true;
}

// `offset` is in bytes from the start of the track's samples. The return is the number of bytes
// delivered, with 0 for a data track, a compressed one, an unknown number or an offset at or past
// the end.
size_t read_audio_bytes(const Disc& disc, uint8_t number, int64_t offset, uint8_t* out, size_t count) {
    const DiscTrack* track = disc_track(disc, number);
    if (track == nullptr || track->kind != TrackKind::Audio || track->store == TrackStore::Encoded || offset < 0 ||
        offset >= track->bytes) {
        return 0;
    }
    if (static_cast<int64_t>(count) > track->bytes - offset) count = static_cast<size_t>(track->bytes - offset);
    if (disc.kind == DiscKind::Drive) return disc::read_drive_audio(disc, *track, offset, out, count);
    if (track->file < 0) return 0;
    const int fd = disc.files[track->file].fd;
    if (!track->bigEndian) return disc::read_at(fd, track->offset + offset, out, count) ? count : 0;
    // Swapped in whole samples: the pair a range starts or ends inside of is read whole.
    size_t done = 0;
    uint8_t chunk[4096];
    while (done < count) {
        const int64_t at = offset + static_cast<int64_t>(done);
        // Pairs are counted from the track's start. For offset 3 and count 4, `first` is 2, `last`
        // 7 and `end` 8: six bytes are read and swapped, and four are copied from the second byte
        // on.
        const int64_t first = at & ~int64_t{1};
        int64_t last = offset + static_cast<int64_t>(count);
        if (last - first > static_cast<int64_t>(sizeof chunk)) last = first + sizeof chunk;
        int64_t end = (last + 1) & ~int64_t{1};
        // A track of odd length ends in half a sample, which has no partner to swap with and is
        // left out.
        if (end > track->bytes) end = track->bytes & ~int64_t{1};
        // Reached when only that lone last byte remains; without it the loop would make no
        // progress.
        if (end <= first) break;
        const size_t length = static_cast<size_t>(end - first);
        if (!disc::read_at(fd, track->offset + first, chunk, length)) return done;
        for (size_t i = 0; i + 1 < length; i += 2) {
            const uint8_t high = chunk[i];
            chunk[i] = chunk[i + 1];
            chunk[i + 1] = high;
        }
        // `end` may lie one byte past the range asked for, and that byte must not reach `out`.
        const size_t take = static_cast<size_t>((last < end ? last : end) - at);
        std::memcpy(out + done, chunk + (at - first), take);
        done += take;
    }
    return done;
}

bool disc_track_length(const Disc& disc, uint8_t number, uint32_t* msf) {
    const DiscTrack* track = disc_track(disc, number);
    if (track == nullptr || track->kind != TrackKind::Audio || track->frames == 0) return false;
    *msf = formats::pack_cd_time(formats::cd_time_of_frames(track->frames));
    return true;
}

// A file of a folder disc gets its own descriptor; one of a data track gets an extent and a size
// and reads through `disc`, which must stay open and in place meanwhile. Leading separators are
// skipped because the folder lookup refuses an empty part.
bool open_disc_file(const Disc& disc, const char* name, DiscFile* file) {
    *file = DiscFile{&disc, -1, 0, 0, 0};
    while (*name == '\\' || *name == '/') ++name;
    if (disc.kind == DiscKind::Folder) {
        char found[MaxDiscPath];
        char path[MaxDiscPath];
        if (!disc::find_in_folder(disc.folder, name, found, sizeof found, false)) return false;
        const int n = std::snprintf(path, sizeof path, "%s/%s", disc.folder, found);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;
        file->fd = disc::open_regular(path, &file->size);
        return file->fd >= 0;
    }
    if (disc.dataTrack < 0 || !disc.volume.present) return false;
    return disc::find_volume_file(disc, name, &file->extent, &file->size);
}

// Without a disc behind it the file depends on its descriptor alone, yet it is read, moved and
// closed by the same calls as a disc's file.
bool open_host_file(const char* path, DiscFile* file) {
    *file = DiscFile{nullptr, -1, 0, 0, 0};
    file->fd = disc::open_regular(path, &file->size);
    return file->fd >= 0;
}

// The descriptor is tested first because a folder disc's file has both a descriptor and a disc. A
// closed file has neither and reads 0 bytes.
size_t read_disc_file(DiscFile& file, void* into, size_t count) {
    if (file.fd >= 0) return read_fd_file(file, into, count);
    if (file.disc == nullptr) return 0;
    return read_track_file(file, into, count);
}

// The offset is absolute. One past the end is accepted, and reads from there return 0.
bool seek_disc_file(DiscFile& file, int64_t offset) {
    if (offset < 0 || (file.fd < 0 && file.disc == nullptr)) return false;
    file.position = offset;
    return true;
}

// Resetting the fields makes a second close harmless. The disc the file came from stays open.
void close_disc_file(DiscFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file = DiscFile{nullptr, -1, 0, 0, 0};
}

namespace {

// A folder's files, depth first, without following links to folders (so a link cannot make a loop).
bool walk_folder(const char* folder, char* path, size_t pathLength, int depth, DiscEntryVisitor visit, void* context,
                 Message& message) {
    if (depth > 32) return disc::fail(message, "%s: folders nested deeper than 32", folder);
    char where[MaxDiscPath];
    std::snprintf(where, sizeof where, "%s%s%s", folder, pathLength > 0 ? "/" : "", path);
    DIR* dir = ::opendir(where);
    if (dir == nullptr) return disc::fail(message, "cannot read the folder %s", where);
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const int n = std::snprintf(path + pathLength, MaxDiscPath - pathLength, "%s%s", pathLength > 0 ? "/" : "", entry->d_name);
        if (n < 0 || static_cast<size_t>(n) >= MaxDiscPath - pathLength) {
            ok = disc::fail(message, "%s: a path too long", folder);
            break;
        }
        char full[MaxDiscPath];
        std::snprintf(full, sizeof full, "%s/%s", folder, path);
        struct stat info;
        if (::lstat(full, &info) != 0) continue;
        if (S_ISLNK(info.st_mode) && ::stat(full, &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (::lstat(full, &info) == 0 && S_ISLNK(info.st_mode)) continue;
            if (!visit(DiscEntry{path, true, 0, 0}, context)) break;
            if (!walk_folder(folder, path, std::strlen(path), depth + 1, visit, context, message)) {
                ok = false;
                break;
            }
        } else if (S_ISREG(info.st_mode) && !visit(DiscEntry{path, false, static_cast<int64_t>(info.st_size), 0}, context)) {
            break;
        }
        path[pathLength] = '\0';
    }
    path[pathLength] = '\0';
    ::closedir(dir);
    return ok;
}

bool walk_disc_entries_with(const Disc& disc, DiscEntryVisitor visit, void* context, char* message, size_t messageSize) {
    Message text{message, messageSize, false};
    if (message != nullptr && messageSize > 0) message[0] = '\0';
    if (disc.kind == DiscKind::Folder) {
        char path[MaxDiscPath] = "";
        return walk_folder(disc.folder, path, 0, 0, visit, context, text);
    }
    if (!disc.volume.present) return disc::fail(text, "%s: no data track with a file system", disc.path);
    return disc::walk_volume(disc, visit, context, text);
}

}  // namespace

formats::Result<> open_disc(Disc* disc, const char* what, bool verbose) {
    formats::Refusal refusal;
    if (disc::open_disc_with(disc, what, refusal.reason, sizeof refusal.reason, verbose)) return {};
    return refusal;
}

formats::Result<> walk_disc_entries(const Disc& disc, DiscEntryVisitor visit, void* context) {
    formats::Refusal refusal;
    if (walk_disc_entries_with(disc, visit, context, refusal.reason, sizeof refusal.reason)) return {};
    return refusal;
}

formats::Result<> walk_disc_files(const Disc& disc, DiscVisitor visit, void* context) {
    struct Plain {
        DiscVisitor visit;
        void* context;
    } plain{visit, context};
    return walk_disc_entries(
        disc,
        [](const DiscEntry& entry, void* c) {
            const Plain& p = *static_cast<const Plain*>(c);
            return p.visit(entry.path, entry.folder, entry.size, p.context);
        },
        &plain);
}

bool open_disc_entry(const Disc& disc, const DiscEntry& entry, DiscFile* file) {
    *file = DiscFile{&disc, -1, 0, 0, 0};
    if (entry.folder) return false;
    if (disc.kind == DiscKind::Folder) {
        char path[MaxDiscPath];
        const int n = std::snprintf(path, sizeof path, "%s/%s", disc.folder, entry.path);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;
        file->fd = disc::open_regular(path, &file->size);
        return file->fd >= 0;
    }
    if (disc.dataTrack < 0 || !disc.volume.present || entry.size < 0) return false;
    const uint64_t sectors = (static_cast<uint64_t>(entry.size) + DataSectorBytes - 1) / DataSectorBytes;
    if (entry.extent >= disc.volume.sectors || sectors > disc.volume.sectors - entry.extent) return false;
    file->extent = entry.extent;
    file->size = entry.size;
    return true;
}

bool path_inside(const char* folder, const char* path) {
    char realFolder[PATH_MAX];
    char realPath[PATH_MAX];
    if (::realpath(folder, realFolder) == nullptr || ::realpath(path, realPath) == nullptr) return false;
    const size_t length = std::strlen(realFolder);
    if (length == 1) return realPath[0] == '/' && realPath[1] != '\0';  // the root holds everything
    return std::strncmp(realPath, realFolder, length) == 0 && realPath[length] == '/';
}

// Pads to at least two digits: 5 gives "track05.wav" and 100 gives "track100.wav". Thirteen bytes
// hold the longest name with its end; a smaller buffer gets a cut one.
void disc_track_file_name(uint8_t number, char* out, size_t outSize) {
    std::snprintf(out, outSize, "track%02d.wav", static_cast<int>(number));
}

}  // namespace platform
