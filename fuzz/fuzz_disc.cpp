// The disc-image reader on arbitrary bytes: the first byte picks a CUE sheet (the rest its text, with a
// small data file beside it) or an ISO image (the rest its bytes); the disc is opened and its files walked
// and read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/disc_source.h"

namespace {

bool visit(const char* path, bool folder, int64_t, void* context) {
    const platform::Disc& disc = *static_cast<const platform::Disc*>(context);
    if (folder) return true;
    platform::DiscFile file;
    if (platform::open_disc_file(disc, path, &file)) {
        uint8_t bytes[4096];
        platform::read_disc_file(file, bytes, sizeof bytes);
        platform::close_disc_file(file);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::string sheet = fuzz::temp_path("FUZZ.cue");
    static const std::string image = fuzz::temp_path("FUZZ.iso");
    static const std::string bin = fuzz::temp_path("FUZZ.bin");
    static const bool binWritten = [] {
        std::vector<uint8_t> bytes(2352 * 20, 0);
        return fuzz::write_file(bin, bytes.data(), bytes.size());
    }();
    (void)binWritten;
    const bool cue = (data[0] & 1) == 0;
    const std::string& path = cue ? sheet : image;
    if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
    static platform::Disc disc;
    if (!platform::open_disc(&disc, path.c_str())) return 0;
    (void)platform::walk_disc_files(disc, visit, &disc);
    uint8_t sectors[2048 * 2];
    platform::read_data_sectors(disc, 16, 2, sectors);
    uint8_t audio[2352];
    for (uint8_t track = 1; track < 4; ++track) {
        uint32_t msf = 0;
        platform::disc_track_length(disc, track, &msf);
        platform::read_audio_bytes(disc, track, 0, audio, sizeof audio);
    }
    platform::close_disc(&disc);
    return 0;
}
