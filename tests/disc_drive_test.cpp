// The drive's part of the disc source, driven through libcdio's own BIN/CUE driver in place of a drive: its
// table of contents becomes the track list, data sectors read the files, and audio comes through the
// reader thread's ring as the disc holds it, read on in order or from anywhere.
#include <gtest/gtest.h>

#include <thread>

#include "authoring/scene_writer.h"
#include "platform/disc_source.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/test_support.h"

namespace {

using disc_fixture::Bytes;

TEST(DiscDrive, TheDriveReadsAsTheImageDoes) {
    test_support::TempDir dir;
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(
        dir.path(), authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}}), 1.0);
    const auto sheet = disc_fixture::make_image(folder, disc_fixture::Image::SingleBin, dir.path() / "image");
    static platform::Disc drive;
    static platform::Disc image;
    const formats::Result<> asDrive = platform::open_sheet_as_drive_for_testing(&drive, sheet.c_str());
    ASSERT_TRUE(asDrive) << asDrive.reason();
    const formats::Result<> asImage = platform::open_disc(&image, sheet.c_str());
    ASSERT_TRUE(asImage) << asImage.reason();
    EXPECT_EQ(drive.kind, platform::DiscKind::Drive);
    ASSERT_EQ(drive.trackCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(drive.tracks[i].number, image.tracks[i].number);
        EXPECT_EQ(drive.tracks[i].kind, image.tracks[i].kind);
        EXPECT_EQ(drive.tracks[i].start, image.tracks[i].start) << i;
        EXPECT_EQ(drive.tracks[i].frames, image.tracks[i].frames) << i << ": to the start of the next track's gap";
    }
    for (const auto& [name, bytes] : folder.files) {
        platform::DiscFile file;
        ASSERT_TRUE(platform::open_disc_file(drive, name.c_str(), &file)) << name;
        Bytes got(bytes.size());
        EXPECT_EQ(platform::read_disc_file(file, got.data(), got.size()), bytes.size());
        EXPECT_TRUE(got == bytes) << name;
        platform::close_disc_file(file);
    }
    // In order, in the pieces the mixer asks for, while another thread reads the data track.
    std::thread data([&] {
        for (int i = 0; i < 20; ++i) {
            platform::DiscFile file;
            if (platform::open_disc_file(drive, "MENU/MSTART.BIN", &file)) {
                Bytes got(static_cast<size_t>(file.size));
                platform::read_disc_file(file, got.data(), got.size());
                EXPECT_TRUE(got == folder.files.at("MENU/MSTART.BIN"));
                platform::close_disc_file(file);
            }
        }
    });
    for (const auto& [number, pcm] : folder.tracks) {
        Bytes got(pcm.size());
        for (size_t at = 0; at < got.size();) {
            const size_t piece = std::min<size_t>(4093, got.size() - at);
            const size_t read = platform::read_audio_bytes(drive, static_cast<uint8_t>(number), static_cast<int64_t>(at), got.data() + at, piece);
            ASSERT_EQ(read, piece) << "track " << number << " at " << at;
            at += read;
        }
        EXPECT_TRUE(got == pcm) << "track " << number;
        // From the middle, then back to the start: the ring moves with the reads.
        Bytes middle(10000);
        ASSERT_EQ(platform::read_audio_bytes(drive, static_cast<uint8_t>(number), 100003, middle.data(), middle.size()), middle.size());
        EXPECT_TRUE(std::equal(middle.begin(), middle.end(), pcm.begin() + 100003));
        ASSERT_EQ(platform::read_audio_bytes(drive, static_cast<uint8_t>(number), 0, middle.data(), middle.size()), middle.size());
        EXPECT_TRUE(std::equal(middle.begin(), middle.end(), pcm.begin()));
        EXPECT_EQ(platform::read_audio_bytes(drive, static_cast<uint8_t>(number), static_cast<int64_t>(pcm.size()), middle.data(), 10), 0u);
    }
    data.join();
    platform::close_disc(&drive);
    platform::close_disc(&image);
}

TEST(DiscDrive, NoDriveIsSaidSo) {
    test_support::TempDir dir;
    static platform::Disc drive;
    const formats::Result<> none = platform::open_sheet_as_drive_for_testing(&drive, (dir.path() / "none.cue").c_str());
    EXPECT_FALSE(none);
    EXPECT_NE(std::string(none.reason()).find("no CD drive, or no disc in it"), std::string::npos) << none.reason();
}

}  // namespace
