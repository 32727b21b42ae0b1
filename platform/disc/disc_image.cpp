// The files an image is made of: raw track files, WAVE files of CD audio, compressed audio files; where a
// data track's user bytes lie in its sectors; and the data image (.iso) with its track files beside it.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/disc/disc_internal.h"
#include "platform/track_files.h"
#include "formats/wave.h"

namespace platform::disc {

namespace {

struct Layout {
    uint16_t sectorBytes;
    uint16_t userOffset;
};
// 2048: cooked sectors (.iso); 2352 with 16 bytes of sync and header (mode 1) or 24 with the subheader
// (mode 2 form 1); 2336: mode 2 without sync and header.
constexpr Layout Layouts[] = {{2048, 0}, {2352, 16}, {2352, 24}, {2336, 8}};

bool has_descriptor(const DiscImageFile& file, int64_t at) {
    uint8_t head[6];
    if (at < 0 || at + 6 > file.size || !read_at(file.fd, at, head, sizeof head)) return false;
    return std::memcmp(head + 1, "CD001", 5) == 0;
}

uint8_t encoding_of(const char* name, const DiscImageFile& file) {
    uint8_t head[4] = {};
    if (file.size >= 4) read_at(file.fd, 0, head, sizeof head);
    if (std::memcmp(head, "fLaC", 4) == 0 || ends_with(name, ".flac")) return 1;
    if (std::memcmp(head, "OggS", 4) == 0 || ends_with(name, ".ogg")) return 2;
    return 3;
}

}  // namespace

bool read_wave_header(DiscImageFile& file, Message& message) {
    uint8_t head[formats::WaveHeadBytes];
    if (file.size < static_cast<int64_t>(formats::WaveHeadBytes) || !read_at(file.fd, 0, head, sizeof head) ||
        !formats::is_wave_head(head, sizeof head)) {
        return fail(message, "%s is not a WAVE file", file.name);
    }
    bool format = false;
    bool cdAudio = false;
    int64_t at = formats::WaveHeadBytes;
    // Every chunk moves on by at least 8 bytes, so the walk ends at the file's end.
    while (at + static_cast<int64_t>(formats::WaveChunkHeadBytes) <= file.size) {
        uint8_t bytes[formats::WaveChunkHeadBytes];
        formats::WaveChunk chunk;
        if (!read_at(file.fd, at, bytes, sizeof bytes) || !formats::read_wave_chunk(bytes, sizeof bytes, &chunk)) break;
        const int64_t length = chunk.length;
        const int64_t body = at + static_cast<int64_t>(formats::WaveChunkHeadBytes);
        if (formats::wave_chunk_is(chunk, "fmt ")) {
            uint8_t fmt[formats::WaveFormatBytes];
            formats::WaveFormat form;
            if (length < static_cast<int64_t>(formats::WaveFormatBytes) || body + static_cast<int64_t>(formats::WaveFormatBytes) > file.size ||
                !read_at(file.fd, body, fmt, sizeof fmt) || !formats::read_wave_format(fmt, sizeof fmt, &form)) {
                break;
            }
            cdAudio = (form.tag == formats::WavePcm || form.tag == formats::WaveExtensible) && form.channels == formats::CdAudioChannels && form.rate == formats::CdAudioRate &&
                      form.bits == 16;
            file.byteRate = form.byteRate;
            format = true;
        } else if (formats::wave_chunk_is(chunk, "data")) {
            if (!format) break;
            file.dataStart = body;
            // A data chunk that claims more than the file holds is read as far as the file goes.
            file.dataBytes = length < file.size - body ? length : file.size - body;
            if (cdAudio) {
                file.dataBytes &= ~int64_t{3};
                return true;
            }
            file.otherFormat = true;
            return fail(message, "%s is not CD audio (16-bit stereo PCM at 44.1 kHz)", file.name);
        }
        at = static_cast<int64_t>(formats::next_wave_chunk(static_cast<uint64_t>(at), chunk));
    }
    return fail(message, "%s has no CD audio in it (no format or data chunk)", file.name);
}

uint32_t other_wave_frames(const DiscImageFile& file) {
    if (!file.otherFormat || file.byteRate == 0) return 0;
    return static_cast<uint32_t>((file.dataBytes * formats::CdFramesPerSecond + file.byteRate - 1) / file.byteRate);
}

bool add_image_file(Disc& disc, const char* name, TrackStore store, Message& message) {
    if (disc.fileCount >= MaxDiscFiles) return fail(message, "more than %d files", MaxDiscFiles);
    DiscImageFile& file = disc.files[disc.fileCount];
    std::memset(&file, 0, sizeof file);
    file.fd = -1;
    std::snprintf(file.name, sizeof file.name, "%s", name);
    char path[MaxDiscPath];
    const int n = std::snprintf(path, sizeof path, "%s/%s", disc.folder, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return fail(message, "the path of %s is too long", name);
    file.fd = open_regular(path, &file.size);
    if (file.fd < 0) return fail(message, "cannot open %s", path);
    ++disc.fileCount;  // from here on close_disc closes it
    file.store = store;
    file.dataStart = 0;
    file.dataBytes = file.size;
    if (store == TrackStore::Wave) return read_wave_header(file, message);
    if (store == TrackStore::Encoded) file.encoding = encoding_of(name, file);
    return true;
}

bool probe_data_layout(Disc& disc, DiscTrack& track, bool alone, Message& message) {
    const DiscImageFile& file = disc.files[track.file];
    // The size the sheet gave first, then the others.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Layout& layout : Layouts) {
            if ((layout.sectorBytes == track.sectorBytes) != (pass == 0)) continue;
            if (!has_descriptor(file, track.offset + 16 * int64_t{layout.sectorBytes} + layout.userOffset)) continue;
            if (layout.sectorBytes != track.sectorBytes && !alone) {
                // The sheet placed the tracks after this one by its sector size: another size moves them all.
                return fail(message, "%s: the data track's sectors are %u bytes, not %u as the sheet says", file.name,
                            layout.sectorBytes, track.sectorBytes);
            }
            track.sectorBytes = layout.sectorBytes;
            track.userOffset = layout.userOffset;
            if (alone) {
                const int64_t bytes = file.size - track.offset;
                if (bytes % layout.sectorBytes != 0) {
                    return fail(message, "%s: its size is not a whole number of %u-byte sectors", file.name,
                                layout.sectorBytes);
                }
                track.frames = static_cast<uint32_t>(bytes / layout.sectorBytes);
                track.bytes = bytes;
            }
            return true;
        }
    }
    return fail(message, "%s: no ISO 9660 volume descriptor in its data track (not a CD-ROM image?)", file.name);
}

