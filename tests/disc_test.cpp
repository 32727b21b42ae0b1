// The disc source over every kind of image a ripping tool makes of one small disc: each reads back the
// disc's files and its audio tracks as authored; broken sheets and images give their message, not a crash.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>

#include "app/track_folder.h"
#include "platform/disc_source.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/drive_map.h"
#include "scene/file_reader.h"
#include "scene/scene.h"
#include "state/setting_words.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using disc_fixture::Bytes;
using disc_fixture::Image;

// One disc record for the whole test program: it is large, as the program's own are.
platform::Disc& the_disc() {
    // Built on the first call and reused by every later one, so each new open writes over the same
    // record.
    static platform::Disc disc;
    return disc;
}

struct OpenDisc {
    platform::Disc& disc = the_disc();
    formats::Result<> opened;
    bool ok;
    const char* message;  // the reason it was refused; "" when it opened
    explicit OpenDisc(const fs::path& path, bool verbose = false)
        : opened(platform::open_disc(&disc, path.c_str(), verbose)), ok(opened.ok()), message(opened.reason()) {}
    ~OpenDisc() {
        if (ok) platform::close_disc(&disc);
    }
};

// Reads a file through calls of at most chunk bytes, so that tests can choose where the pieces
// fall against sector borders. A failed open gives back seven marker bytes instead of an empty
// result, which would compare equal to an empty file.
Bytes read_whole(const platform::Disc& disc, const std::string& name, size_t chunk = 3000) {
    platform::DiscFile file;
    if (!platform::open_disc_file(disc, name.c_str(), &file)) return {1, 2, 3, 4, 5, 6, 7};  // never a file's bytes
    Bytes bytes(static_cast<size_t>(file.size));
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t got = platform::read_disc_file(file, bytes.data() + at, std::min(chunk, bytes.size() - at));
        // A read of nothing before the stated size is reached would otherwise loop for ever.
        if (got == 0) break;
        at += got;
    }
    // Cuts the buffer to what was really read, so a short read shows up as a difference in size
    // and not as trailing zeros.
    bytes.resize(at);
    platform::close_disc_file(file);
    return bytes;
}

// Callback for walk_disc_files; context is the set to fill. Folders get a trailing slash, which
// keeps a folder apart from a file of the same name and lets callers skip folders by the last
// character.
bool collect(const char* path, bool folder, int64_t, void* context) {
    static_cast<std::set<std::string>*>(context)->insert(std::string(path) + (folder ? "/" : ""));
    return true;
}

// Builds the listing a walk should give from the file names alone. Folders are derived from the
// paths, so a folder with no file in it would not be expected.
std::set<std::string> expected_listing(const disc_fixture::DiscFolder& folder) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : folder.files) {
        names.insert(name);
        // Each slash ends one parent folder: "MENU/DEEP/Mixed Case.dat" adds "MENU/" and then
        // "MENU/DEEP/". The set drops the repeats that come from files sharing a folder.
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            names.insert(name.substr(0, slash + 1));
        }
    }
    return names;
}

// Holds one authored folder from which the tests make their images. The TEST_F tests use this
// class for that folder alone; they have no parameter, so GetParam() may be called just from the
// TEST_P.
class DiscImages : public ::testing::TestWithParam<Image> {
protected:
    // GoogleTest treats the parameterised tests and the plain ones as two suites, so this runs
    // once for each, and each suite has its own temporary directory and folder.
    static void SetUpTestSuite() {
        dir_ = new test_support::TempDir;
        folder_ = new disc_fixture::DiscFolder(
            disc_fixture::make_folder(dir_->path(), authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}})));
    }
    static void TearDownTestSuite() {
        // Goes before dir_, the reverse of the order in which they were made.
        delete folder_;
        delete dir_;
    }
    // Static because the suite functions run without a fixture object, and inline so that the
    // definition can stand in the class.
    static inline test_support::TempDir* dir_ = nullptr;
    static inline disc_fixture::DiscFolder* folder_ = nullptr;
};

