// A CD audio track as the sound output plays it, 16-bit stereo at 44.1 kHz, wherever the track is kept: a
// track file of a folder or a disc image (WAVE, FLAC, Ogg Vorbis, MP3, decoded by libsndfile, converted by
// libsamplerate when its rate is another), or the raw or WAVE samples of an image's or a drive's track.
// The window streams it to the output and render --audio mixes it, through the same calls, so both hear
// the same samples. Platform-neutral; one record of fixed size, whose converter is allocated once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/disc_source.h"
#include "platform/rate_converter.h"

struct sf_private_tag;

namespace platform {

// The most channels a track file may have; the first two are played (a mono file's one on both sides).
constexpr int MaxTrackChannels = 8;
constexpr size_t MaxTrackMessage = 1024;

struct TrackDecoder {
    sf_private_tag* file;      // the open file, or nullptr for a raw track read through the disc
    const Disc* disc;        // a raw track's disc
    uint8_t number;          // a raw track's number
    int fd;                  // the file's descriptor, read by position
    bool ownsFd;             // opened here (a folder's file), not one of a disc image's
    int64_t fileSize;
    int64_t filePosition;
    int channels;            // the file's
    int rate;                // the file's
    int64_t startFrame;      // where the track starts in the file, in the file's frames
    int64_t lengthFrames;    // the track's length at the output rate; -1: unknown, to the file's end
    int64_t playedFrames;    // frames at the output rate given so far
    bool converting;         // the file's rate is not the output's
    RateConverter converter; // two channels
    float fileBlock[ConverterBlockFrames * MaxTrackChannels];
    float outBlock[ConverterBlockFrames * OutputChannels];
};

// Allocates the decoder's converter, once. False when it cannot.
bool open_track_decoder(TrackDecoder* decoder);
// Closes any track and releases the converter.
void close_track_decoder(TrackDecoder* decoder);

// Opens the track file at `path`. False, with the reason in `message`, when it cannot be read as audio.
bool open_track_file(TrackDecoder* decoder, const char* path, char* message, size_t messageSize);
// Opens audio track `number` of a disc image or drive (a folder's tracks are files: open_track_file).
bool open_disc_track(TrackDecoder* decoder, const Disc& disc, uint8_t number, char* message, size_t messageSize);
// Whether a track is open.
bool track_open(const TrackDecoder& decoder);
// The open track's length in frames at the output rate, or -1 when it cannot be told before the end.
int64_t track_frames(const TrackDecoder& decoder);
// Moves to `frame` (at the output rate) from the track's start. False when the track cannot seek there.
bool seek_track(TrackDecoder* decoder, int64_t frame);
// Writes up to `frames` stereo frames into `out`; fewer only at the track's end, 0 after it.
size_t read_track(TrackDecoder* decoder, int16_t* out, size_t frames);
void close_track(TrackDecoder* decoder);

}  // namespace platform
