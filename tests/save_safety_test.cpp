// Saved games under accidents: a save killed at random moments, two programs saving into one store, stores
// of 300 KiB and 20 MiB, and every refusal of a save (read-only, no permission, a file-size limit, too
// large, not an export) with its reason, nothing of the slot written, and the box that tells the player.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/dialog_model.h"
#include "scenario/save_preview.h"
#include "tests/scenario_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace scenario_test;

constexpr int ScriptBytes = 200;

// A game whose every saved value is made from one number, so that a slot mixed of two saves shows.
void game_of(int32_t n) {
    state::set_word(state::PlaySeconds, n);
    scenario::Script.SceneMark = n % ScriptBytes;
    scenario::Script.SceneMarkHistoryIndex = n % 65;
    for (int i = 0; i < engine::FlagCount; ++i) engine::Engine.DirectiveFlags[i] = static_cast<int16_t>(n * 3 + i);
    for (int i = 0; i < scenario::HistoryEntries; ++i) scenario::Saves.ChoiceHistory[i] = static_cast<int16_t>(n + i);
}

// The number a loaded slot was made from, or -1 when its values come from more than one save.
int32_t loaded_game() {
    const int32_t n = state::word(state::PlaySeconds);
    bool whole = scenario::Script.ScriptCursor == n % ScriptBytes && scenario::Saves.HistoryIndex == n % 65;
    for (int i = 0; i < engine::FlagCount; ++i) whole = whole && engine::Engine.DirectiveFlags[i] == static_cast<int16_t>(n * 3 + i);
    for (int i = 0; i < scenario::HistoryEntries; ++i) whole = whole && scenario::Saves.ChoiceHistory[i] == static_cast<int16_t>(n + i);
    return whole ? n : -1;
}

// The files beside the store that are neither the store nor its lock file.
std::vector<std::string> strays(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "pelora.reg" && name != "pelora.reg.lock") found.push_back(name);
    }
    return found;
}

class SaveSafety : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        set_script(std::string(ScriptBytes, ' '));
        store_ = (own_.path() / "pelora.reg").string();
        platform::set_store_path(store_.c_str());
    }
    void TearDown() override {
        ::chmod(own_.path().c_str(), 0755);
        ScenarioTest::TearDown();
    }
    test_support::TempDir own_;
    std::string store_;
};

int tries_from_environment(int fallback) {
    const char* text = std::getenv("PELORA_KILL_TRIES");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// A child saves slot 0 again and again, each save one number higher; it is killed at a random moment.
// The next start (the store's path set again, as a program start sets it) finds the old slot or the new
// one whole, never a mix, and no temporary file. PELORA_KILL_TRIES sets the number of kills.
TEST_F(SaveSafety, ASaveKilledAtAnyMomentLeavesTheOldSlotOrTheNewOne) {
    game_of(1);
    ASSERT_EQ(scenario::save_game(0), 0);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) scenario::save_game(0);
    const long saveMicros = std::max<long>(
        50, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() / 5);
    const int tries = tries_from_environment(200);
    std::mt19937 random(1995);
    int32_t last = 1;
    int midSave = 0;  // kills that left a temporary file behind: they fell inside a save
    for (int round = 0; round < tries; ++round) {
        int saving[2];
        ASSERT_EQ(::pipe(saving), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The kill is timed from here, so that a child slow to start (a loaded machine) still saves.
            ::close(saving[0]);
            if (::write(saving[1], "s", 1) != 1) ::_exit(3);
            for (int32_t n = last + 1;; ++n) {
                game_of(n);
                scenario::save_game(0);
            }
        }
        ::close(saving[1]);
        char byte = 0;
        ASSERT_EQ(::read(saving[0], &byte, 1), 1);
        ::close(saving[0]);
        ::usleep(static_cast<useconds_t>(random() % (saveMicros * 4)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (!strays(own_.path()).empty()) ++midSave;

        platform::set_store_path(store_.c_str());
        game_of(0);
        ASSERT_EQ(scenario::load_game(scenario::LoadKind, 0), 0) << "round " << round;
        const int32_t n = loaded_game();
        ASSERT_GE(n, last) << "a slot mixed of two saves, round " << round;
        last = n;
        ASSERT_EQ(strays(own_.path()), std::vector<std::string>{}) << "round " << round;
    }
    std::printf("[ figures  ] %d kills, %d of them inside a save, %d saves made, no mixed slot\n", tries, midSave, last);
    EXPECT_GT(last, 1) << "the children saved before they were killed";
}

// A save is one replace of the store file, however many values it writes.
TEST_F(SaveSafety, ASaveIsOneReplaceOfTheStore) {
    game_of(4);
    ASSERT_EQ(scenario::save_game(1), 0);  // the file exists from here on
    game_of(8);
    EXPECT_EQ(test_support::replaces_of(store_, [] { scenario::save_game(1); }), 1);
    EXPECT_EQ(test_support::replaces_of(store_, [] { scenario::save_game(4); }), 1) << "a slot never saved before";
}

// Two programs save into one store at the same moment, each into its own slot: both saves land, every
// time, and both exit 0.
TEST_F(SaveSafety, TwoProcessesSavingAtOnceBothLand) {
    constexpr int Rounds = 60;
    for (int round = 0; round < Rounds; ++round) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = ::fork();
            ASSERT_GE(children[c], 0);
            if (children[c] == 0) {
                ::close(go[1]);
                char byte;
                if (::read(go[0], &byte, 1) != 1) ::_exit(3);  // both start when the pipe closes
                game_of(1000 * round + c + 1);
                ::_exit(scenario::save_game(c + 1) == 0 ? 0 : 4);
            }
        }
        ::close(go[0]);
        const char bytes[2] = {1, 1};
        ASSERT_EQ(::write(go[1], bytes, 2), 2);
        ::close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        for (int c = 0; c < 2; ++c) {
            game_of(0);
            ASSERT_EQ(scenario::load_game(scenario::LoadKind, c + 1), 0) << "round " << round;
            ASSERT_EQ(loaded_game(), 1000 * round + c + 1) << "slot " << c + 1 << " of round " << round;
        }
    }
}

