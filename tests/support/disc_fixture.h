// A small game disc made at test time: a folder of data files and two CD audio tracks, and the images that
// ripping tools make of such a disc (CUE sheets with BIN, WAVE or big-endian files, a plain ISO), built with
// genisoimage and raw 44.1 kHz stereo sectors. Knows no platform, so the SDL tests use it too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace disc_fixture {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The disc as authored: every data file by its path ('/'-separated) and each audio track's samples
// (16-bit little-endian stereo, a whole number of 2352-byte frames).
struct DiscFolder {
    fs::path folder;                      // the data files and track02.wav, track03.wav
    std::map<std::string, Bytes> files;   // data files only
    std::map<int, Bytes> tracks;          // track number -> PCM bytes
};

// Writes the disc folder under `root`/folder: SEL_INFO.TXT, the scene file C100.CUT (`scene`), a file in a
// subfolder and the track files; the tracks are `seconds` long sines of different pitch per channel.
DiscFolder make_folder(const fs::path& root, const Bytes& scene, double seconds = 0.2);

// A disc folder made elsewhere (the demo game disc): its files but the track files are the data files, and
// each trackNN.wav, whatever its format, becomes CD audio (resampled to 44.1 kHz stereo, whole frames).
DiscFolder from_folder(const fs::path& folder);

// The data files alone as an ISO 9660 image with Rock Ridge and Joliet names (genisoimage); empty on failure.
Bytes make_iso(const DiscFolder& disc, const fs::path& work, const std::string& options = "-R -J");

// 2048-byte sectors as raw 2352-byte ones: mode 1 (16 bytes of sync and header) or mode 2 form 1 (24).
Bytes raw_sectors(const Bytes& iso, int mode);

// The samples with the two bytes of every sample swapped.
Bytes swapped(const Bytes& pcm);

// A canonical 16-bit stereo 44.1 kHz WAVE file of the samples.
Bytes wave_file(const Bytes& pcm);

void write_file(const fs::path& path, const Bytes& bytes);
Bytes read_file(const fs::path& path);

// The images, each written into `dir` with the sheet (or image) whose path is returned.
// FlacTracks: an ISO with its audio tracks as FLAC files (encoded by sox), which only the window's
// decoders read.
enum class Image { SingleBin, FilePerTrack, IsoWithWaves, Motorola, BigEndianUnsaid, Mode2, PlainIso, FlacTracks };
fs::path make_image(const DiscFolder& disc, Image image, const fs::path& dir);
const char* image_name(Image image);

}  // namespace disc_fixture
