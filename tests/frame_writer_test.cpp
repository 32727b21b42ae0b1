// The frame writer of render: a drawn picture's file is write_png's to the byte, a noise-like one is
// deflated fast and still reads back as its pixels, the files are the same on one worker and on many, a
// frame seen a moment ago comes out the same, and a folder that cannot be written is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "formats/png_file.h"
#include "tests/support/test_support.h"
#include "tools/frame_writer.h"

namespace {

namespace fs = std::filesystem;

formats::IndexedImage picture(bool noise, int seed) {
    formats::IndexedImage image;
    image.width = 320;
    image.height = 224;
    image.pixels.resize(320 * 224);
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (int y = 0; y < 224; ++y) {
        for (int x = 0; x < 320; ++x) {
            image.pixels[static_cast<size_t>(y * 320 + x)] =
                static_cast<uint8_t>(noise ? rng() % 64 : (x / 40 + y / 28 + seed) % 16);
        }
    }
    image.palette.resize(3 * 256);
    for (size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = static_cast<uint8_t>(i * 7);
    return image;
}

TEST(FrameWriter, DrawnFramesAreWritePngsBytesAndNoiseReadsBack) {
    test_support::TempDir dir;
    std::vector<uint8_t> bytes, scratch;
    for (const bool noise : {false, true}) {
        const formats::IndexedImage image = picture(noise, 3);
        ASSERT_EQ(tools::encode_frame(image, bytes, scratch), "");
        const fs::path path = dir.path() / "frame.png";
        ASSERT_EQ(formats::write_png(path.string(), image), "");
        const std::string usual = test_support::slurp(path);
        if (noise) {
            EXPECT_NE(std::string(bytes.begin(), bytes.end()), usual) << "noise is deflated at the fastest level";
        } else {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), usual) << "a drawn picture as write_png writes it";
        }
        dir.write("fast.png", bytes);
        formats::IndexedImage back;
        ASSERT_EQ(formats::read_png((dir.path() / "fast.png").string(), back), "");
        EXPECT_EQ(back.pixels, image.pixels) << (noise ? "noise" : "drawn");
        EXPECT_EQ(back.palette, image.palette);
    }
}

TEST(FrameWriter, OneWorkerOrManyWriteTheSameFiles) {
    test_support::TempDir dir;
    // Drawn and noisy frames, each shown twice in a row and once again later, as held pictures are.
    std::vector<formats::IndexedImage> shown;
    for (int i = 0; i < 12; ++i) {
        shown.push_back(picture(i % 3 == 0, i));
        shown.push_back(shown.back());
        if (i % 4 == 3) shown.push_back(shown[shown.size() - 5]);
    }
    for (const int workers : {1, 8}) {
        const fs::path folder = dir.path() / std::to_string(workers);
        fs::create_directories(folder);
        tools::FrameWriter writer;
        writer.start(folder.string(), workers);
        for (size_t i = 0; i < shown.size(); ++i) {
            ASSERT_TRUE(writer.write(static_cast<long>(i), shown[i].pixels.data(), 320, 224, shown[i].palette.data()));
        }
        ASSERT_EQ(writer.finish(), "");
    }
    std::vector<uint8_t> bytes, scratch;
    for (size_t i = 0; i < shown.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05zu.png", i);
        const std::string one = test_support::slurp(dir.path() / "1" / name);
        EXPECT_EQ(one, test_support::slurp(dir.path() / "8" / name)) << name;
        ASSERT_EQ(tools::encode_frame(shown[i], bytes, scratch), "");
        EXPECT_EQ(one, std::string(bytes.begin(), bytes.end())) << name << ": a repeated frame is its own file";
    }
}

TEST(FrameWriter, AFolderThatCannotBeWrittenIsReported) {
    test_support::TempDir dir;
    tools::FrameWriter writer;
    writer.start((dir.path() / "missing").string(), 2);
    const formats::IndexedImage image = picture(false, 1);
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i) refused = !writer.write(i, image.pixels.data(), 320, 224, image.palette.data());
    const std::string error = writer.finish();
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_NE(error.find("missing/0000"), std::string::npos) << error;
}

}  // namespace
