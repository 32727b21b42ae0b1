// A CD drive through libcdio: the table of contents at open, data sectors read as asked, and audio read ahead
// in small chunks by a reader thread of the drive's own into a ring, so that a slow or stalling drive delays
// the reader thread, never the sound output (which then hears the track end rather than waiting).
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/disc/disc_internal.h"

namespace platform::disc {

namespace {

constexpr int MaxDrives = 2;
constexpr uint32_t RingFrames = 2 * formats::CdFramesPerSecond;  // two seconds of sound
constexpr uint32_t ChunkFrames = 8;
// How long a read waits for the drive: at a track's start, while the drive seeks and spins up, and later,
// when it plays on with silence for a drive that fell behind rather than holding up the sound output.
constexpr auto StartLimit = std::chrono::seconds(3);
constexpr auto StallLimit = std::chrono::milliseconds(200);

struct Reader {
    CdIo_t* cdio = nullptr;
    std::mutex io;    // one command at a time reaches the drive
    std::mutex lock;  // the ring and the window below
    std::condition_variable work;
    std::condition_variable filled;
    std::thread thread;
    bool used = false;
    bool stop = false;
    bool failed = false;
    uint32_t generation = 0;  // changes whenever the window moves, so a read in flight is dropped
    uint32_t next = 0;        // the next frame (disc address) the thread reads
    uint32_t end = 0;         // one past the window's last frame
    uint32_t first = 0;       // the disc address of the ring's oldest frame
    uint32_t head = 0;        // its place in the ring
    uint32_t count = 0;       // frames held
    uint8_t ring[RingFrames][AudioFrameBytes];
};

Reader readers[MaxDrives];

void read_ahead(Reader* reader) {
    uint8_t chunk[ChunkFrames][AudioFrameBytes];
    std::unique_lock<std::mutex> guard(reader->lock);
    for (;;) {
        reader->work.wait(guard, [reader] {
            return reader->stop || (!reader->failed && reader->next < reader->end && reader->count < RingFrames);
        });
        if (reader->stop) return;
        const uint32_t generation = reader->generation;
        const uint32_t from = reader->next;
        uint32_t frames = reader->end - from;
        if (frames > ChunkFrames) frames = ChunkFrames;
        if (frames > RingFrames - reader->count) frames = RingFrames - reader->count;
        guard.unlock();
        bool ok;
        {
            std::lock_guard<std::mutex> io(reader->io);
            ok = cdio_read_audio_sectors(reader->cdio, chunk, static_cast<lsn_t>(from), frames) == DRIVER_OP_SUCCESS;
        }
        guard.lock();
        if (generation != reader->generation) continue;
        if (!ok) {
            reader->failed = true;
        } else {
            for (uint32_t i = 0; i < frames; ++i) {
                std::memcpy(reader->ring[(reader->head + reader->count) % RingFrames], chunk[i], AudioFrameBytes);
                ++reader->count;
            }
            reader->next = from + frames;
        }
        reader->filled.notify_all();
    }
}

}  // namespace

namespace {

bool open_through(Disc& disc, Message& message, driver_id_t driver) {
    int slot = 0;
    while (slot < MaxDrives && readers[slot].used) ++slot;
    if (slot == MaxDrives) return fail(message, "%s: no more than %d drives at a time", disc.path, MaxDrives);
    cdio_loglevel_default = CDIO_LOG_ERROR;
    CdIo_t* cdio = cdio_open(disc.path, driver);
    if (cdio == nullptr) return fail(message, "%s: no CD drive, or no disc in it", disc.path);
    disc.kind = DiscKind::Drive;
    std::snprintf(disc.folder, sizeof disc.folder, "%s", disc.path);
    const track_t firstTrack = cdio_get_first_track_num(cdio);
    const track_t tracks = cdio_get_num_tracks(cdio);
    if (firstTrack == CDIO_INVALID_TRACK || tracks == CDIO_INVALID_TRACK || tracks == 0) {
        cdio_destroy(cdio);
        return fail(message, "%s: no disc in the drive, or its table of contents cannot be read", disc.path);
    }
    for (int t = firstTrack; t < firstTrack + tracks && disc.trackCount < MaxDiscTracks; ++t) {
        const auto number = static_cast<track_t>(t);
        const lsn_t start = cdio_get_track_lsn(cdio, number);
        // The track ends where the next one's gap starts (its pregap when the drive tells it).
        lsn_t end = cdio_get_track_lsn(cdio, static_cast<track_t>(t + 1 < firstTrack + tracks ? t + 1 : CDIO_CDROM_LEADOUT_TRACK));
        const lsn_t gap = t + 1 < firstTrack + tracks ? cdio_get_track_pregap_lsn(cdio, static_cast<track_t>(t + 1)) : CDIO_INVALID_LSN;
        if (gap != CDIO_INVALID_LSN && gap > start && gap < end) end = gap;
        if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || end <= start) continue;
        DiscTrack& track = disc.tracks[disc.trackCount];
        std::memset(&track, 0, sizeof track);
        track.number = static_cast<uint8_t>(number);
        track.kind = cdio_get_track_format(cdio, number) == TRACK_FORMAT_AUDIO ? TrackKind::Audio : TrackKind::Data;
        track.store = TrackStore::Raw;
        track.file = -1;
        track.sectorBytes = track.kind == TrackKind::Audio ? AudioFrameBytes : DataSectorBytes;
        track.start = static_cast<uint32_t>(start);
        track.frames = static_cast<uint32_t>(end - start);
        track.bytes = static_cast<int64_t>(track.frames) * track.sectorBytes;
        if (track.kind == TrackKind::Data && disc.dataTrack < 0) disc.dataTrack = disc.trackCount;
        ++disc.trackCount;
    }
    Reader& reader = readers[slot];
    reader.cdio = cdio;
    reader.used = true;
    reader.stop = false;
    reader.failed = false;
    reader.next = reader.end = reader.count = 0;
    reader.thread = std::thread(read_ahead, &reader);
    disc.drive = static_cast<int16_t>(slot);
    return disc.dataTrack < 0 || mount_volume(disc, message);
}

}  // namespace

