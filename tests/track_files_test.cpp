// The track file lookup: every listed name and extension in any letter case, the audio/ and tracks/
// subfolders, the order of preference, and the paths reported as tried.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/track_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

struct Case {
    std::vector<std::string> files;  // relative to the disc folder; a trailing '/' makes a folder
    int track;
    std::string found;               // "" when none is to be found
};

void make(const TempDir& dir, const std::string& file) {
    const fs::path path = dir.path() / file;
    if (file.back() == '/') {
        fs::create_directories(path);
        return;
    }
    fs::create_directories(path.parent_path());
    dir.write(file, {1, 2, 3});
}

TEST(TrackFiles, NamesFoldersCaseAndPreference) {
    const Case cases[] = {
        {{"track2.flac"}, 2, "track2.flac"},
        {{"TRACK02.OGG"}, 2, "TRACK02.OGG"},
        {{"Track_2.Mp3"}, 2, "Track_2.Mp3"},
        {{"track_02.wav"}, 2, "track_02.wav"},
        {{"Track 02.flac"}, 2, "Track 02.flac"},
        {{"track 02.flac"}, 2, "track 02.flac"},
        {{"track02.cdda.wav"}, 2, "track02.cdda.wav"},
        {{"track12.ogg"}, 12, "track12.ogg"},
        {{"track255.wav"}, 255, "track255.wav"},
        {{"Audio/track2.wav"}, 2, "Audio/track2.wav"},
        {{"TRACKS/Track 07.ogg"}, 7, "TRACKS/Track 07.ogg"},
        // Preference: the folder before its subfolders, audio/ before tracks/, the name's order before
        // the extension's, .flac before .ogg before .mp3 before .wav.
        {{"audio/track2.flac", "track02.wav"}, 2, "track02.wav"},
        {{"tracks/track2.flac", "audio/track2.wav"}, 2, "audio/track2.wav"},
        {{"track_2.flac", "track2.wav"}, 2, "track2.wav"},
        {{"track2.wav", "track2.mp3", "track2.ogg"}, 2, "track2.ogg"},
        // Not a track: other numbers, other extensions, folders of a track's name.
        {{"track3.wav", "track22.wav", "track2.aiff", "track2.wav/", "audio/track02.txt"}, 2, ""},
        {{"track20.wav"}, 2, ""},
        {{}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << ", first file "
                                        << (c.files.empty() ? "(none)" : c.files[0]));
        TempDir dir;
        for (const std::string& file : c.files) make(dir, file);
        char found[platform::MaxTrackPath] = "";
        const bool ok = platform::find_track_file(dir.path().c_str(), static_cast<uint8_t>(c.track), found, sizeof found);
        EXPECT_EQ(ok, !c.found.empty());
        if (ok) {
            EXPECT_EQ(fs::path(found), dir.path() / c.found);
        }
    }
}

TEST(TrackFiles, ReportsThePathsTriedInOrder) {
    TempDir dir;
    make(dir, "Tracks/track_02.mp3");
    std::vector<std::string> tried;
    char found[platform::MaxTrackPath];
    ASSERT_TRUE(platform::find_track_file(
        dir.path().c_str(), 2, found, sizeof found,
        [](const char* path, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(path); }, &tried));
    // 24 names in the folder, 24 in the missing audio/, then tracks/ up to the one found (4 x 3 + 2).
    ASSERT_EQ(tried.size(), 24u + 24u + 14u);
    const std::string base = dir.path().string();
    EXPECT_EQ(tried[0], base + "/track2.flac");
    EXPECT_EQ(tried[5], base + "/track02.ogg");
    EXPECT_EQ(tried[23], base + "/track02.cdda.wav");
    EXPECT_EQ(tried[24], base + "/audio/track2.flac");
    EXPECT_EQ(tried.back(), base + "/Tracks/track_02.ogg");
    EXPECT_EQ(fs::path(found), dir.path() / "Tracks/track_02.mp3");

    // From track 10 on, track%d and track%02d name one file, which is tried once.
    tried.clear();
    EXPECT_FALSE(platform::find_track_file(
        dir.path().c_str(), 10, found, sizeof found,
        [](const char* path, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(path); }, &tried));
    EXPECT_EQ(tried.size(), 3u * 16u);

    // A path that does not fit the caller's room is not found rather than cut.
    char small[8];
    EXPECT_FALSE(platform::find_track_file(dir.path().c_str(), 2, small, sizeof small));
}

}  // namespace
