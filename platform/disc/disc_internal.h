// What the parts of the disc source share among themselves: the reading of an image's files, the ISO 9660
// file system, the drive, and small helpers. Not for use outside platform/disc/.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "formats/bytes.h"
#include "formats/cd_time.h"
#include "platform/disc_source.h"

namespace platform::disc {

// open_disc with its reason written into MESSAGE (for map_drive_disc, which keeps the disc in its slot).
bool open_disc_with(Disc* disc, const char* what, char* message, size_t messageSize, bool verbose);

// A message under construction: the first failure wins, later ones are ignored.
struct Message {
    char* text;
    size_t size;
    bool set;
};
// Formats the message (printf style) unless one is set already; always returns false, for `return fail(...)`.
bool fail(Message& message, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Opens a regular file read-only without blocking on a pipe or a device; -1 when it is not one.
int open_regular(const char* path, int64_t* size);
// pread of exactly `count` bytes at `offset`, retrying short reads; false when they are not all there.
bool read_at(int fd, int64_t offset, void* into, size_t count);
// Finds `name` in `folder` in any letter case (exact spelling first); the folder-relative spelling found goes
// to `found`. `name` may hold '/'-separated subfolders; none may be "." or "..".
bool find_in_folder(const char* folder, const char* name, char* found, size_t foundSize, bool wantFolder);
// The part of a path after its last '/' (or '\' when `backslash`).
const char* base_name(const char* path, bool backslash);
// Whether `name` ends with `suffix`, in any letter case.
bool ends_with(const char* name, const char* suffix);

// Opens `name` (folder-relative, as found) as file `index` of the disc, finding a WAVE file's samples.
bool add_image_file(Disc& disc, const char* name, TrackStore store, Message& message);
// Checks a WAVE file's format (PCM, 16-bit, stereo, 44.1 kHz; otherFormat when it has another) and finds
// its data chunk.
bool read_wave_header(DiscImageFile& file, Message& message);
// The length in frames of a WAVE file of another format than CD audio; 0 for any other file.
uint32_t other_wave_frames(const DiscImageFile& file);
// Finds where the data track's user bytes are by looking for its volume descriptor: 2048-byte sectors, or
// 2352 with 16 or 24 bytes of header, or 2336 with 8; sets sectorBytes and userOffset, and, for a track
// `alone` in the rest of its file, the frames it holds.
bool probe_data_layout(Disc& disc, DiscTrack& track, bool alone, Message& message);
// Whether raw audio samples read as little-endian look like noise that reads smoothly byte-swapped.
bool looks_big_endian(const Disc& disc, const DiscTrack& track);
// Opens a data track image with the track files beside it that the track lookup of a folder finds.
bool open_data_image(Disc& disc, const char* path, Message& message);
// Adds the audio tracks that the track lookup finds in the disc's folder, from track `first` on.
void add_folder_tracks(Disc& disc, uint8_t first);

// CUE sheet: reads the sheet at disc.path into the track list.
bool open_cue_sheet(Disc& disc, Message& message, bool verbose);

// ISO 9660: reads the volume descriptors of the data track into disc.volume.
bool mount_volume(Disc& disc, Message& message);
// Looks up a file by its '\' or '/' separated name; its extent and size.
bool find_volume_file(const Disc& disc, const char* name, uint32_t* extent, int64_t* size);
bool walk_volume(const Disc& disc, DiscEntryVisitor visit, void* context, Message& message);

// The drive (libcdio): opening fills the track list; reads go through the drive's reader.
bool open_drive(Disc& disc, Message& message);
void close_drive(Disc& disc);
bool read_drive_sectors(const Disc& disc, uint32_t sector, uint32_t count, uint8_t* out);
size_t read_drive_audio(const Disc& disc, const DiscTrack& track, int64_t offset, uint8_t* out, size_t count);

}  // namespace platform::disc