// A store of many other values (a key exported whole from Windows, say), with the game's key after them.
std::string padded_store(size_t bytes) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n";
    const std::string line = "\"Padding" + std::string(40, 'x');
    for (size_t i = 0; text.size() < bytes; ++i) text += line + std::to_string(i) + "\"=hex:01,02,03,04,05,06,07,08\r\n";
    return text + "\r\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\r\n\"Remix\"=dword:00000001\r\n";
}

TEST_F(SaveSafety, LargeStoresSaveAndLoad) {
    for (const size_t size : {size_t{300} << 10, size_t{20} << 20}) {
        const std::string before = padded_store(size);
        own_.write("pelora.reg", std::vector<uint8_t>(before.begin(), before.end()));
        game_of(77);
        ASSERT_EQ(scenario::save_game(3), 0) << size;
        game_of(0);
        ASSERT_EQ(scenario::load_game(scenario::LoadKind, 3), 0) << size;
        EXPECT_EQ(loaded_game(), 77) << size;
        int32_t times[scenario::SlotCount];
        scenario::read_play_times(times);
        EXPECT_EQ(times[3], 77) << size;
        const std::string after = test_support::slurp(store_);
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "everything else is kept, " << size;
        // The slot's values, and ours beside them (the date and the picture, about 3 characters a byte).
        EXPECT_LT(after.size(), before.size() + 2048 + 4 * (scenario::PreviewShotBytes + scenario::PreviewTimeBytes)) << size;
        uint8_t remix[4] = {};
        EXPECT_EQ(platform::read_value("Remix", remix, 4), 0);
        EXPECT_EQ(remix[0], 1);
    }
}

// Each way the store refuses a save: the save returns -1, the reason is named, the store is as it was,
// and the slot still loads as the old save.
struct Refusal {
    const char* name;
    std::function<void(const fs::path& folder, const std::string& store)> prepare;  // after the old save
    const char* reason;
    bool inChild;  // the save runs in a child (a limit or another user), which reports by its exit status
    std::function<void()> child;
};

