// Play mode from images of the demo game disc, run as a user runs pelora-tool render --play: every image
// kind presents the same frames with the same timeline (scene files, choices, dialogs, sound events) as
// the disc's folder, and the same sound.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/disc_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using disc_fixture::Image;

// Every file a run wrote (the frames and timeline.json), by name.
std::map<std::string, disc_fixture::Bytes> run_files(const fs::path& out) {
    std::map<std::string, disc_fixture::Bytes> files;
    for (const auto& entry : fs::directory_iterator(out)) files[entry.path().filename().string()] = disc_fixture::read_file(entry.path());
    return files;
}

// The frames and timeline.json of a run, and its sound as "sound.wav".
std::map<std::string, disc_fixture::Bytes> play(const test_support::TempDir& dir, const fs::path& disc, const std::string& name) {
    const fs::path out = dir.path() / ("frames-" + name);
    const fs::path sound = dir.path() / ("sound-" + name + ".wav");
    const auto run = test_support::run_program(PELORA_TOOL, dir,
                                               {"render", "--play", "--disc", disc.string(), "--answers", "0,1,0", "--save-at",
                                                "1", "--slot", "2", "--store", (dir.path() / (name + ".reg")).string(), "--out",
                                                out.string(), "--audio", sound.string()});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << name << ": " << run.err;
    auto files = run_files(out);
    files["sound.wav"] = disc_fixture::read_file(sound);
    return files;
}

// Whether the sound holds more than silence.
bool sounds(const disc_fixture::Bytes& wave) {
    return std::any_of(wave.begin() + std::min<size_t>(44, wave.size()), wave.end(), [](uint8_t b) { return b != 0; });
}

TEST(PlayDisc, EveryImageOfTheDemoDiscPlaysAsItsFolder) {
    test_support::TempDir dir;
    const auto folder = play(dir, PELORA_DISC, "folder");
    ASSERT_TRUE(folder.count("timeline.json"));
    ASSERT_GT(folder.size(), 10u) << "frames were presented";
    const std::string timeline(folder.at("timeline.json").begin(), folder.at("timeline.json").end());
    EXPECT_NE(timeline.find("trackPlayed"), std::string::npos) << "the demo disc plays its CD tracks";
    EXPECT_EQ(timeline.find("\"found\": false"), std::string::npos) << "and finds them";
    EXPECT_TRUE(sounds(folder.at("sound.wav"))) << "the tracks and the voice are in the sound";
    // The same sound from every image: its tracks are the folder's decoded, as CD audio or FLAC files.
    const disc_fixture::DiscFolder disc = disc_fixture::from_folder(PELORA_DISC);
    for (const Image image : {Image::SingleBin, Image::FilePerTrack, Image::IsoWithWaves, Image::Motorola, Image::FlacTracks}) {
        const fs::path made = disc_fixture::make_image(disc, image, dir.path() / disc_fixture::image_name(image));
        const auto got = play(dir, made, disc_fixture::image_name(image));
        EXPECT_EQ(got.size(), folder.size()) << disc_fixture::image_name(image);
        for (const auto& [name, bytes] : folder) {
            ASSERT_TRUE(got.count(name)) << disc_fixture::image_name(image) << ": " << name;
            EXPECT_TRUE(got.at(name) == bytes) << disc_fixture::image_name(image) << ": " << name;
        }
    }
}

TEST(PlayDisc, ABrokenImageIsRefusedWithItsMessage) {
    test_support::TempDir dir;
    disc_fixture::write_file(dir.path() / "bad.cue", {'R', 'E', 'M', '\n'});
    const auto run = test_support::run_program(PELORA_TOOL, dir, {"render", "--play", "--disc", (dir.path() / "bad.cue").string(),
                                                                  "--out", (dir.path() / "o").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.cue: no tracks in the sheet"), std::string::npos) << run.err;
    const auto check = test_support::run_program(PELORA_TOOL, dir, {"disc", (dir.path() / "bad.cue").string()});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("bad.cue: no tracks in the sheet"), std::string::npos) << check.err;
}

// pelora-tool disc checks an image as it checks the folder, its tracks the image's own.
TEST(PlayDisc, TheDiscCheckReadsAnImage) {
    test_support::TempDir dir;
    const disc_fixture::DiscFolder disc = disc_fixture::from_folder(PELORA_DISC);
    const fs::path made = disc_fixture::make_image(disc, Image::SingleBin, dir.path() / "image");
    const auto folder = test_support::run_program(PELORA_TOOL, dir, {"disc", PELORA_DISC});
    const auto image = test_support::run_program(PELORA_TOOL, dir, {"disc", made.string()});
    EXPECT_EQ(image.status, 0) << image.out << image.err;
    EXPECT_NE(image.out.find("  track 2  game.bin"), std::string::npos) << image.out;
    EXPECT_NE(image.out.find("everything is there"), std::string::npos) << image.out;
    // The walk of the script is the folder's, line for line, up to the tracks.
    EXPECT_EQ(folder.out.substr(folder.out.find('\n'), folder.out.find("tracks\n") - folder.out.find('\n')),
              image.out.substr(image.out.find('\n'), image.out.find("tracks\n") - image.out.find('\n')));
}

}  // namespace
