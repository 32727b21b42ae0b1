// The game disc, wherever it comes from: a folder of copied files, a disc image (a CUE sheet with its BIN,
// WAVE or other track files; an ISO with track files beside it) or a CD drive. Every kind is the same
// fixed-size record: a track list, the data track's 2048-byte sectors, the audio tracks' 2352-byte frames
// and the files of the data track looked up by name. Platform-neutral; plain functions over the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/result.h"

namespace platform {

constexpr int MaxDiscTracks = 99;
constexpr int MaxDiscFiles = 99;
constexpr size_t MaxDiscPath = 4096;
constexpr size_t MaxDiscName = 512;     // a file of a sheet, relative to the sheet's folder
constexpr uint32_t DataSectorBytes = 2048;
constexpr uint32_t AudioFrameBytes = 2352;

enum class DiscKind : uint8_t { None, Folder, Image, Drive };
enum class TrackKind : uint8_t { Data, Audio };
// How a track's bytes are kept: raw sectors in a file (or on the drive), the data chunk of a WAVE file,
// or a compressed file (FLAC, Ogg Vorbis, MP3) that only the window's sound output decodes.
enum class TrackStore : uint8_t { Raw, Wave, Encoded };

struct DiscTrack {
    uint8_t number;       // 1 to 99
    TrackKind kind;
    TrackStore store;
    bool bigEndian;       // audio samples stored high byte first; swapped on every read
    int16_t file;         // index into Disc::files; -1 on a drive
    uint16_t sectorBytes; // bytes per sector in its file: 2048, 2336 or 2352
    uint16_t userOffset;  // data: where the 2048 user bytes start inside a sector (0, 8, 16 or 24)
    uint32_t start;       // disc address of INDEX 01, in frames from the start of the program area
    uint32_t frames;      // length from INDEX 01 to the start of the next track's gap, in frames (sectors)
    int64_t offset;       // byte offset of INDEX 01 in the file (of the data chunk for a WAVE file)
    int64_t bytes;        // the track's bytes from INDEX 01 on (audio: whole samples, maybe not whole frames)
};

// A file that an image is made of, kept open for the life of the disc.
struct DiscImageFile {
    char name[MaxDiscName];  // relative to Disc::folder, as found there
    int fd;
    int64_t size;
    int64_t dataStart;  // a WAVE file's samples: first byte and length; otherwise 0 and the size
    int64_t dataBytes;
    TrackStore store;
    uint8_t encoding;  // Encoded: 1 FLAC, 2 Ogg Vorbis, 3 MP3, 4 WAVE of another format than CD audio
    bool otherFormat;  // a WAVE file whose format is not CD audio's
    uint32_t byteRate; // a WAVE file's bytes a second
};

// The ISO 9660 file system of the data track, as found when the disc opened.
struct DiscVolume {
    bool present;
    bool joliet;            // a Joliet tree (UCS-2 names) is read in preference to the primary one
    bool rockRidge;         // the primary tree carries Rock Ridge names
    uint8_t suspSkip;       // bytes before the system use entries of every record (from the SP entry)
    uint32_t rootExtent;    // the tree read for lookups: its root directory's first sector and length
    uint32_t rootBytes;
    uint32_t primaryExtent; // the primary tree's root, for names that only it spells
    uint32_t primaryBytes;
    uint32_t sectors;       // sectors the data track holds
};

struct Disc {
    DiscKind kind;
    char path[MaxDiscPath];    // what was opened: the folder, the sheet or image, or the device
    char folder[MaxDiscPath];  // the folder of the files (Folder: itself; Image: the sheet's or image's)
    int16_t trackCount;
    DiscTrack tracks[MaxDiscTracks];  // in order of track number
    int16_t fileCount;
    DiscImageFile files[MaxDiscFiles];
    int16_t dataTrack;  // index into tracks of the data track; -1 when none
    DiscVolume volume;
    int16_t drive;      // Drive: the slot of the drive's reader; -1 otherwise
};

// Opens `what` as a disc: a folder, a CUE sheet (".cue"), a CD device (a block device such as /dev/cdrom), or
// any other file as the image of a data track (".iso", ".bin", ".img") with the tracks' files beside it as a
// folder has them. Refused, with the reason, when it is no disc; `verbose` adds the line of a sheet that is
// broken. A disc opened once must be closed with close_disc.
formats::Result<> open_disc(Disc* disc, const char* what, bool verbose = false);
void close_disc(Disc* disc);
// The track of that number, or nullptr.
const DiscTrack* disc_track(const Disc& disc, uint8_t number);

// Reads `count` 2048-byte sectors of the data track from `sector` (0: the track's first) into `out`. False
// when any is outside the track or cannot be read.
bool read_data_sectors(const Disc& disc, uint32_t sector, uint32_t count, uint8_t* out);
// Reads `count` bytes of audio track `number` from byte `offset` (from INDEX 01) into `out`, as 16-bit
// little-endian stereo samples. Returns the bytes read: fewer at the track's end, 0 after an error or for a
// track that is not raw or WAVE.
size_t read_audio_bytes(const Disc& disc, uint8_t number, int64_t offset, uint8_t* out, size_t count);
// The track's length in MSF packing (minutes, seconds, frames from the lowest byte up), or false when the
// disc has no such audio track.
bool disc_track_length(const Disc& disc, uint8_t number, uint32_t* msf);

// ---- Files of the data track ---------------------------------------------------------------------------
// A file open on a disc (or, with disc == nullptr, on the host). Plain, copyable, nothing allocated.
struct DiscFile {
    const Disc* disc;
    int fd;           // Folder or host: the file's descriptor
    uint32_t extent;  // Image or Drive: its first sector on the data track
    int64_t size;
    int64_t position;
};
// Opens the file `name` of the disc: names separated by '\' or '/', each matched case-insensitively, with a
// ";1" version and a trailing dot ignored. False when it is not there or is a folder.
bool open_disc_file(const Disc& disc, const char* name, DiscFile* file);
// Opens a file of the host (regular files only, without blocking on a pipe or a device).
bool open_host_file(const char* path, DiscFile* file);
// Reads up to `count` bytes at the file's position and moves it on; returns the bytes read (0 after an
// error or at the end).
size_t read_disc_file(DiscFile& file, void* into, size_t count);
bool seek_disc_file(DiscFile& file, int64_t offset);
void close_disc_file(DiscFile& file);

// Every file and folder of the data track, folders before their contents; `path` uses '/' and the names as
// the disc spells them best (Rock Ridge, then Joliet, then ISO 9660 without ";1" and a trailing dot).
// Refused, with the reason, when the file system is broken (a directory loop, a record past its sector, a
// folder past the end of the track); the walk stops early when `visit` returns false.
using DiscVisitor = bool (*)(const char* path, bool folder, int64_t size, void* context);
formats::Result<> walk_disc_files(const Disc& disc, DiscVisitor visit, void* context);
// A file or folder of the walk, with where its bytes lie.
struct DiscEntry {
    const char* path;  // as walk_disc_files gives it, valid during the visit
    bool folder;
    int64_t size;
    uint32_t extent;   // Image or Drive: its first sector on the data track; 0 in a folder
};
using DiscEntryVisitor = bool (*)(const DiscEntry& entry, void* context);
// walk_disc_files with each entry's extent.
formats::Result<> walk_disc_entries(const Disc& disc, DiscEntryVisitor visit, void* context);
// Opens a walked file from its own record: on an image or a drive its extent and size (never a lookup by
// name, for names may differ only in letter case or version), in a folder the file at exactly its path.
bool open_disc_entry(const Disc& disc, const DiscEntry& entry, DiscFile* file);
// Whether `path` (its links followed) lies inside `folder` (its links followed).
bool path_inside(const char* folder, const char* path);

// ---- Discs behind drive letters -------------------------------------------------------------------------
constexpr int MaxMappedDiscs = 4;
// Opens `what` (a folder, a disc image or a CD device) as the disc of drive `letter` ('A' to 'Z', either
// case), in place of the one it had (the same path again keeps it open); nullptr or "" takes it away.
// Refused, with the reason, when `what` is no disc or more than MaxMappedDiscs letters would have one: the
// letter then has none. The drive map (platform/drive_map.h) calls it for every mapping; a
// command line calls it first to report a bad disc. Call it while nothing reads from the former disc.
formats::Result<> map_drive_disc(char letter, const char* what, bool verbose = false);
// The disc image or drive of drive `letter`, or nullptr.
const Disc* drive_disc(char letter);
// Whether `path` is a game path "X:\..." whose letter has a disc; `name` then points behind "X:".
const Disc* game_path_disc(const char* path, const char** name);

// Tests only: opens a CUE sheet of one BIN file as if it were a drive, through libcdio's own image driver,
// so that the drive's table of contents and its reader thread are tested without a drive.
formats::Result<> open_sheet_as_drive_for_testing(Disc* disc, const char* sheet);

// The name by which the track lookup of a folder finds audio track `number` ("track02.wav").
void disc_track_file_name(uint8_t number, char* out, size_t outSize);

}  // namespace platform
