// The scenario tests' game disc: a folder mapped to drive Q with scene files authored from assembler
// text, a script, menu files and a store of its own; and an input driver that plays the window's part
// from the virtual clock's sleeps (keys, pointer moves, clicks, a skip, dialog presses).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "authoring/directive_text.h"
#include "authoring/scene_writer.h"
#include "engine/engine.h"
#include "platform/drive_map.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "scenario/scenario.h"
#include "scene/scene.h"
#include "state/input.h"
#include "state/setting_words.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace scenario_test {

constexpr char Drive = 'Q';
constexpr int16_t Enter = platform::KeyEnter, Escape = platform::KeyEscape, Space = platform::KeySpace,
                  Up = platform::KeyArrowUp, Down = platform::KeyArrowDown;

// A scene whose map 1 holds the menu body (cell 1, nibble 1) from row 32 of every column down.
inline authoring::SceneSource menu_scene(const std::string& program) {
    authoring::SceneSource s;
    s.patterns.assign(3 * 32, 0);
    for (int i = 32; i < 64; ++i) s.patterns[i] = 0x11;
    for (int i = 64; i < 96; ++i) s.patterns[i] = 0x22;
    std::vector<uint16_t> background(80 * 64, 0), menu(80 * 64, 0);
    for (int c = 0; c < 80; ++c)
        for (int r = 32; r < 64; ++r) menu[c * 64 + r] = 1;
    s.frameMaps = {background, menu};
    s.program = authoring::assemble(program);
    return s;
}

// One action of the window while a choice waits: a key, a pointer move, a click (at a pointer position).
struct Action {
    enum Kind { Key, Move, Click } kind;
    int16_t a = 0, b = 0, c = 0;  // Key: code; Move: x, y; Click: kind, x, y
};
inline Action key(int16_t code) { return {Action::Key, code}; }
inline Action move(int16_t x, int16_t y) { return {Action::Move, x, y}; }
inline Action click(int16_t kind, int16_t x, int16_t y) { return {Action::Click, kind, x, y}; }

struct Driver {
    std::deque<Action> actions;
    bool stopWhenDone = true;   // a choice waiting with no action left is answered by a stop
    // A skip (or stop) requested once the n-th load of the named file runs ("": never).
    std::string skipFile = "";
    int skipCount = 1;
    std::string stopFile = "";
    int stopCount = 1;
    bool skipPending = false, stopPending = false;
    std::vector<std::string> files;
    std::vector<std::pair<int, std::string>> dialogActions;
    std::vector<std::pair<int, bool>> dialogs;
    std::vector<int16_t> dialogModes;  // PlayMode as each dialog opened
    std::vector<std::vector<int16_t>> pressesPerDialog;  // scripted per dialog, in order of opening
    std::vector<std::vector<bool>> answersPerDialog;
    uint32_t stopAtMs = 0;      // a stop once the clock reaches it (0: never)
    uint32_t lastSecond = 0;
};
inline Driver* driver = nullptr;

inline void on_sleep(uint32_t now, void*) {
    Driver& d = *driver;
    // The window's one-second timer, on the virtual clock.
    if (d.lastSecond == 0) d.lastSecond = now / 1000;
    while (d.lastSecond < now / 1000) {
        ++d.lastSecond;
        state::PlaySeconds.fetch_add(1, std::memory_order_relaxed);
    }
    if (d.stopAtMs != 0 && now >= d.stopAtMs) state::request_end(state::EndStop);
    if (d.skipPending && state::play_state() == state::Running) {
        d.skipPending = false;
        state::request_end(state::EndSkip);
    }
    if (d.stopPending && state::play_state() == state::Running) {
        d.stopPending = false;
        state::request_end(state::EndStop);
    }
    if (state::play_state() != state::AwaitingChoice) return;
    if (d.actions.empty()) {
        if (d.stopWhenDone) state::request_end(state::EndStop);
        return;
    }
    const Action a = d.actions.front();
    d.actions.pop_front();
    switch (a.kind) {
        case Action::Key: state::set_word(state::PendingKey, a.a); break;
        case Action::Move:
            state::set_word(state::MouseX, a.a);
            state::set_word(state::MouseY, a.b);
            break;
        case Action::Click:
            state::set_word(state::MouseX, a.b);
            state::set_word(state::MouseY, a.c);
            state::set_word(state::ClickKind, a.a);
            break;
    }
}