TEST_P(DiscImages, ReadsBackTheFilesAndTracksAsAuthored) {
    const fs::path where = dir_->path() / disc_fixture::image_name(GetParam());
    const fs::path image = disc_fixture::make_image(*folder_, GetParam(), where);
    OpenDisc open(image);
    ASSERT_TRUE(open.ok) << open.message;
    const platform::Disc& disc = open.disc;
    EXPECT_EQ(disc.kind, platform::DiscKind::Image);
    ASSERT_GE(disc.dataTrack, 0);
    EXPECT_EQ(disc.tracks[disc.dataTrack].number, 1);

    for (const auto& [name, bytes] : folder_->files) EXPECT_EQ(read_whole(disc, name), bytes) << name;
    std::set<std::string> listed;
    const formats::Result<> walked = platform::walk_disc_files(disc, collect, &listed);
    ASSERT_TRUE(walked) << walked.reason();
    EXPECT_EQ(listed, expected_listing(*folder_));

    for (const auto& [number, pcm] : folder_->tracks) {
        const platform::DiscTrack* track = platform::disc_track(disc, static_cast<uint8_t>(number));
        ASSERT_NE(track, nullptr) << number;
        EXPECT_EQ(track->kind, platform::TrackKind::Audio);
        EXPECT_EQ(track->bigEndian, GetParam() == Image::Motorola || GetParam() == Image::BigEndianUnsaid);
        EXPECT_EQ(track->frames, pcm.size() / platform::AudioFrameBytes) << "from INDEX 01 to the next track's gap";
        Bytes got(pcm.size() + 100, 0xAA);
        EXPECT_EQ(platform::read_audio_bytes(disc, static_cast<uint8_t>(number), 0, got.data(), got.size()), pcm.size());
        got.resize(pcm.size());
        EXPECT_TRUE(got == pcm) << "track " << number << " sample for sample";
        // An odd start and length, which cut samples in two, still read the right bytes.
        Bytes middle(1001);
        ASSERT_EQ(platform::read_audio_bytes(disc, static_cast<uint8_t>(number), 777, middle.data(), middle.size()), 1001u);
        EXPECT_TRUE(std::equal(middle.begin(), middle.end(), pcm.begin() + 777)) << "track " << number;
        uint32_t msf = 0;
        ASSERT_TRUE(platform::disc_track_length(disc, static_cast<uint8_t>(number), &msf));
        const uint32_t frames = static_cast<uint32_t>(pcm.size() / platform::AudioFrameBytes);
        EXPECT_EQ(msf, frames / 4500 | (frames / 75 % 60) << 8 | (frames % 75) << 16);
    }
    EXPECT_EQ(platform::disc_track(disc, 4), nullptr);
}

// FlacTracks is left out because its audio has neither length nor bytes here; it has a test of its
// own. The names given by the lambda become part of the test names, so image_name must return a
// different one for each kind, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, DiscImages,
                         ::testing::Values(Image::SingleBin, Image::FilePerTrack, Image::IsoWithWaves, Image::Motorola,
                                           Image::BigEndianUnsaid, Image::Mode2, Image::PlainIso),
                         [](const auto& param) { return std::string(disc_fixture::image_name(param.param)); });

TEST_F(DiscImages, TheTracksSitWhereTheSheetPutsThem) {
    const fs::path image = disc_fixture::make_image(*folder_, Image::FilePerTrack, dir_->path() / "places");
    OpenDisc open(image);
    ASSERT_TRUE(open.ok) << open.message;
    const platform::Disc& disc = open.disc;
    ASSERT_EQ(disc.trackCount, 3);
    const uint32_t data = disc.tracks[0].frames;
    const uint32_t two = disc.tracks[1].frames;
    EXPECT_EQ(disc.tracks[0].start, 0u);
    EXPECT_EQ(disc.tracks[1].start, data + 30) << "after the gap at the start of its file";
    EXPECT_EQ(disc.tracks[2].start, data + 30 + two + 150) << "after its PREGAP, which no file holds";
    // The last frame of a track is whole; past it nothing is read.
    Bytes frame(platform::AudioFrameBytes);
    const int64_t last = int64_t{two - 1} * platform::AudioFrameBytes;
    EXPECT_EQ(platform::read_audio_bytes(disc, 2, last, frame.data(), frame.size()), frame.size());
    EXPECT_EQ(platform::read_audio_bytes(disc, 2, last + platform::AudioFrameBytes, frame.data(), frame.size()), 0u);
    EXPECT_FALSE(platform::read_data_sectors(disc, data, 1, frame.data()));
}

TEST_F(DiscImages, AFolderIsADiscToo) {
    OpenDisc open(folder_->folder);
    ASSERT_TRUE(open.ok) << open.message;
    EXPECT_EQ(open.disc.kind, platform::DiscKind::Folder);
    for (const auto& [name, bytes] : folder_->files) EXPECT_EQ(read_whole(open.disc, name), bytes) << name;
    for (const auto& [number, pcm] : folder_->tracks) {
        Bytes got(pcm.size());
        EXPECT_EQ(platform::read_audio_bytes(open.disc, static_cast<uint8_t>(number), 0, got.data(), got.size()), pcm.size());
        EXPECT_TRUE(got == pcm);
    }
    std::set<std::string> listed;
    const formats::Result<> walked = platform::walk_disc_files(open.disc, collect, &listed);
    ASSERT_TRUE(walked) << walked.reason();
    std::set<std::string> expected = expected_listing(*folder_);
    expected.insert({"track02.wav", "track03.wav"});
    EXPECT_EQ(listed, expected);
}