bool looks_big_endian(const Disc& disc, const DiscTrack& track) {
    if (track.file < 0 || track.bytes < 4) return false;
    // Up to a second from the middle of the track, where music is rarely silent.
    uint8_t bytes[64 * AudioFrameBytes];
    int64_t length = track.bytes < static_cast<int64_t>(sizeof bytes) ? track.bytes : static_cast<int64_t>(sizeof bytes);
    const int64_t from = ((track.bytes - length) / 2) & ~int64_t{3};
    length &= ~int64_t{3};
    if (!read_at(disc.files[track.file].fd, track.offset + from, bytes, static_cast<size_t>(length))) return false;
    // Music changes little from one sample to the next; the wrong byte order turns it into loud noise.
    uint64_t asStored = 0, swapped = 0;
    for (int64_t i = 4; i + 1 < length; i += 2) {
        const int little = static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
        const int littleBefore = static_cast<int16_t>(bytes[i - 4] | bytes[i - 3] << 8);
        const int big = static_cast<int16_t>(bytes[i] << 8 | bytes[i + 1]);
        const int bigBefore = static_cast<int16_t>(bytes[i - 4] << 8 | bytes[i - 3]);
        asStored += static_cast<uint64_t>(little > littleBefore ? little - littleBefore : littleBefore - little);
        swapped += static_cast<uint64_t>(big > bigBefore ? big - bigBefore : bigBefore - big);
    }
    return swapped * 4 < asStored;
}

void add_folder_tracks(Disc& disc, uint8_t first) {
    const size_t folderLength = std::strlen(disc.folder);
    for (int number = first; number <= MaxDiscTracks && disc.trackCount < MaxDiscTracks; ++number) {
        char path[MaxDiscPath];
        if (!find_track_file(disc.folder, static_cast<uint8_t>(number), path, sizeof path)) continue;
        const char* name = path + folderLength;
        while (*name == '/') ++name;
        if (!path_inside(disc.folder, path)) continue;  // a link out of the image's folder is no track of it
        const bool wave = ends_with(name, ".wav");
        Message ignored{nullptr, 0, false};
        const int16_t before = disc.fileCount;
        if (!add_image_file(disc, name, wave ? TrackStore::Wave : TrackStore::Encoded, ignored)) {
            // A WAVE file of another format still plays through the window's decoder.
            if (!wave || disc.fileCount == before) continue;
            DiscImageFile& file = disc.files[disc.fileCount - 1];
            file.store = TrackStore::Encoded;
            file.encoding = 4;
        }
        const int16_t index = static_cast<int16_t>(disc.fileCount - 1);
        const DiscImageFile& file = disc.files[index];
        DiscTrack& track = disc.tracks[disc.trackCount++];
        std::memset(&track, 0, sizeof track);
        track.number = static_cast<uint8_t>(number);
        track.kind = TrackKind::Audio;
        track.store = file.store;
        track.file = index;
        track.sectorBytes = AudioFrameBytes;
        if (file.store == TrackStore::Wave) {
            track.offset = file.dataStart;
            track.bytes = file.dataBytes;
            track.frames = static_cast<uint32_t>((file.dataBytes + AudioFrameBytes - 1) / AudioFrameBytes);
        } else {
            track.frames = other_wave_frames(file);  // a WAVE file of another format tells its length too
        }
    }
}

bool open_data_image(Disc& disc, const char* name, Message& message) {
    if (!add_image_file(disc, name, TrackStore::Raw, message)) return false;
    DiscTrack& track = disc.tracks[0];
    std::memset(&track, 0, sizeof track);
    track.number = 1;
    track.kind = TrackKind::Data;
    track.store = TrackStore::Raw;
    track.file = 0;
    track.sectorBytes = DataSectorBytes;
    disc.trackCount = 1;
    disc.dataTrack = 0;
    if (!probe_data_layout(disc, track, true, message)) return false;
    add_folder_tracks(disc, 2);
    return true;
}

}  // namespace platform::disc
