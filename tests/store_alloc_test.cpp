// A game saved or loaded during play, and a scene file opened through a drive letter, allocate nothing:
// the store and the drive map work in fixed buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/drive_map.h"
#include "platform/registry.h"
#include "scene/scene.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_support.h"

namespace {

// Writes, reads and deletes values under the counter. The temporary folder, the path string and
// the first write come before the scope, since they may allocate. A failing check inside it would
// build a message and raise the count too, so look at the first failure.
TEST(Allocations, StoreReadsAndWritesAllocateNothing) {
    test_support::TempDir dir;
    const std::string file = (dir.path() / "pelora.reg").string();
    platform::set_store_path(file.c_str());
    uint8_t flags[200] = {1, 2, 3};
    const uint32_t seconds = 600;
    platform::write_value(platform::BinaryValue, "Ver", "0.35", 4);  // the file exists from here on

    alloc_counter::Scope scope;
    platform::write_value(platform::NumberValue, "sav_playtm0", &seconds, 4);
    platform::write_value(platform::BinaryValue, "sav_drcflg0", flags, sizeof flags);
    uint32_t back = 0;
    EXPECT_EQ(platform::read_value("sav_playtm0", &back, 4), 0);
    EXPECT_EQ(platform::read_value("sav_drcflg0", flags, sizeof flags), 0);
    // A missing name gives -1 and must leave the buffer alone: flags[2] is still 3 at the end.
    EXPECT_EQ(platform::read_value("sav_hist0", flags, sizeof flags), -1);
    EXPECT_EQ(platform::delete_value("sav_playtm0"), 0);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(back, seconds);
    EXPECT_EQ(flags[2], 3);
}

TEST(Allocations, LoadingThroughADriveLetterAllocatesNothing) {
    test_support::fresh_platform();
    test_support::TempDir dir;
    test_support::write_scene_file(dir, "C100.CUT", {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    platform::map_drive('Q', dir.path().c_str());
    // Covers an exact name, another letter case, a missing file and an unmapped drive, so the
    // failing paths are counted as well.
    for (const char* path : {"Q:\\C100.CUT", "Q:\\c100.cut", "Q:\\MISSING.CUT", "R:\\C100.CUT"}) {
        alloc_counter::Scope scope;
        scene::loadfile(path);
        EXPECT_EQ(scope.count(), 0u) << path;
    }
    // Shows that the load really succeeds; otherwise a count of zero could come from giving up
    // early.
    EXPECT_EQ(scene::loadfile("Q:\\c100.cut"), 0);
    platform::map_drive('Q', nullptr);
}

}  // namespace