// Names as the game writes them find the files however the disc spells them.
TEST_F(DiscImages, NamesMatchInAnyCaseWithoutVersionOrTrailingDot) {
    struct Case {
        // Switches for the ISO maker: -R adds Rock Ridge names and -J Joliet ones.
        const char* options;
        const char* name;
        const char* file;  // the file's name in the folder
    };
    // Without either extension the image has just short ISO 9660 names, so "Mixed Case.dat" is
    // asked for as MIXED_CA.DAT: eight characters before the dot, with the space turned into an
    // underscore. The rows also mix slashes with backslashes and add ";1" or a final dot.
    const Case cases[] = {
        {"-R -J", "sel_info.txt", "SEL_INFO.TXT"},       {"-R -J", "\\MENU\\MSTART.BIN", "MENU/MSTART.BIN"},
        {"-R -J", "menu/deep/MIXED CASE.DAT", "MENU/DEEP/Mixed Case.dat"},
        {"-J", "Menu\\Deep\\mixed case.dat", "MENU/DEEP/Mixed Case.dat"}, {"-J", "SEL_INFO.TXT;1", "SEL_INFO.TXT"},
        {"-R", "c100.cut", "C100.CUT"},                   {"", "SEL_INFO.TXT", "SEL_INFO.TXT"},
        {"", "sel_info.txt;1", "SEL_INFO.TXT"},           {"", "menu\\mstart.bin.", "MENU/MSTART.BIN"},
        {"", "MENU\\DEEP\\MIXED_CA.DAT", "MENU/DEEP/Mixed Case.dat"},
    };
    int serial = 0;
    for (const Case& c : cases) {
        // A new directory for each row keeps an image made with other options from being opened by
        // mistake.
        const fs::path where = dir_->path() / ("names" + std::to_string(serial++));
        fs::create_directories(where);
        disc_fixture::write_file(where / "d.iso", disc_fixture::make_iso(*folder_, where, c.options));
        OpenDisc open(where / "d.iso");
        ASSERT_TRUE(open.ok) << open.message;
        // c.file is the authored name and finds the expected bytes; c.name is the spelling asked
        // of the disc. Comparing contents also catches a name that matches the wrong file.
        EXPECT_EQ(read_whole(open.disc, c.name), folder_->files.at(c.file)) << c.options << " " << c.name;
        platform::DiscFile file;
        EXPECT_FALSE(platform::open_disc_file(open.disc, "MENU", &file)) << "a folder is not a file";
        EXPECT_FALSE(platform::open_disc_file(open.disc, "NOPE.TXT", &file));
        // SEL_INFO.TXT is a file, so a path that goes on through it as if it were a folder must
        // fail.
        EXPECT_FALSE(platform::open_disc_file(open.disc, "SEL_INFO.TXT\\X", &file));
    }
}

TEST_F(DiscImages, ReadsOfAFileStopAtItsEndAndSeekAnywhere) {
    const fs::path image = disc_fixture::make_image(*folder_, Image::SingleBin, dir_->path() / "seeks");
    OpenDisc open(image);
    ASSERT_TRUE(open.ok) << open.message;
    const Bytes& menu = folder_->files.at("MENU/MSTART.BIN");
    // One and 7 do not divide a 2048-byte sector, 2048 meets its borders, 2049 drifts across them,
    // and 100000 is more than the file, which read_whole cuts down to a single read of the whole.
    for (size_t chunk : {1u, 7u, 2048u, 2049u, 4096u, 100000u}) EXPECT_EQ(read_whole(open.disc, "MENU/MSTART.BIN", chunk), menu) << chunk;
    platform::DiscFile file;
    ASSERT_TRUE(platform::open_disc_file(open.disc, "MENU/MSTART.BIN", &file));
    uint8_t bytes[100];
    ASSERT_TRUE(platform::seek_disc_file(file, 4990));
    // The file has 5000 bytes, so a request for 100 from position 4990 returns 10. The next read,
    // at the end, returns 0.
    EXPECT_EQ(platform::read_disc_file(file, bytes, sizeof bytes), 10u);
    EXPECT_EQ(0, std::memcmp(bytes, menu.data() + 4990, 10));
    EXPECT_EQ(platform::read_disc_file(file, bytes, sizeof bytes), 0u);
    // Position 2047 is the last byte of the file's first sector, so these two bytes come from two
    // sectors. In this image's 2352-byte raw sectors they are not neighbours, and a read that ran
    // straight on would return sector overhead as the second byte.
    ASSERT_TRUE(platform::seek_disc_file(file, 2047));
    EXPECT_EQ(platform::read_disc_file(file, bytes, 2), 2u);
    EXPECT_EQ(0, std::memcmp(bytes, menu.data() + 2047, 2));
    EXPECT_FALSE(platform::seek_disc_file(file, -1));
    platform::close_disc_file(file);
}

