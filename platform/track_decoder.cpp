// Track files through libsndfile's virtual I/O over a descriptor read by position, so a file of a disc
// image (kept open by the disc) and a folder's file are read alike; libsndfile tells the format from the
// bytes, whatever the name says. Samples go through floats of -1 to 1 (libsndfile's and libsamplerate's
// range), which carry 16-bit samples exactly.
#include "platform/track_decoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/bytes.h"

namespace platform {

namespace {

sf_count_t file_length(void* context) { return static_cast<TrackDecoder*>(context)->fileSize; }

sf_count_t file_seek(sf_count_t offset, int whence, void* context) {
    auto& d = *static_cast<TrackDecoder*>(context);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d.filePosition : d.fileSize;
    if (base + offset < 0) return -1;
    d.filePosition = base + offset;
    return d.filePosition;
}

sf_count_t file_read(void* into, sf_count_t count, void* context) {
    auto& d = *static_cast<TrackDecoder*>(context);
    if (count <= 0 || d.filePosition >= d.fileSize) return 0;
    if (count > d.fileSize - d.filePosition) count = d.fileSize - d.filePosition;
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(d.fd, static_cast<uint8_t*>(into) + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(d.filePosition + done));
        if (got <= 0) break;
        done += got;
    }
    d.filePosition += done;
    return done;
}

sf_count_t file_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t file_tell(void* context) { return static_cast<TrackDecoder*>(context)->filePosition; }

SF_VIRTUAL_IO FileIo = {file_length, file_seek, file_read, file_write, file_tell};

void say(char* message, size_t size, const char* text, const char* what) {
    if (message != nullptr && size > 0) std::snprintf(message, size, "%s: %s", what, text);
}

// Reads up to `maxFrames` of the file's frames as stereo floats into `into`, within the track's length.
size_t read_file_stereo(TrackDecoder& d, float* into, size_t maxFrames) {
    const sf_count_t got = sf_readf_float(d.file, d.fileBlock, static_cast<sf_count_t>(maxFrames));
    if (got <= 0) return 0;
    const size_t channels = static_cast<size_t>(d.channels);
    for (size_t k = 0; k < static_cast<size_t>(got); ++k) {
        into[2 * k] = d.fileBlock[k * channels];
        into[2 * k + 1] = d.fileBlock[k * channels + (channels > 1 ? 1 : 0)];
    }
    return static_cast<size_t>(got);
}

size_t converter_source(void* context, float* into, size_t maxFrames) {
    return read_file_stereo(*static_cast<TrackDecoder*>(context), into, maxFrames);
}

// Opens the file behind d.fd (d.fileSize bytes) with libsndfile and starts the track at `startOutputFrame`.
bool open_file(TrackDecoder& d, int64_t startOutputFrame, int64_t lengthBytes, const char* what, char* message,
               size_t messageSize) {
    SF_INFO info{};
    d.filePosition = 0;
    d.file = sf_open_virtual(&FileIo, SFM_READ, &info, &d);
    if (d.file == nullptr) {
        say(message, messageSize, sf_strerror(nullptr), what);
        return false;
    }
    if (info.channels < 1 || info.channels > MaxTrackChannels || info.samplerate <= 0) {
        say(message, messageSize, "not 1 to 8 channels at a known rate", what);
        close_track(&d);
        return false;
    }
    d.channels = info.channels;
    d.rate = info.samplerate;
    d.converting = d.rate != OutputRate;
    if (d.converting && !start_conversion(&d.converter, d.rate, OutputRate, converter_source, &d)) {
        say(message, messageSize, "its sample rate cannot be converted", what);
        close_track(&d);
        return false;
    }
    d.startFrame = startOutputFrame * d.rate / OutputRate;
    const int64_t fileFrames = info.frames > 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
    d.lengthFrames = lengthBytes > 0 ? lengthBytes / 4
                     : fileFrames > d.startFrame ? (fileFrames - d.startFrame) * OutputRate / d.rate
                     : fileFrames >= 0 ? 0 : -1;
    if (!seek_track(&d, 0)) {
        say(message, messageSize, "cannot move to the track's start", what);
        close_track(&d);
        return false;
    }
    return true;
}

}  // namespace