TEST_F(SaveSafety, EachRefusalKeepsTheOldSlotAndSaysWhy) {
    const Refusal cases[] = {
        {"read-only store", [](const fs::path&, const std::string& s) { ::chmod(s.c_str(), 0444); },
         "the store file is read-only", false, nullptr},
        {"file-size limit", [](const fs::path&, const std::string&) {}, "file-size limit", true,
         [] {
             // SIGXFSZ is left at its default: the refusal, not the signal, must end the save.
             struct stat info;
             ::stat(platform::store_path(), &info);
             const rlimit limit{static_cast<rlim_t>(info.st_size / 2), static_cast<rlim_t>(info.st_size / 2)};
             if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
         }},
        {"no permission in the folder",
         [](const fs::path& f, const std::string& s) {
             ::chmod(s.c_str(), 0666);
             fs::remove(s + ".lock");
             ::chmod(f.c_str(), 0555);
         },
         "no permission", true,
         [] {
             if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);  // as root, every folder is writable
         }},
        {"too large",
         [](const fs::path&, const std::string& s) {
             std::string text = test_support::slurp(s);
             text += "[HKEY_CURRENT_USER\\Software\\Other]\r\n";
             const std::string line = "; " + std::string(98, '#') + "\r\n";
             while (text.size() <= platform::MaxStoreBytes) text += line;
             std::FILE* f = std::fopen(s.c_str(), "wb");
             std::fwrite(text.data(), 1, text.size(), f);
             std::fclose(f);
         },
         "longer than 32 MiB", false, nullptr},
        {"would grow too large",
         [](const fs::path&, const std::string& s) {
             // The slot's lists written on one line each: written back with their line breaks, they grow.
             std::string text = test_support::slurp(s);
             for (size_t at; (at = text.find("\\\r\n  ")) != std::string::npos;) text.erase(at, 5);
             text += "[HKEY_CURRENT_USER\\Software\\Other]\r\n";
             const std::string line = "; " + std::string(98, '#') + "\r\n";
             while (text.size() + line.size() <= platform::MaxStoreBytes - 16) text += line;
             text += std::string(platform::MaxStoreBytes - 16 - text.size(), ' ') + "\r\n";
             std::FILE* f = std::fopen(s.c_str(), "wb");
             std::fwrite(text.data(), 1, text.size(), f);
             std::fclose(f);
         },
         "would grow beyond 32 MiB", false, nullptr},
        {"not an export",
         [](const fs::path&, const std::string& s) {
             std::FILE* f = std::fopen(s.c_str(), "wb");
             std::fputs("#!/bin/sh\necho not a store\n", f);
             std::fclose(f);
         },
         "not a registry export", false, nullptr},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(store_);
        platform::set_store_path(store_.c_str());
        game_of(5);
        // The old save in slot 2, beside another slot the refused save must not touch.
        ASSERT_EQ(scenario::save_game(2), 0);
        c.prepare(own_.path(), store_);
        const std::string before = test_support::slurp(store_);
        const auto mode = fs::status(store_).permissions();
        game_of(9);
        const fs::path said = fs::path(::testing::TempDir()) / "pelora-refusal-stderr.txt";
        if (c.inChild) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::freopen(said.c_str(), "w", stderr);
                c.child();
                platform::set_store_path(store_.c_str());
                const int result = scenario::save_game(2);
                std::fflush(stderr);
                ::_exit(result == -1 ? 0 : 4);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the save was not refused";
            const std::string text = test_support::slurp(said.string());
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        } else {
            platform::set_store_path(store_.c_str());
            testing::internal::CaptureStderr();
            EXPECT_EQ(scenario::save_game(2), -1);
            const std::string text = testing::internal::GetCapturedStderr();
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        ::chmod(own_.path().c_str(), 0755);
        EXPECT_EQ(test_support::slurp(store_), before) << "the store is as it was";
        EXPECT_EQ(fs::status(store_).permissions(), mode);
        EXPECT_EQ(strays(own_.path()), std::vector<std::string>{});
        ::chmod(store_.c_str(), 0644);
        if (std::string(c.name) != "not an export") {
            game_of(0);
            EXPECT_EQ(scenario::load_game(scenario::LoadKind, 2), 0);
            EXPECT_EQ(loaded_game(), 5) << "the old slot";
        }
    }
}

// A store reached through a symbolic link whose target does not exist yet is created at the target; the
// link stays a link.
TEST_F(SaveSafety, ADanglingLinksTargetIsCreated) {
    const fs::path elsewhere = own_.path() / "dotfiles";
    fs::create_directories(elsewhere);
    fs::create_symlink("dotfiles/pelora.reg", store_);
    platform::set_store_path(store_.c_str());
    game_of(12);
    ASSERT_EQ(scenario::save_game(0), 0);
    EXPECT_TRUE(fs::is_symlink(store_));
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "pelora.reg"));
    game_of(0);
    ASSERT_EQ(scenario::load_game(scenario::LoadKind, 0), 0);
    EXPECT_EQ(loaded_game(), 12);
}

// In the window: "SAVE" and Yes close the dialog as after any save; then a box of our own names the
// reason, and the dialog opened again shows the slot as it was.
TEST_F(SaveSafety, AFailedSaveIsToldAfterTheDialogCloses) {
    game_of(3600);
    ASSERT_EQ(scenario::save_game(1), 0);
    ::chmod(store_.c_str(), 0444);
    game_of(7200);
    static const int16_t presses[] = {1012};
    static const bool yes[] = {true};
    headless::script_presses(presses, 1);
    headless::script_answers(yes, 1);
    testing::internal::CaptureStderr();
    scenario::open_save_load_dialog();
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> boxes = test_support::info_texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("No.2 was not saved: the store file is read-only"), std::string::npos) << boxes.back();
    static platform::DialogModel model;
    scenario::fill_save_load_dialog(model);
    EXPECT_STREQ(platform::find_control(model, 1022)->text, "01:00:00");
    ASSERT_FALSE(input.dialogActions.empty());
    EXPECT_EQ(input.dialogActions.back().second, "save failed:1");
}

}  // namespace