bool open_drive(Disc& disc, Message& message) { return open_through(disc, message, DRIVER_DEVICE); }

void close_drive(Disc& disc) {
    if (disc.drive < 0 || disc.drive >= MaxDrives) return;
    Reader& reader = readers[disc.drive];
    {
        std::lock_guard<std::mutex> guard(reader.lock);
        reader.stop = true;
    }
    reader.work.notify_all();
    if (reader.thread.joinable()) reader.thread.join();
    cdio_destroy(reader.cdio);
    reader.cdio = nullptr;
    reader.used = false;
    disc.drive = -1;
}

bool read_drive_sectors(const Disc& disc, uint32_t sector, uint32_t count, uint8_t* out) {
    if (disc.drive < 0) return false;
    Reader& reader = readers[disc.drive];
    const uint32_t start = disc.tracks[disc.dataTrack].start;
    std::lock_guard<std::mutex> io(reader.io);
    return cdio_read_data_sectors(reader.cdio, out, static_cast<lsn_t>(start + sector), DataSectorBytes, count) ==
           DRIVER_OP_SUCCESS;
}

size_t read_drive_audio(const Disc& disc, const DiscTrack& track, int64_t offset, uint8_t* out, size_t count) {
    if (disc.drive < 0) return 0;
    Reader& reader = readers[disc.drive];
    std::unique_lock<std::mutex> guard(reader.lock);
    size_t done = 0;
    while (done < count) {
        const int64_t at = offset + static_cast<int64_t>(done);
        const uint32_t frame = track.start + static_cast<uint32_t>(at / AudioFrameBytes);
        if (frame < reader.first || frame > reader.next || reader.end != track.start + track.frames) {
            // Neither in the ring nor the frame the thread reads next: the window moves here.
            ++reader.generation;
            reader.first = reader.next = frame;
            reader.end = track.start + track.frames;
            reader.head = reader.count = 0;
            reader.failed = false;
            reader.work.notify_all();
        }
        // Frames before the one wanted are done with: their room goes to the reader.
        while (reader.count > 0 && reader.first < frame) {
            reader.head = (reader.head + 1) % RingFrames;
            --reader.count;
            ++reader.first;
            reader.work.notify_all();
        }
        if (reader.count == 0) {
            const auto limit = at == 0 ? StartLimit : StallLimit;
            reader.filled.wait_for(guard, limit, [&reader] { return reader.count > 0 || reader.failed || reader.stop; });
            if (reader.failed || reader.stop) break;  // a failing drive ends the track
            if (reader.count == 0) {
                // Stalled: this frame is silence, and the reader is sent on to the frames after it.
                const size_t within = static_cast<size_t>(at % AudioFrameBytes);
                const size_t take = AudioFrameBytes - within < count - done ? AudioFrameBytes - within : count - done;
                std::memset(out + done, 0, take);
                done += take;
            }
            continue;
        }
        const size_t within = static_cast<size_t>(at % AudioFrameBytes);
        size_t take = AudioFrameBytes - within;
        if (take > count - done) take = count - done;
        std::memcpy(out + done, reader.ring[reader.head] + within, take);
        done += take;
    }
    return done;
}

}  // namespace platform::disc

namespace platform {

formats::Result<> open_sheet_as_drive_for_testing(Disc* disc, const char* sheet) {
    formats::Refusal refusal;
    disc::Message text{refusal.reason, sizeof refusal.reason, false};
    std::memset(disc, 0, sizeof *disc);
    disc->dataTrack = -1;
    disc->drive = -1;
    std::snprintf(disc->path, sizeof disc->path, "%s", sheet);
    if (disc::open_through(*disc, text, DRIVER_BINCUE)) return {};
    close_disc(disc);
    return refusal;
}

}  // namespace platform
