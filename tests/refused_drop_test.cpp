// Files the window refuses, dropped on it as a user drops them: each shows the system's own box and then
// writes the plain reason on stderr; the file of the command line, refused, ends the program with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/playback_threads.h"
#include "app/refused_file.h"
#include "app/window.h"
#include "authoring/scene_writer.h"
#include "platform/headless/headless.h"
#include "state/play_state.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class RefusedDrop : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        app::Window = app::WindowLife{};
        state::set_play_state(state::Idle);
        platform::set_message_handler(app::on_message);
    }
    void TearDown() override { platform::set_message_handler(nullptr); }
    // Drops `path` and waits for its playback thread; the box's text and what stderr said.
    std::pair<std::string, std::string> drop(const std::string& path) {
        headless::clear_records();
        testing::internal::CaptureStderr();
        app::on_files_dropped(path.c_str());
        app::join_playback_threads(true);
        const std::string err = testing::internal::GetCapturedStderr();
        return {headless::info_count() > 0 ? headless::last_info() : "", err};
    }
    test_support::TempDir dir;
};

TEST_F(RefusedDrop, EachRefusalShowsTheSystemsBoxAndItsReasonOnStderr) {
    const Bytes scene = authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}});
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1};
    const std::string text = "C001\nC002\n";
    Bytes wave = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    fs::create_directories(dir.path() / "FOLDER.DAT");
    fs::create_directories(dir.path() / "disc");
    struct Case {
        std::string name;
        Bytes bytes;  // not written for the folders and the missing file
        std::string box;  // "": some box of the loader's
        std::string reason;
    };
    const std::string at = dir.path().string() + "/";
    const std::vector<Case> cases = {
        {"disc", {}, "データファイルが違います.", at + "disc is a folder, not a scene file"},
        {"FOLDER.DAT", {}, "ファイルオープンエラー(loadfile:1[" + at + "FOLDER.DAT])", at + "FOLDER.DAT is a folder, not a scene file"},
        {"title.png", png, "データファイルが違います.", at + "title.png is a PNG picture, not a scene file"},
        {"TITLE.DAT", png, "", at + "TITLE.DAT is a PNG picture, not a scene file"},
        {"notes.txt", Bytes(text.begin(), text.end()), "データファイルが違います.", at + "notes.txt is a text file, not a scene file"},
        {"voice.wav", wave, "データファイルが違います.", at + "voice.wav is a WAVE sound, not a scene file"},
        {"EMPTY.DAT", {}, "ファイルリードエラー(loadfile:2)", at + "EMPTY.DAT is empty"},
        {"SHORT.CUT", Bytes(scene.begin(), scene.begin() + 40), "ファイルリードエラー(set_picdat:1)",
         at + "SHORT.CUT is cut short at byte 40: block 0 (scene block at offset 12): the scene block is 28 bytes long"},
        {"HALF.CUT", Bytes(scene.begin(), scene.begin() + static_cast<long>(scene.size() / 2)), "",
         at + "HALF.CUT is cut short at byte " + std::to_string(scene.size() / 2) + ": block 0"},
        {"GONE.DAT", {}, "ファイルオープンエラー(loadfile:1[" + at + "GONE.DAT])", "cannot open " + at + "GONE.DAT: No such file or directory"},
        {"scene.bin", scene, "データファイルが違います.", at + "scene.bin is not a scene file: its name ends in .bin, not .DAT or .CUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty() || c.name == "EMPTY.DAT") dir.write(c.name, c.bytes);
        const auto [box, err] = drop(at + c.name);
        if (!c.box.empty()) {
            EXPECT_EQ(box, c.box);
        } else {
            EXPECT_NE(box, "") << "a box of the system's";
        }
        EXPECT_NE(err.find("pelora: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << "box: " << box << "\nstderr: " << err;
        EXPECT_EQ(app::exit_status(), 0) << "a dropped file never ends the program";
    }
    // A scene file plays: no reason.
    const std::string good = dir.write("GOOD.DAT", scene);
    EXPECT_EQ(drop(good).second, "");
}

TEST_F(RefusedDrop, TheCommandLinesFileRefusedEndsTheProgramWithStatusOne) {
    ASSERT_EQ(app::on_create(), 0);
    const std::string path = dir.write("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    app::expect_start_file(path.c_str());
    const auto [box, err] = drop(path);
    EXPECT_EQ(box, "データファイルが違います.");
    EXPECT_NE(err.find("is a PNG picture, not a scene file"), std::string::npos) << err;
    EXPECT_TRUE(app::Window.destroyed) << "the window closes once the box is closed";
    EXPECT_EQ(app::exit_status(), 1);
}

}  // namespace