inline void on_file(const char* name) {
    Driver& d = *driver;
    d.files.emplace_back(name);
    int seen = 0;
    for (const std::string& f : d.files) seen += f == name;
    if (d.skipFile == name && seen == d.skipCount) d.skipPending = true;
    if (d.stopFile == name && seen == d.stopCount) d.stopPending = true;
}
inline void on_dialog_opening(int dialog, bool savePoint) {
    Driver& d = *driver;
    d.dialogs.emplace_back(dialog, savePoint);
    d.dialogModes.push_back(state::play_mode());
    const size_t n = d.dialogs.size() - 1;
    static std::vector<int16_t> presses;
    static std::vector<bool> answers;
    presses = n < d.pressesPerDialog.size() ? d.pressesPerDialog[n] : std::vector<int16_t>{};
    bool yes[64];
    answers = n < d.answersPerDialog.size() ? d.answersPerDialog[n] : std::vector<bool>{};
    for (size_t i = 0; i < answers.size() && i < 64; ++i) yes[i] = answers[i];
    headless::script_presses(presses.data(), static_cast<int>(presses.size()));
    headless::script_answers(yes, static_cast<int>(answers.size()));
}
inline void on_dialog_action(int dialog, const char* action, int slot) {
    driver->dialogActions.emplace_back(dialog, std::string(action) + ":" + std::to_string(slot));
}

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        state::set_setting(state::Remix, 0);
        state::set_setting(state::Large, 1);
        state::set_setting(state::CdDrive, static_cast<int16_t>(Drive - 'A'));
        platform::map_drive(Drive, disc.path().c_str());
        platform::set_store_path((disc.path() / "store.reg").c_str());
        headless::use_virtual_clock(true);
        headless::set_virtual_time(10000);
        driver = &input;
        headless::set_sleep_hook(on_sleep, nullptr);
        scenario::Observers = {on_file, nullptr, on_dialog_opening, on_dialog_action};
        scenario::install_engine_handlers();
        engine::reset_play_data();
        scenario::Saves.ReplayActive = 0;
        state::set_word(state::MouseX, int16_t{-1});
        state::set_word(state::MouseY, int16_t{-1});
        state::set_word(state::ClickKind, int16_t{0});
        state::set_word(state::PendingKey, int16_t{0});
        state::set_word(state::PlaySeconds, int32_t{0});
        std::memset(&scenario::Menu, 0, sizeof scenario::Menu);
        // The cursor of style 0 draws colour 63, that of style 1 colour 62.
        for (int p : {14, 15, 30, 31}) std::memset(scenario::Menu.MenuPatterns + 32 * p, 0xFF, 32);
        for (int p : {46, 47, 62, 63}) std::memset(scenario::Menu.MenuPatterns + 32 * p, 0xEE, 32);
        state::set_play_mode(state::ScenarioMode);
        state::set_play_state(state::Idle);
    }
    void TearDown() override {
        headless::set_sleep_hook(nullptr, nullptr);
        headless::set_present_hook(nullptr, nullptr);
        scenario::Observers = {};
        driver = nullptr;
        state::set_play_state(state::Idle);
        state::set_play_mode(state::FileMode);
        platform::map_drive(Drive, nullptr);
    }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) { disc.write(name, bytes); }
    void write_text(const std::string& name, const std::string& text) {
        disc.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A scene file of one scene per program.
    void write_scenes(const std::string& name, const std::vector<std::string>& programs) {
        std::vector<authoring::BlockSource> blocks;
        for (const std::string& p : programs) blocks.push_back({0x0, authoring::write_scene_block(menu_scene(p)), {}});
        test_support::write_scene_file(disc, name, blocks);
    }
    // The script as loaded text, the cursor at its start.
    static void set_script(const std::string& text) {
        ASSERT_LT(text.size(), scenario::ScriptBufferSize);
        std::memcpy(scenario::ScriptBuffer, text.data(), text.size());
        scenario::Script.length = static_cast<int32_t>(text.size());
        scenario::Script.ScriptCursor = 0;
    }
    // Loads the scene file from the disc and runs its scenes as the play-mode walk does.
    int play(const std::string& name) {
        const std::string path = std::string(1, Drive) + ":\\" + name;
        EXPECT_EQ(engine::load_scene_file(path.c_str()), 0);
        return engine::run_scenes();
    }

    test_support::TempDir disc;
    Driver input;
};

}  // namespace scenario_test
