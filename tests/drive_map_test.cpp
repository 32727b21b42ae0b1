// The drive map: game paths turned into host paths name by name in any letter case, the paths that must
// not leave the mapped folder, scene files loaded through a drive letter, and the discs kept in the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/drives.h"
#include "platform/drive_map.h"
#include "platform/registry.h"
#include "scene/scene.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Checks how a path with a drive letter is resolved against a mapped host folder, and how such
// mappings are saved and restored. Each test gets a temporary folder with a disc tree mapped as Q
// and a secret.txt beside it, outside the mapping, as the target for paths that try to climb out.
// The tests go from host_path alone, through scene loading, to the app calls that keep discs in
// the store. Mappings are global to the process, so teardown clears all 26 letters.
class DriveMap : public ::testing::Test {
protected:
    void SetUp() override {
        disc_ = dir_.path() / "disc";
        // The three spellings of dup.dat must exist side by side, which needs a case-sensitive
        // file system.
        for (const char* file : {"C100.CUT", "lower.dat", "sub/Menu.BIN", "DUP.DAT", "dup.dat", "Dup.dat"}) {
            fs::create_directories((disc_ / file).parent_path());
            dir_.write((fs::path("disc") / file).string(), {1, 2, 3});
        }
        dir_.write("secret.txt", {9});
        platform::map_drive('Q', disc_.c_str());
    }
    void TearDown() override {
        for (char letter = 'A'; letter <= 'Z'; ++letter) platform::map_drive(letter, nullptr);
    }

    TempDir dir_;
    fs::path disc_;
};

TEST_F(DriveMap, GamePathsBecomeHostPaths) {
    struct Case {
        const char* path;
        const char* host;  // under the disc folder; nullptr: refused
    };
    // Empty and "." parts are skipped, while ".." is refused even where the path would end inside
    // the folder, as in SUB\..\C100.CUT. For dUP.dAT no exact name exists, and DUP.DAT wins
    // because upper-case letters sort before lower-case ones in byte order.
    const Case cases[] = {
        {"Q:\\C100.CUT", "C100.CUT"},
        {"Q:\\c100.cut", "C100.CUT"},
        {"q:\\C100.CUT", "C100.CUT"},
        {"Q:\\LOWER.DAT", "lower.dat"},
        {"Q:\\SUB\\MENU.BIN", "sub/Menu.BIN"},
        {"Q:\\sub/menu.bin", "sub/Menu.BIN"},
        {"Q:\\\\SUB\\\\MENU.BIN", "sub/Menu.BIN"},
        {"Q:\\.\\SUB\\.\\MENU.BIN", "sub/Menu.BIN"},
        {"Q:\\SUB\\", "sub"},
        {"Q:\\", ""},
        // The exact name when it is there, else the first in byte order.
        {"Q:\\dup.dat", "dup.dat"},
        {"Q:\\DUP.DAT", "DUP.DAT"},
        {"Q:\\dUP.dAT", "DUP.DAT"},
        // Nothing may lead out of the mapped folder.
        {"Q:\\..\\secret.txt", nullptr},
        {"Q:\\SUB\\..\\..\\secret.txt", nullptr},
        {"Q:\\SUB\\..\\C100.CUT", nullptr},
        {"Q:\\C:\\secret.txt", nullptr},
        {"Q:\\C100.CUT:stream", nullptr},
        {"Q:\\C100\x01.CUT", nullptr},
        {"Q:\\C100.CUT\nsecret", nullptr},
        // Missing names, files taken for folders, unmapped drives.
        {"Q:\\MISSING.DAT", nullptr},
        {"Q:\\C100.CUT\\X", nullptr},
        {"Q:\\NOSUB\\MENU.BIN", nullptr},
        {"R:\\C100.CUT", nullptr},
    };
    char out[platform::MaxHostPath];
    for (const Case& c : cases) {
        const bool ok = platform::host_path(c.path, out, sizeof out);
        EXPECT_EQ(ok, c.host != nullptr) << c.path << " -> " << out;
        if (ok && c.host != nullptr) {
            // The root is compared with disc_ itself, because appending an empty name would add a
            // trailing separator and make the paths unequal.
            EXPECT_EQ(fs::path(out), c.host[0] ? disc_ / c.host : disc_) << c.path;
        }
    }
    const std::string longName(300, 'a');
    EXPECT_FALSE(platform::host_path(("Q:\\" + longName).c_str(), out, sizeof out));
}

