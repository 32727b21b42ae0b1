// Choosing the game disc without a window: the chooser's listing and rules over a folder, an image and a
// drive (libcdio's image driver standing in for one), the mapping remembered in the store, the lone game
// disc in a drive mapped at start, and what File > Play says and offers when it finds no disc.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/disc_choice.h"
#include "app/drives.h"
#include "app/playback_threads.h"
#include "app/window.h"
#include "authoring/scene_writer.h"
#include "platform/chooser.h"
#include "platform/drive_map.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "scene/file_reader.h"
#include "state/play_state.h"
#include "state/setting_words.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class DiscChoice : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        app::Window = app::WindowLife{};
        state::set_play_state(state::Idle);
        state::set_setting(state::CdDrive, 16);
        state::set_setting(state::Remix, 0);
        platform::map_drive('Q', nullptr);
        platform::set_store_path((dir.path() / "pelora.reg").c_str());
        platform::use_cd_drives_for_testing(nullptr, 0);  // no drives unless a test gives some
        game = disc_fixture::make_folder(dir.path() / "discs", scene_file());
    }
    void TearDown() override {
        platform::map_drive('Q', nullptr);
        platform::use_cd_drives_for_testing(nullptr, -1);
        app::PlayModeBody = nullptr;
    }
    static disc_fixture::Bytes scene_file() {
        return authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    }
    // Runs the chooser from `folder` with the script of shown texts; whether a disc was chosen.
    static bool choose(const fs::path& folder, std::vector<const char*> steps) {
        static platform::ChooserModel model;
        EXPECT_TRUE(app::fill_disc_chooser(model, folder.c_str()));
        headless::script_chooser(steps.data(), static_cast<int>(steps.size()));
        return platform::run_chooser(model);
    }
    static bool game_file_readable() {
        scene::FileReader file;
        return file.open("Q:\\SEL_INFO.TXT");
    }
    test_support::TempDir dir;
    disc_fixture::DiscFolder game;
};

TEST_F(DiscChoice, AFolderIsChosenFromItsParentAndRemembered) {
    ASSERT_EQ(game.folder.parent_path(), dir.path() / "discs");
    EXPECT_TRUE(choose(dir.path(), {"discs/", "folder/", "[このフォルダを選ぶ]"}));
    EXPECT_EQ(std::string(platform::drive_source('Q')), fs::canonical(game.folder).string());
    EXPECT_TRUE(game_file_readable());
    // The listing of the folder chosen: this folder, the one above, its sub-folders and no other file.
    const std::string listing = headless::chooser_listing();
    EXPECT_EQ(listing.rfind("[このフォルダを選ぶ]\n[上のフォルダへ] ..\n", 0), 0u) << listing;
    EXPECT_EQ(listing.find("SEL_INFO.TXT"), std::string::npos) << listing;
    // Remembered as --disc does: the next start maps it again.
    EXPECT_NE(test_support::slurp(dir.path() / "pelora.reg").find("\"Drive_Q\"=hex:"), std::string::npos);
    platform::map_drive('Q', nullptr);
    ASSERT_FALSE(game_file_readable());
    app::load_drive_map();
    EXPECT_EQ(std::string(platform::drive_source('Q')), fs::canonical(game.folder).string());
    EXPECT_TRUE(game_file_readable());
}

TEST_F(DiscChoice, AFolderWithoutTheGameIsRefusedWithItsReasonAndTheChooserStaysOpen) {
    fs::create_directories(dir.path() / "empty");
    // Refused, then the script runs on: up again and into the game's folder.
    EXPECT_TRUE(choose(dir.path() / "empty", {"[このフォルダを選ぶ]", "[上のフォルダへ] ..", "discs/", "folder/",
                                              "[このフォルダを選ぶ]"}));
    EXPECT_EQ(std::string(platform::drive_source('Q')), fs::canonical(game.folder).string());
    EXPECT_FALSE(choose(dir.path() / "empty", {"[このフォルダを選ぶ]"}));
    EXPECT_NE(std::string(headless::chooser_note()).find("holds no SEL_INFO.TXT: it is not the game disc"),
              std::string::npos)
        << headless::chooser_note();
    EXPECT_EQ(std::string(platform::drive_source('Q')), fs::canonical(game.folder).string()) << "kept";
}

TEST_F(DiscChoice, ImagesAreListedAndTaken) {
    const fs::path images = dir.path() / "images";
    const fs::path sheet = disc_fixture::make_image(game, disc_fixture::Image::SingleBin, images);
    const fs::path iso = disc_fixture::make_image(game, disc_fixture::Image::PlainIso, images);
    ASSERT_FALSE(sheet.empty());
    ASSERT_FALSE(iso.empty());
    for (const fs::path& image : {sheet, iso}) {
        SCOPED_TRACE(image.string());
        platform::map_drive('Q', nullptr);
        EXPECT_TRUE(choose(images, {image.filename().c_str()}));
        EXPECT_EQ(std::string(platform::drive_source('Q')), fs::canonical(image).string());
        EXPECT_TRUE(game_file_readable());
        EXPECT_NE(std::string(headless::chooser_listing()).find(image.filename().string() + "\n"), std::string::npos);
    }
}

