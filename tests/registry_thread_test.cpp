// The store from two threads at once, as the interface thread saves the settings while the playback
// thread saves a game: no write is lost and every read sees a whole value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace {

TEST(StoreThreads, WritesFromTwoThreadsAreAllKept) {
    test_support::TempDir dir;
    const std::string file = (dir.path() / "pelora.reg").string();
    // Set before the threads start, so both use the same file and neither sees the path change.
    platform::set_store_path(file.c_str());
    constexpr int Rounds = 25;

    std::thread settings([] {
        for (int32_t i = 0; i < Rounds; ++i) {
            // Six names take turns, and this thread alone writes them, so each should end with the
            // number of its own last round.
            const std::string name = "Setting" + std::to_string(i % 6);
            platform::write_value(platform::NumberValue, name.c_str(), &i, 4);
        }
    });
    std::thread games([] {
        for (int i = 0; i < Rounds; ++i) {
            std::vector<uint8_t> flags(200, static_cast<uint8_t>(i));
            const std::string name = "sav_drcflg" + std::to_string(i % 5);
            platform::write_value(platform::BinaryValue, name.c_str(), flags.data(), 200);
            uint8_t back[200];
            uint32_t size = 0;
            ASSERT_EQ(platform::read_value(name.c_str(), back, sizeof back, &size), 0);
            EXPECT_EQ(size, 200u);
            // A block is one byte repeated 200 times, so a mix of an old and a new block would
            // differ between its ends.
            EXPECT_EQ(back[0], back[199]) << "a whole value";
        }
    });
    // Both threads must have ended before the final values are judged.
    settings.join();
    games.join();

    // The last six rounds, 19 to 24, hit each of the six names once: 19 is in Setting1 and 24 in
    // Setting0.
    for (int32_t i = Rounds - 6; i < Rounds; ++i) {
        int32_t value = -1;
        EXPECT_EQ(platform::read_value(("Setting" + std::to_string(i % 6)).c_str(), &value, 4), 0);
        EXPECT_EQ(value, i);
    }
    for (int i = Rounds - 5; i < Rounds; ++i) {
        uint8_t back[200] = {};
        EXPECT_EQ(platform::read_value(("sav_drcflg" + std::to_string(i % 5)).c_str(), back, sizeof back), 0);
        EXPECT_EQ(back[0], i);
        EXPECT_EQ(back[199], i);
    }
}

}  // namespace