// The headless CD device reports the disc's own track lengths.
TEST_F(DiscImages, TheHeadlessCdDeviceTakesItsLengthsFromTheDisc) {
    const fs::path image = disc_fixture::make_image(*folder_, Image::SingleBin, dir_->path() / "lengths");
    OpenDisc open(image);
    ASSERT_TRUE(open.ok) << open.message;
    test_support::fresh_platform();
    // A different length for track 3, set on the device itself. The check below passes just when
    // the disc's own length wins over it.
    headless::set_cd_track_length(3, 0x010203);
    platform::set_cd_disc(&open.disc);
    const uint32_t device = platform::cd_open();
    uint32_t msf = 0;
    ASSERT_TRUE(platform::cd_track_length(device, 3, &msf));
    const uint32_t frames = static_cast<uint32_t>(folder_->tracks.at(3).size() / platform::AudioFrameBytes);
    EXPECT_EQ(msf, frames / 4500 | (frames / 75 % 60) << 8 | (frames % 75) << 16);
    EXPECT_FALSE(platform::cd_track_length(device, 1, &msf)) << "the data track does not play";
    EXPECT_FALSE(platform::cd_track_length(device, 7, &msf));
    platform::cd_close(device);
    // The device was given a pointer to the record that OpenDisc closes at the end of this scope,
    // so it has to let go of it first.
    platform::set_cd_disc(nullptr);
    // The headless settings outlive the test, so the length set above is taken back.
    headless::set_cd_track_length(3, 0);
}

// The drive map takes an image for a letter as it takes a folder: the game's paths read its files, the
// letter still names what was given, and no host path pretends to hold them.
TEST_F(DiscImages, ADriveLetterMapsToAnImage) {
    const fs::path image = disc_fixture::make_image(*folder_, Image::FilePerTrack, dir_->path() / "mapped");
    test_support::fresh_platform();
    // Mapped with a small letter and looked up with a capital, so the drive letter must be matched
    // without regard to case.
    platform::map_drive('q', image.c_str());
    EXPECT_STREQ(platform::drive_source('Q'), image.c_str());
    ASSERT_NE(platform::drive_disc('Q'), nullptr);
    scene::FileReader file;
    ASSERT_TRUE(file.open("Q:\\menu\\mstart.bin"));
    const Bytes& menu = folder_->files.at("MENU/MSTART.BIN");
    EXPECT_EQ(file.length(), static_cast<int64_t>(menu.size()));
    Bytes got(menu.size());
    // After the seek the full size is asked for again, so the read has to stop 1000 bytes short of
    // it.
    ASSERT_TRUE(file.seek(1000));
    EXPECT_EQ(file.read(got.data(), got.size()), menu.size() - 1000);
    EXPECT_TRUE(std::equal(menu.begin() + 1000, menu.end(), got.begin()));
    file.close();
    // loadfile returns 0 when the file was loaded and something else when it was not, as the
    // missing C101.CUT shows.
    EXPECT_EQ(scene::loadfile("Q:\\C100.CUT"), 0);
    EXPECT_NE(scene::loadfile("Q:\\C101.CUT"), 0);
    char host[platform::MaxHostPath];
    // The bytes lie inside an image, so there is no file on the host whose path could be returned.
    // Once the folder is mapped below, the same call succeeds.
    EXPECT_FALSE(platform::host_path("Q:\\C100.CUT", host, sizeof host));

    // A folder in its place: the image is closed, and the folder's files read through the drive map.
    platform::map_drive('Q', folder_->folder.c_str());
    ASSERT_NE(platform::drive_disc('Q'), nullptr);
    // A folder still has a disc record under its letter, but game_path_disc gives null for it, and
    // its files are reached through their host paths.
    EXPECT_EQ(platform::drive_disc('Q')->kind, platform::DiscKind::Folder);
    const char* name = nullptr;
    EXPECT_EQ(platform::game_path_disc("Q:\\C100.CUT", &name), nullptr) << "read through the drive map";
    EXPECT_TRUE(platform::host_path("Q:\\C100.CUT", host, sizeof host));
    EXPECT_EQ(scene::loadfile("Q:\\c100.cut"), 0);
    // Mapping a null pointer removes the letter. The map is shared by the whole program, so a
    // letter left here would reach later tests.
    platform::map_drive('Q', nullptr);
    EXPECT_NE(scene::loadfile("Q:\\C100.CUT"), 0);
}