bool open_track_decoder(TrackDecoder* decoder) {
    std::memset(decoder, 0, sizeof *decoder);
    decoder->fd = -1;
    return open_converter(&decoder->converter, OutputChannels);
}

void close_track_decoder(TrackDecoder* decoder) {
    close_track(decoder);
    close_converter(&decoder->converter);
}

bool open_track_file(TrackDecoder* decoder, const char* path, char* message, size_t messageSize) {
    close_track(decoder);
    TrackDecoder& d = *decoder;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) ::close(fd);
        say(message, messageSize, fd < 0 ? std::strerror(errno) : "not a regular file", path);
        return false;
    }
    d.fd = fd;
    d.ownsFd = true;
    d.fileSize = status.st_size;
    return open_file(d, 0, 0, path, message, messageSize);
}

bool open_disc_track(TrackDecoder* decoder, const Disc& disc, uint8_t number, char* message, size_t messageSize) {
    close_track(decoder);
    TrackDecoder& d = *decoder;
    const DiscTrack* track = disc_track(disc, number);
    char what[64];
    std::snprintf(what, sizeof what, "track %d", number);
    if (track == nullptr || track->kind != TrackKind::Audio) {
        say(message, messageSize, "the disc has no such audio track", what);
        return false;
    }
    if (track->store != TrackStore::Encoded) {
        d.disc = &disc;
        d.number = number;
        d.lengthFrames = track->bytes / 4;
        d.playedFrames = 0;
        return true;
    }
    const DiscImageFile& file = disc.files[track->file];
    d.fd = file.fd;
    d.ownsFd = false;
    d.fileSize = file.size;
    return open_file(d, track->offset / 4, track->bytes, file.name, message, messageSize);
}

bool track_open(const TrackDecoder& decoder) { return decoder.file != nullptr || decoder.disc != nullptr; }

int64_t track_frames(const TrackDecoder& decoder) { return track_open(decoder) ? decoder.lengthFrames : -1; }

bool seek_track(TrackDecoder* decoder, int64_t frame) {
    TrackDecoder& d = *decoder;
    if (!track_open(d) || frame < 0) return false;
    d.playedFrames = frame;
    if (d.file == nullptr) return true;
    if (sf_seek(d.file, d.startFrame + frame * d.rate / OutputRate, SEEK_SET) < 0) return false;
    return !d.converting || start_conversion(&d.converter, d.rate, OutputRate, converter_source, &d);
}

size_t read_track(TrackDecoder* decoder, int16_t* out, size_t frames) {
    TrackDecoder& d = *decoder;
    if (!track_open(d)) return 0;
    size_t done = 0;
    while (done < frames) {
        size_t want = frames - done < ConverterBlockFrames ? frames - done : ConverterBlockFrames;
        if (d.lengthFrames >= 0) {
            if (d.playedFrames >= d.lengthFrames) break;
            if (static_cast<int64_t>(want) > d.lengthFrames - d.playedFrames) want = static_cast<size_t>(d.lengthFrames - d.playedFrames);
        }
        size_t got = 0;
        if (d.file == nullptr) {
            // Raw samples of the disc, little-endian stereo already.
            auto* bytes = reinterpret_cast<uint8_t*>(d.fileBlock);
            got = read_audio_bytes(*d.disc, d.number, d.playedFrames * 4, bytes, want * 4) / 4;
            for (size_t k = 0; k < 2 * got; ++k) out[2 * done + k] = static_cast<int16_t>(formats::le16(bytes + 2 * k));
        } else {
            got = d.converting ? read_converted(&d.converter, d.outBlock, want) : read_file_stereo(d, d.outBlock, want);
            for (size_t k = 0; k < 2 * got; ++k) out[2 * done + k] = float_to_sample(d.outBlock[k]);
        }
        if (got == 0) break;
        done += got;
        d.playedFrames += static_cast<int64_t>(got);
    }
    return done;
}

void close_track(TrackDecoder* decoder) {
    TrackDecoder& d = *decoder;
    if (d.file != nullptr) sf_close(d.file);
    if (d.ownsFd && d.fd >= 0) ::close(d.fd);
    d.file = nullptr;
    d.disc = nullptr;
    d.fd = -1;
    d.ownsFd = false;
    d.converter.source = nullptr;
}

}  // namespace platform
