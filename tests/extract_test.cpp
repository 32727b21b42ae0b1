// pelora-tool extract run as a user runs it: every image of the test disc comes back as the disc folder,
// byte for byte; a broken image is refused with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "authoring/scene_writer.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using disc_fixture::Image;

// Every file under `root` by its relative path, with its bytes.
std::map<std::string, disc_fixture::Bytes> tree(const fs::path& root) {
    std::map<std::string, disc_fixture::Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = disc_fixture::read_file(entry.path());
    }
    return files;
}

class Extract : public ::testing::TestWithParam<Image> {};

TEST_P(Extract, GivesBackTheDiscFolderByteForByte) {
    test_support::TempDir dir;
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(
        dir.path(), authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}}));
    const fs::path image = disc_fixture::make_image(folder, GetParam(), dir.path() / "image");
    const fs::path out = dir.path() / "out";
    const auto run = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("extract: 100% track03.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find((out / "MENU" / "MSTART.BIN").string()), std::string::npos) << run.out;
    const auto got = tree(out);
    const auto want = tree(folder.folder);
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [name, bytes] : want) {
        ASSERT_TRUE(got.count(name)) << name << " missing";
        EXPECT_TRUE(got.at(name) == bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Extract,
                         ::testing::Values(Image::SingleBin, Image::FilePerTrack, Image::IsoWithWaves, Image::Motorola,
                                           Image::BigEndianUnsaid, Image::Mode2, Image::PlainIso),
                         [](const auto& param) { return std::string(disc_fixture::image_name(param.param)); });

// The progress: none with -q (the list of files on stdout stays), one line rewritten in place on a
// terminal (run under script(1), which gives the tool a pseudo-terminal), a line per percent in a log.
TEST(ExtractProgress, QuietSaysNothingAndATerminalGetsOneLine) {
    test_support::TempDir dir;
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(dir.path(), {1, 2, 3}, 1.0);
    const fs::path image = disc_fixture::make_image(folder, Image::SingleBin, dir.path() / "image");
    const auto quiet = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", (dir.path() / "q").string(), "-q"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("track03.wav"), std::string::npos) << quiet.out;

    const auto logged = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", (dir.path() / "l").string()});
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_GT(std::count(logged.err.begin(), logged.err.end(), '\n'), 5) << "a line per step in a log";
    EXPECT_EQ(logged.err.find('\r'), std::string::npos);

    const fs::path typescript = dir.path() / "terminal.txt";
    const std::string command = "script -q -e -c \"'" + std::string(PELORA_TOOL) + "' extract '" + image.string() + "' --out '" +
                                (dir.path() / "t").string() + "' >/dev/null\" '" + typescript.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const disc_fixture::Bytes bytes = disc_fixture::read_file(typescript);
    std::string seen(bytes.begin(), bytes.end());
    // From the first progress on: carriage returns between the steps, one line ending after the last.
    seen = seen.substr(std::min(seen.size(), seen.find("extract: ")));
    seen = seen.substr(0, seen.find("\nScript done"));  // the trailer script(1) writes into its file
    // (The terminal makes each line's end a carriage return and a line feed.)
    EXPECT_EQ(seen.find('\n'), seen.rfind('\n')) << "one line: " << seen;
    EXPECT_GT(std::count(seen.begin(), seen.end(), '\r'), 5) << seen;
    EXPECT_NE(seen.find("\rextract: 100% track03.wav\033[K\r\n"), std::string::npos) << seen;
}

TEST(ExtractCompressed, ACompressedTrackFileIsCopiedAsItIs) {
    test_support::TempDir dir;
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(dir.path(), {1, 2, 3});
    const fs::path image = disc_fixture::make_image(folder, Image::FlacTracks, dir.path() / "image");
    const fs::path out = dir.path() / "out";
    const auto run = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(disc_fixture::read_file(out / "track02.flac") == disc_fixture::read_file(dir.path() / "image" / "track02.flac"));
    EXPECT_TRUE(disc_fixture::read_file(out / "SEL_INFO.TXT") == folder.files.at("SEL_INFO.TXT"));
    EXPECT_FALSE(fs::exists(out / "track02.wav"));
}

TEST(ExtractRefusals, ABrokenImageOrSheetIsRefusedWithItsMessage) {
    test_support::TempDir dir;
    const std::string sheet = "FILE gone.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n";
    disc_fixture::write_file(dir.path() / "bad.cue", disc_fixture::Bytes(sheet.begin(), sheet.end()));
    auto run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "bad.cue").string(), "--out", (dir.path() / "o").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.cue names the file \"gone.bin\", which is not in"), std::string::npos) << run.err;

    const std::string worse = "REM\nTRACK 01 AUDIO\n";
    disc_fixture::write_file(dir.path() / "worse.cue", disc_fixture::Bytes(worse.begin(), worse.end()));
    run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "worse.cue").string(), "--out", (dir.path() / "o").string(), "--verbose"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("worse.cue line 2: TRACK before any FILE"), std::string::npos) << run.err;

    run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "nothing").string(), "--out", (dir.path() / "o").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "bad.cue").string()});
    EXPECT_EQ(run.status, 2) << "--out is required";
}

}  // namespace