// The CD audio takes its tracks from the disc of the CdDrive letter: an image's own, a folder's files.
TEST_F(DiscImages, PlayModeTracksComeFromTheMappedImage) {
    const fs::path image = disc_fixture::make_image(*folder_, Image::IsoWithWaves, dir_->path() / "playtracks");
    test_support::fresh_platform();
    // Remembered and put back at the end, because the setting is global.
    const int16_t was = state::setting(state::CdDrive);
    // The setting counts letters from A as 0, so 16 is Q, the letter mapped on the next line.
    state::set_setting(state::CdDrive, 16);
    platform::map_drive('Q', image.c_str());
    app::use_disc_track_folder();
    const uint32_t device = platform::cd_open();
    uint32_t msf = 0;
    EXPECT_TRUE(platform::cd_track_length(device, 2, &msf));
    const uint32_t frames = static_cast<uint32_t>(folder_->tracks.at(2).size() / platform::AudioFrameBytes);
    EXPECT_EQ(msf, frames / 4500 | (frames / 75 % 60) << 8 | (frames % 75) << 16);
    platform::cd_close(device);
    // A folder's WAVE track files give their lengths too.
    platform::map_drive('Q', folder_->folder.c_str());
    // Called again after each change of the map, so that the CD audio takes its tracks from what
    // the letter now names; a new device is then opened to ask for the length.
    app::use_disc_track_folder();
    const uint32_t next = platform::cd_open();
    uint32_t folderMsf = 0;
    EXPECT_TRUE(platform::cd_track_length(next, 2, &folderMsf));
    // The folder was authored with the same audio as the image, so the length worked out from its
    // WAVE file must be equal.
    EXPECT_EQ(folderMsf, msf);
    platform::cd_close(next);
    platform::map_drive('Q', (dir_->path() / "nothing").c_str());
    app::use_disc_track_folder();
    EXPECT_FALSE(platform::cd_track_length(platform::cd_open(), 2, &folderMsf)) << "no disc, no tracks";
    platform::map_drive('Q', nullptr);
    state::set_setting(state::CdDrive, was);
}

// A WAVE file of another format than CD audio is the window's to decode, as a compressed file is.
TEST_F(DiscImages, AWaveFileOfAnotherFormatIsLeftToTheWindow) {
    const fs::path where = dir_->path() / "otherwave";
    fs::create_directories(where);
    disc_fixture::write_file(where / "game.iso", disc_fixture::make_iso(*folder_, where));
    Bytes slow = disc_fixture::wave_file(folder_->tracks.at(2));
    // The sample rate stands in bytes 24 to 27 of the header, low byte first, and 0x1F40 is 8000.
    // Byte 27 is already zero because 44100 fits in two bytes.
    slow[24] = 0x40, slow[25] = 0x1F, slow[26] = 0;  // 8000 Hz
    disc_fixture::write_file(where / "t2.wav", slow);
    const std::string sheet = "FILE game.iso BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"
                              "FILE t2.wav WAVE\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n";
    disc_fixture::write_file(where / "game.cue", Bytes(sheet.begin(), sheet.end()));
    OpenDisc open(where / "game.cue");
    ASSERT_TRUE(open.ok) << open.message;
    // Such a track is no error: the disc opens and the message stays empty.
    EXPECT_STREQ(open.message, "");
    const platform::DiscTrack* track = platform::disc_track(open.disc, 2);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->store, platform::TrackStore::Encoded);
    // encoding tells apart the files that share the Encoded store: 4 for this one, 1 for the FLAC
    // file in the next test.
    EXPECT_EQ(open.disc.files[track->file].encoding, 4);
}

// Compressed track files are the decoder's (platform/track_decoder.h): the disc gives their tracks no length
// and no bytes, and the headless CD device, until a length is set for it, says why on stderr, once.
TEST_F(DiscImages, CompressedTracksAreLeftToTheDecoder) {
    const fs::path image = disc_fixture::make_image(*folder_, Image::FlacTracks, dir_->path() / "flac");
    OpenDisc open(image);
    ASSERT_TRUE(open.ok) << open.message;
    const platform::DiscTrack* track = platform::disc_track(open.disc, 2);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->store, platform::TrackStore::Encoded);
    EXPECT_EQ(open.disc.files[track->file].encoding, 1) << "FLAC";
    uint8_t bytes[16];
    EXPECT_EQ(platform::read_audio_bytes(open.disc, 2, 0, bytes, sizeof bytes), 0u);
    uint32_t msf;
    EXPECT_FALSE(platform::disc_track_length(open.disc, 2, &msf));
    EXPECT_EQ(read_whole(open.disc, "SEL_INFO.TXT"), folder_->files.at("SEL_INFO.TXT"));

    test_support::fresh_platform();
    headless::set_quiet(false);
    platform::set_cd_disc(&open.disc);
    const uint32_t device = platform::cd_open();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::cd_track_length(device, 2, &msf));
    EXPECT_FALSE(platform::cd_track_length(device, 2, &msf));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "pelora-tool: the length of track 2 (track02.flac) is not known; here it is silent\n");
    headless::set_cd_track_length(2, 0x000301);
    ASSERT_TRUE(platform::cd_track_length(device, 2, &msf));
    EXPECT_EQ(msf, 0x000301u) << "the length the decoder told";
    headless::set_cd_track_length(2, 0);
    platform::cd_close(device);
    platform::set_cd_disc(nullptr);
    headless::set_quiet(true);
}