TEST_F(DiscChoice, DrivesAreListedByNameAndTakenThroughLibcdio) {
    const fs::path sheet = disc_fixture::make_image(game, disc_fixture::Image::SingleBin, dir.path() / "drive");
    const char* drives[] = {sheet.c_str()};
    platform::use_cd_drives_for_testing(drives, 1);
    const std::string shown = "CD-ROM: " + sheet.string() + " (libcdio image driver)";
    EXPECT_TRUE(choose(dir.path(), {shown.c_str()}));
    EXPECT_NE(std::string(headless::chooser_listing()).find(shown + "\n"), std::string::npos) << headless::chooser_listing();
    EXPECT_EQ(std::string(platform::drive_source('Q')), fs::canonical(sheet).string());
    EXPECT_TRUE(game_file_readable());
}

TEST_F(DiscChoice, TheLoneGameDiscInADriveIsMappedAtStart) {
    const fs::path sheet = disc_fixture::make_image(game, disc_fixture::Image::SingleBin, dir.path() / "one");
    const fs::path other = disc_fixture::make_image(game, disc_fixture::Image::SingleBin, dir.path() / "two");
    const std::string empty = (dir.path() / "no-disc.cue").string();
    {
        const char* drives[] = {empty.c_str(), sheet.c_str()};  // a drive without a disc, and the game's
        platform::use_cd_drives_for_testing(drives, 2);
        EXPECT_TRUE(app::map_lone_game_drive());
        EXPECT_EQ(std::string(platform::drive_source('Q')), sheet.string());
        EXPECT_TRUE(game_file_readable());
        // A disc mapped already (by the store or --disc) is never replaced.
        EXPECT_FALSE(app::map_lone_game_drive());
    }
    platform::map_drive('Q', nullptr);
    {
        const char* drives[] = {sheet.c_str(), other.c_str()};  // two game discs: the user chooses
        platform::use_cd_drives_for_testing(drives, 2);
        EXPECT_FALSE(app::map_lone_game_drive());
        EXPECT_STREQ(platform::drive_source('Q'), "");
    }
    EXPECT_EQ(test_support::slurp(dir.path() / "pelora.reg").find("Drive_Q"), std::string::npos) << "not stored";
}

std::atomic<int> plays{0};
void count_play(const char*, int32_t) {
    plays.fetch_add(1);
}

TEST_F(DiscChoice, PlayWithoutADiscSaysWhyAndOffersTheChooser) {
    char reason[1024];
    app::missing_disc_reason("Q:\\SEL_INFO.TXT", reason, sizeof reason);
    EXPECT_NE(std::string(reason).find("drive Q: (the CD-ROM drive of the settings) has no game disc"),
              std::string::npos)
        << reason;
    // The play-mode thread's hook: the reason on stderr, then the offer once the window is idle.
    testing::internal::CaptureStderr();
    app::on_disc_missing("Q:\\SEL_INFO.TXT");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pelora: drive Q: (the CD-ROM drive"), std::string::npos);
    plays = 0;
    app::PlayModeBody = count_play;
    const bool yes[] = {true};
    headless::script_answers(yes, 1);
    const std::string start = fs::canonical(game.folder).string();
    ::setenv("HOME", start.c_str(), 1);  // where the chooser starts when no disc is mapped
    const char* steps[] = {"[このフォルダを選ぶ]"};
    headless::script_chooser(steps, 1);
    EXPECT_TRUE(app::offer_disc_choice());
    app::join_playback_threads(true);
    EXPECT_EQ(std::string(platform::drive_source('Q')), start);
    EXPECT_EQ(plays.load(), 1) << "File > Play again with the disc chosen";
    EXPECT_FALSE(app::offer_disc_choice()) << "one offer per failure";
}

TEST_F(DiscChoice, AnswerNoToTheOfferLeavesTheDiscAsItWas) {
    app::on_disc_missing("Q:\\SEL_INFO.TXT");
    const bool no[] = {false};
    headless::script_answers(no, 1);
    EXPECT_TRUE(app::offer_disc_choice());
    EXPECT_STREQ(platform::drive_source('Q'), "");
}

TEST_F(DiscChoice, TheOtherEditionsDiscIsToldWithTheWayToPickIt) {
    const fs::path later = dir.path() / "later";
    fs::create_directories(later);
    disc_fixture::write_file(later / "SEL_INFO.TXT", {'C', '0', '0', '1', '\n'});
    disc_fixture::write_file(later / "KOTANIME.BIN", disc_fixture::Bytes(60000, 0));
    testing::internal::CaptureStderr();
    const formats::Result<> used = app::use_disc(later.c_str());
    ASSERT_TRUE(used) << used.reason();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("is the later edition (KOTANIME.BIN without MSTART.BIN): turn on \"REMIXデータ\" in the "
                        "settings, or give --remix"),
              std::string::npos)
        << told;
    char reason[1024];
    app::missing_disc_reason("Q:\\MSTART.BIN", reason, sizeof reason);
    EXPECT_NE(std::string(reason).find("which has no MSTART.BIN: the disc in drive Q: is the later edition"),
              std::string::npos)
        << reason;
    // The window's offer after File > Play says which edition the disc is, and plays it so on yes.
    plays = 0;
    app::PlayModeBody = count_play;
    app::on_disc_missing("Q:\\MSTART.BIN");
    const bool yes[] = {true};
    headless::script_answers(yes, 1);
    EXPECT_TRUE(app::offer_disc_choice());
    app::join_playback_threads(true);
    EXPECT_EQ(state::setting(state::Remix), 1);
    EXPECT_EQ(plays.load(), 1);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(app::use_disc(later.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("edition"), std::string::npos) << "the right edition: no word";
}

}  // namespace