TEST_F(DriveMap, HostPathsPassUnchanged) {
    char out[platform::MaxHostPath];
    // Only a letter, a colon and a backslash together make a game path. Anything else is copied as
    // it stands, with no check that the file exists, and the empty string is accepted too.
    for (const char* path : {"/tmp/show.dat", "show.dat", "../show.dat", "Q:show.dat", "Q:/show.dat", "1:\\x", ""}) {
        EXPECT_TRUE(platform::host_path(path, out, sizeof out)) << path;
        EXPECT_STREQ(out, path);
    }
    char small[8];
    EXPECT_FALSE(platform::host_path("/tmp/show.dat", small, sizeof small));
    EXPECT_FALSE(platform::host_path("Q:\\C100.CUT", small, sizeof small)) << "the result does not fit";
    EXPECT_FALSE(platform::host_path(nullptr, out, sizeof out));
}

TEST_F(DriveMap, MappingFollowsTheLetterInEitherCase) {
    EXPECT_EQ(std::string(platform::drive_source('q')), disc_.string());
    EXPECT_STREQ(platform::drive_source('R'), "");
    EXPECT_STREQ(platform::drive_source('#'), "");
    // The string is a temporary gone by the next line, so the lookup below works only if map_drive
    // keeps its own copy.
    platform::map_drive('r', (disc_ / "sub").c_str());
    char out[platform::MaxHostPath];
    ASSERT_TRUE(platform::host_path("R:\\menu.bin", out, sizeof out));
    EXPECT_EQ(fs::path(out), disc_ / "sub" / "Menu.BIN");
    platform::map_drive('Q', "");
    EXPECT_FALSE(platform::host_path("Q:\\C100.CUT", out, sizeof out));
    // A folder with a trailing separator, and the root itself.
    platform::map_drive('Q', (disc_.string() + "/").c_str());
    ASSERT_TRUE(platform::host_path("Q:\\c100.cut", out, sizeof out));
    // Compared as strings, since comparing fs::path values would overlook a doubled separator
    // between folder and name.
    EXPECT_EQ(std::string(out), (disc_ / "C100.CUT").string());
    platform::map_drive('Q', "/");
    ASSERT_TRUE(platform::host_path("Q:\\TMP", out, sizeof out));
    EXPECT_STREQ(out, "/tmp");
}

TEST_F(DriveMap, AFolderOfManyEntriesIsReadToItsEnd) {
    const fs::path big = disc_ / "big";
    fs::create_directories(big);
    // About 13,000 bytes of names, so a lookup that reads the folder in pieces needs more than
    // one. The query differs in case, so the entry has to be found by going through the listing,
    // wherever the file system places it.
    for (int i = 0; i < 400; ++i) dir_.write("disc/big/entry_with_a_rather_long_name_" + std::to_string(i), {});
    dir_.write("disc/big/zz_last.dat", {});
    char out[platform::MaxHostPath];
    ASSERT_TRUE(platform::host_path("Q:\\BIG\\ZZ_LAST.DAT", out, sizeof out));
    EXPECT_EQ(fs::path(out), big / "zz_last.dat");
}