// Broken sheets and images: each refused with its message (or, for a broken file system, its walk), none
// read outside its files, none hanging.
TEST_F(DiscImages, BrokenSheetsAndImagesSayWhatIsWrong) {
    const fs::path base = dir_->path() / "broken-base";
    disc_fixture::make_image(*folder_, Image::SingleBin, base);
    const Bytes bin = disc_fixture::read_file(base / "game.bin");
    const Bytes iso = disc_fixture::make_iso(*folder_, base);
    const Bytes raw = disc_fixture::raw_sectors(iso, 1);
    const int dataFrames = static_cast<int>(raw.size() / 2352);
    auto track1 = [](const char* file) {
        return std::string("FILE \"") + file + "\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n";
    };
    // The root folder's record of MENU pointed back at the root: a loop.
    Bytes loop = iso;
    {
        const uint32_t root = loop[16 * 2048 + 156 + 2] | loop[16 * 2048 + 156 + 3] << 8 | loop[16 * 2048 + 156 + 4] << 16;
        bool patched = false;
        for (size_t at = root * 2048; at < root * 2048 + 2048 && loop[at] != 0; at += loop[at]) {
            if (loop[at + 32] == 4 && std::memcmp(&loop[at + 33], "MENU", 4) == 0) {
                for (int i = 0; i < 4; ++i) {
                    loop[at + 2 + i] = static_cast<uint8_t>(root >> (8 * i));
                    loop[at + 9 - i] = static_cast<uint8_t>(root >> (8 * i));
                }
                patched = true;
            }
        }
        ASSERT_TRUE(patched);
    }
    Bytes noDescriptor = iso;
    std::fill(noDescriptor.begin() + 16 * 2048, noDescriptor.begin() + 18 * 2048, 0);
    Bytes truncated(iso.begin(), iso.begin() + 18 * 2048);
    // The MENU record's name longer than the record.
    Bytes crossing = iso;
    {
        const uint32_t root = crossing[16 * 2048 + 156 + 2] | crossing[16 * 2048 + 156 + 3] << 8;
        for (size_t at = root * 2048; at < root * 2048 + 2048 && crossing[at] != 0; at += crossing[at]) {
            if (crossing[at + 32] == 4 && std::memcmp(&crossing[at + 33], "MENU", 4) == 0) crossing[at + 32] = 250;
        }
    }
    const uint32_t rootSector = iso[16 * 2048 + 156 + 2] | iso[16 * 2048 + 156 + 3] << 8;
    Bytes rootCut(iso.begin(), iso.begin() + rootSector * 2048);
    Bytes wave = disc_fixture::wave_file(folder_->tracks.at(2));
    Bytes headerOnly(wave.begin(), wave.begin() + 36);
    auto msf = [](int frames) {
        char t[16];
        std::snprintf(t, sizeof t, "%02d:%02d:%02d", frames / 4500, frames / 75 % 60, frames % 75);
        return std::string(t);
    };
    struct Case {
        const char* name;
        std::map<std::string, Bytes> files;
        std::string sheet;  // "" : open the file "image"
        const char* message;
        bool opens;  // the disc opens and its walk reports the message
    };
    const std::vector<Case> cases = {
        {"missing file", {}, track1("gone.bin"), "names the file \"gone.bin\", which is not in", false},
        {"offsets past the end", {{"d.bin", raw}},
         track1("d.bin") + " TRACK 02 AUDIO\n  INDEX 01 " + msf(dataFrames + 1) + "\n",
         "track 2 starts past the end of d.bin", false},
        {"track list out of order", {{"d.bin", raw}}, track1("d.bin") + " TRACK 03 AUDIO\n  INDEX 01 00:00:10\n",
         "the track list is out of order", false},
        {"indexes out of order", {{"d.bin", bin}},
         track1("d.bin") + " TRACK 02 AUDIO\n  INDEX 01 00:00:20\n TRACK 03 AUDIO\n  INDEX 01 00:00:10\n",
         "an index before the one above it", false},
        {"sector size does not divide the file", {{"d.bin", Bytes(raw.begin(), raw.end() - 100)}}, track1("d.bin"),
         "not a whole number of 2352-byte sectors", false},
        {"audio file not whole sectors", {{"d.bin", raw}, {"a.bin", Bytes(2352 * 3 + 7)}},
         track1("d.bin") + "FILE a.bin BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n", "not a whole number of 2352-byte sectors", false},
        {"volume descriptor missing", {{"image", noDescriptor}}, "", "no ISO 9660 volume descriptor", false},
        {"descriptors cut off", {{"image", truncated}}, "", "the data track ends inside its volume descriptors", false},
        {"root folder cut off", {{"image", rootCut}}, "", "the root folder lies past the end of the data track", false},
        {"directory loop", {{"image", loop}}, "", "a directory loop at /MENU", true},
        {"record past its sector", {{"image", crossing}}, "", "a broken directory record", true},
        {"no tracks", {{"d.bin", raw}}, "REM nothing\n", "no tracks in the sheet", false},
        {"index before track", {{"d.bin", raw}}, "FILE d.bin BINARY\n INDEX 01 00:00:00\n", "INDEX before any TRACK", false},
        {"track before file", {}, "TRACK 01 AUDIO\n", "TRACK before any FILE", false},
        {"bad time", {{"d.bin", raw}}, "FILE d.bin BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:61:00\n",
         "INDEX needs a number and a time", false},
        {"unknown mode", {{"d.bin", raw}}, "FILE d.bin BINARY\n TRACK 01 CDG\n INDEX 01 00:00:00\n", "unknown track mode", false},
        {"unknown file type", {{"d.bin", raw}}, "FILE d.bin AIFF\n", "unknown file type", false},
        {"unknown command", {{"d.bin", raw}}, track1("d.bin") + "FROBNICATE 1\n", "unknown command", false},
        {"no INDEX 01", {{"d.bin", raw}}, "FILE d.bin BINARY\n TRACK 01 MODE1/2352\n", "the last track has no INDEX 01", false},
        {"WAVE without data", {{"d.bin", raw}, {"w.wav", headerOnly}},
         track1("d.bin") + "FILE w.wav WAVE\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n", "w.wav has no CD audio in it", false},
        {"data track in a WAVE file", {{"w.wav", disc_fixture::wave_file(folder_->tracks.at(2))}},
         "FILE w.wav WAVE\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n", "not a raw (BINARY) file", false},
        {"sheet says 2048, data is raw", {{"d.bin", bin}},
         "FILE d.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 " +
             msf(dataFrames * 2352 / 2048) + "\n", "sectors are 2352 bytes, not 2048", false},
        {"an empty data track", {{"d.bin", bin}}, track1("d.bin") + " TRACK 02 AUDIO\n  INDEX 01 00:00:00\n",
         "too short for a file system", false},
        {"a binary file as a sheet", {}, std::string("\x7f" "ELF\0\0\0", 7), "not a CUE sheet", false},
        {"an empty image", {{"image", {}}}, "", "no ISO 9660 volume descriptor", false},
    };
    int serial = 0;
    for (const Case& c : cases) {
        const fs::path where = dir_->path() / ("broken" + std::to_string(serial++));
        fs::create_directories(where);
        for (const auto& [name, bytes] : c.files) disc_fixture::write_file(where / name, bytes);
        fs::path open = where / "image";
        if (!c.sheet.empty()) {
            open = where / "game.cue";
            disc_fixture::write_file(open, Bytes(c.sheet.begin(), c.sheet.end()));
        }
        OpenDisc disc(open);
        std::string message = disc.message;
        if (c.opens) {
            ASSERT_TRUE(disc.ok) << c.name << ": " << message;
            std::set<std::string> listed;
            const formats::Result<> walked = platform::walk_disc_files(disc.disc, collect, &listed);
            EXPECT_FALSE(walked) << c.name;
            message = walked.reason();
            platform::DiscFile file;
            EXPECT_TRUE(platform::open_disc_file(disc.disc, "SEL_INFO.TXT", &file)) << c.name << ": a file outside the damage still reads";
        } else {
            EXPECT_FALSE(disc.ok) << c.name;
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
}

// Damaged file systems and sheets, made by flipping bytes of good ones: whatever opens reads only inside
// its files and every walk ends (the sanitizer builds catch a read outside a buffer).
TEST_F(DiscImages, DamagedImagesNeverReadOutsideTheirBuffers) {
    const fs::path where = dir_->path() / "damaged";
    fs::create_directories(where);
    const Bytes iso = disc_fixture::make_iso(*folder_, where);
    const uint32_t root = iso[16 * 2048 + 156 + 2] | iso[16 * 2048 + 156 + 3] << 8;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int opened = 0;
    for (int round = 0; round < 150; ++round) {
        Bytes damaged = iso;
        // Bytes of the descriptors and of the root folder's first sectors.
        for (int flips = 0; flips < 1 + round % 8; ++flips) {
            const size_t area = next() % 2 == 0 ? 16 * 2048 : root * 2048;
            damaged[area + next() % (2 * 2048)] = static_cast<uint8_t>(next());
        }
        disc_fixture::write_file(where / "d.iso", damaged);
        OpenDisc open(where / "d.iso");
        if (!open.ok) {
            EXPECT_STRNE(open.message, "") << round;
            continue;
        }
        ++opened;
        std::set<std::string> listed;
        (void)platform::walk_disc_files(open.disc, collect, &listed);
        for (const auto& [name, bytes] : folder_->files) read_whole(open.disc, name);
        for (const std::string& name : listed) {
            if (name.back() != '/') read_whole(open.disc, name);
        }
    }
    EXPECT_GT(opened, 10) << "most damage leaves a disc that opens";
    const std::string sheet = "FILE \"game.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n"
                              "  INDEX 00 00:01:00\n  INDEX 01 00:01:30\n TRACK 03 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:02:10\n";
    Bytes bin = disc_fixture::raw_sectors(iso, 1);
    bin.resize(bin.size() + 200 * 2352, 0);
    disc_fixture::write_file(where / "game.bin", bin);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = sheet;
        for (int flips = 0; flips < 1 + round % 4; ++flips) {
            damaged[next() % damaged.size()] = "0123456789: \n\"AB"[next() % 16];
        }
        disc_fixture::write_file(where / "d.cue", Bytes(damaged.begin(), damaged.end()));
        OpenDisc open(where / "d.cue", round % 2 == 0);
        if (!open.ok) {
            EXPECT_STRNE(open.message, "") << damaged;
            continue;
        }
        uint8_t frames[2 * platform::AudioFrameBytes];
        for (int t = 0; t < open.disc.trackCount; ++t) {
            const platform::DiscTrack& track = open.disc.tracks[t];
            EXPECT_LE(track.offset + track.bytes, static_cast<int64_t>(bin.size())) << damaged;
            if (track.kind == platform::TrackKind::Audio && track.frames > 0) {
                // The last frame reads as far as the track's bytes go.
                const int64_t at = int64_t{track.frames - 1} * platform::AudioFrameBytes;
                const int64_t left = std::min<int64_t>(track.bytes - at, platform::AudioFrameBytes);
                EXPECT_EQ(platform::read_audio_bytes(open.disc, track.number, at, frames, platform::AudioFrameBytes),
                          static_cast<size_t>(left)) << damaged;
            }
        }
    }
}

// --verbose names the line of a broken sheet, counting lines ended by CR LF once.
TEST_F(DiscImages, VerboseNamesTheBrokenLine) {
    const fs::path where = dir_->path() / "verbose";
    fs::create_directories(where);
    const std::string sheet = "REM a\r\nREM b\r\nFILE x.bin BINARY\r\n";
    // Twenty whole sectors, so the file's size gives no cause for complaint and the track order is
    // what gets reported.
    disc_fixture::write_file(where / "x.bin", Bytes(2352 * 20));
    disc_fixture::write_file(where / "bad.cue", Bytes(sheet.begin(), sheet.end()));
    disc_fixture::write_file(where / "bad.cue", Bytes(sheet.begin(), sheet.end()));
    const std::string worse = sheet + "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 1 AUDIO\r\n";
    disc_fixture::write_file(where / "worse.cue", Bytes(worse.begin(), worse.end()));
    OpenDisc quiet(where / "worse.cue");
    EXPECT_FALSE(quiet.ok);
    EXPECT_EQ(std::string(quiet.message), "worse.cue: the track list is out of order (--verbose names the line)");
    // Uses the same record as quiet. Neither open succeeds, so neither destructor closes it.
    OpenDisc verbose(where / "worse.cue", true);
    EXPECT_FALSE(verbose.ok);
    // The offending line is quoted with its indent but without the CR that ended it.
    EXPECT_EQ(std::string(verbose.message), "worse.cue line 6: the track list is out of order: \"  TRACK 1 AUDIO\"");
}

TEST(DiscSource, WhatIsNoDiscIsSaidSo) {
    test_support::TempDir dir;
    static platform::Disc disc;
    const formats::Result<> nothing = platform::open_disc(&disc, (dir.path() / "nothing").c_str());
    EXPECT_FALSE(nothing);
    EXPECT_NE(std::string(nothing.reason()).find("No such file"), std::string::npos) << nothing.reason();
    const formats::Result<> none = platform::open_disc(&disc, "");
    EXPECT_FALSE(none);
    EXPECT_STREQ(none.reason(), "no disc given");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    const formats::Result<> pipe = platform::open_disc(&disc, (dir.path() / "pipe").c_str());
    EXPECT_FALSE(pipe) << "a pipe, not waited on";
    EXPECT_NE(std::string(pipe.reason()).find("is not a folder, a disc image or a CD drive"), std::string::npos) << pipe.reason();
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.cue").c_str(), 0600), 0);
    EXPECT_FALSE(platform::open_disc(&disc, (dir.path() / "pipe.cue").c_str()));
}

}  // namespace
