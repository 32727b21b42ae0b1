// The demo show as pelora-tool render plays it, against pictures of the frames that matter, looked at and
// kept in tests/data/demo: the title after its fade, a page boundary of plane A's scroll, the walker in
// front of plane A and behind it, the bird on its trajectory between pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

#include "tests/support/test_support.h"
#include "tools/png_file.h"

namespace {

struct Kept {
    int frame;
    const char* what;
};

TEST(DemoRender, FramesThatMatterLookAsKept) {
    test_support::TempDir dir;
    const std::string out = (dir.path() / "frames").string();
    const std::string command = std::string("'") + PELORA_TOOL + "' render '" + PELORA_DEMO + "' --frames 240 --out '" +
                                out + "' >/dev/null 2>'" + (dir.path() / "stderr.txt").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;

    const Kept kept[] = {{12, "the title after its fade in"},
                         {106, "plane A between pages 0 and 1, the walker in front of it"},
                         {177, "plane A between pages 1 and 3, the bird behind it"},
                         {230, "narrow mode, the walker behind plane A's hills"}};
    for (const Kept& k : kept) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.png", k.frame);
        tools::IndexedImage shown, expected;
        ASSERT_EQ(tools::read_png(out + "/" + name, shown), "") << k.what;
        ASSERT_EQ(tools::read_png(std::string(PELORA_KEPT) + "/frame-" + name, expected), "") << k.what;
        EXPECT_EQ(shown.width, expected.width) << k.what;
        EXPECT_EQ(shown.height, expected.height) << k.what;
        EXPECT_EQ(shown.palette, expected.palette) << k.what;
        size_t differing = 0;
        for (size_t i = 0; i < shown.pixels.size() && i < expected.pixels.size(); ++i) differing += shown.pixels[i] != expected.pixels[i];
        EXPECT_EQ(differing, 0u) << k.what << ": frame " << k.frame;
    }

    // The kept pictures show what they are kept for. Sprites draw with line 1: the walker's shirt is entry
    // 18 and his shoes entry 20, the bird entries 22 and 23. In front of the hills his shoes are seen;
    // behind them his shirt still is, his shoes are not.
    auto count = [&](int frame, uint8_t entry) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
        tools::IndexedImage image;
        EXPECT_EQ(tools::read_png(std::string(PELORA_KEPT) + name, image), "");
        return std::count(image.pixels.begin(), image.pixels.end(), entry);
    };
    EXPECT_EQ(count(12, 18), 0) << "the title has no sprite";
    EXPECT_GT(count(106, 20), 0) << "in front of plane A the walker is seen whole";
    EXPECT_GT(count(230, 18), 0) << "behind plane A the walker's upper half is seen";
    EXPECT_EQ(count(230, 20), 0) << "and the hills hide his shoes";
    EXPECT_GT(count(177, 22), 0) << "the bird flies on its trajectory";
}

}  // namespace
