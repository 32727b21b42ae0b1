// The file of a CD audio track in a folder of ripped audio: the names that ripping tools and other players
// give tracks, matched case-insensitively, in the folder itself or its audio/ or tracks/ subfolder.
// Platform-neutral, so that every platform that plays track files finds the same one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t MaxTrackPath = 4096;

// Called with every path that was looked for, in the order of preference, up to the one found.
using TriedPathSink = void (*)(const char* path, void* context);

// Finds the file of `track` under `folder`: first in the folder, then in its audio/ and tracks/
// subfolders; in each, the names track%d, track%02d, track_%d, track_%02d, "Track %02d" and
// track%02d.cdda, in this order, each with .flac, .ogg, .mp3 or .wav, in this order. Writes the file's path
// into `out` (`outSize` bytes) and returns true; false when none is there or the path does not fit.
bool find_track_file(const char* folder, uint8_t track, char* out, size_t outSize, TriedPathSink tried = nullptr,
                     void* context = nullptr);

}  // namespace platform