TEST_F(DriveMap, SceneFilesLoadThroughTheDriveLetter) {
    // The mapping made in SetUp has to survive this reset, as the load through Q below depends on
    // it.
    test_support::fresh_platform();
    const std::string path = test_support::write_scene_file(
        dir_, "disc/sub/scene.cut", {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    EXPECT_EQ(scene::loadfile("Q:\\SUB\\SCENE.CUT"), 0);
    EXPECT_TRUE(test_support::info_texts().empty());
    EXPECT_LT(scene::loadfile("R:\\SUB\\SCENE.CUT"), 0);
    // This path leads back to the very file loaded above and is still refused because of its "..".
    // Each failed load adds one message quoting the game path as it was given.
    EXPECT_LT(scene::loadfile("Q:\\..\\disc\\sub\\scene.cut"), 0);
    EXPECT_EQ(test_support::info_texts(),
              (std::vector<std::string>{"ファイルオープンエラー(loadfile:1[R:\\SUB\\SCENE.CUT])",
                                        "ファイルオープンエラー(loadfile:1[Q:\\..\\disc\\sub\\scene.cut])"}));
    EXPECT_EQ(scene::loadfile(path.c_str()), 0) << "a host path";
}

TEST_F(DriveMap, DiscsAreRememberedInTheStore) {
    const std::string store = (dir_.path() / "pelora.reg").string();
    platform::set_store_path(store.c_str());
    // Drops the mapping from SetUp, so that Q can only come from remember_disc.
    for (char letter = 'A'; letter <= 'Z'; ++letter) platform::map_drive(letter, nullptr);

    // A relative folder is remembered as an absolute one.
    const fs::path saved = fs::current_path();
    // The relative name is resolved against the current folder, which belongs to the whole process
    // and is put back before the results are checked.
    fs::current_path(dir_.path());
    EXPECT_TRUE(app::remember_disc('q', "disc"));
    EXPECT_FALSE(app::remember_disc('D', "no-such-folder"));
    EXPECT_FALSE(app::remember_disc('1', "disc"));
    fs::current_path(saved);
    const std::string absolute = fs::canonical(disc_).string();
    EXPECT_EQ(std::string(platform::drive_source('Q')), absolute);
    EXPECT_STREQ(platform::drive_source('D'), "");
    char bytes[platform::MaxHostPath] = {};
    uint32_t size = 0;
    ASSERT_EQ(platform::read_value("Drive_Q", bytes, sizeof bytes, &size), 0);
    EXPECT_EQ(std::string(bytes, size), absolute) << "the path's bytes, without a terminator";
    EXPECT_EQ(platform::read_value("Drive_D", bytes, sizeof bytes), -1);

    // At the next start the store maps them again; a value written by hand as a string works too, and
    // one with a zero inside maps nothing.
    const std::string sub = (disc_ / "sub").string();
    // The explicit length 9 keeps the zero and what follows; without it the string would end at
    // /tmp. The value must be rejected whole, not cut to /tmp, whereas the single zero at the end
    // of Drive_S is dropped.
    const std::string withZero = std::string("/tmp\0/etc", 9);
    platform::write_value(platform::BinaryValue, "Drive_S", (sub + '\0').c_str(), static_cast<uint32_t>(sub.size() + 1));
    platform::write_value(platform::BinaryValue, "Drive_Z", withZero.data(), static_cast<uint32_t>(withZero.size()));
    // Q is unmapped so that its return proves the store was read, and B is mapped without a stored
    // value to show that loading leaves it alone.
    platform::map_drive('Q', nullptr);
    platform::map_drive('B', "/kept");
    app::load_drive_map();
    EXPECT_EQ(std::string(platform::drive_source('Q')), absolute);
    EXPECT_EQ(std::string(platform::drive_source('S')), sub);
    EXPECT_STREQ(platform::drive_source('Z'), "");
    EXPECT_STREQ(platform::drive_source('B'), "/kept") << "a letter the store does not name keeps its mapping";
    char out[platform::MaxHostPath];
    EXPECT_TRUE(platform::host_path("S:\\MENU.BIN", out, sizeof out));

    // Forgetting a disc unmaps it and removes its value.
    EXPECT_TRUE(app::remember_disc('Q', ""));
    EXPECT_STREQ(platform::drive_source('Q'), "");
    EXPECT_EQ(platform::read_value("Drive_Q", bytes, sizeof bytes), -1);
}

}  // namespace
