// The command line's flags override the settings for one run and are never stored: the settings dialog's
// "終了" stores what the user changed in it, and each setting a flag overrode keeps its stored value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/settings_dialog.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "state/setting_words.h"
#include "tests/support/test_support.h"

namespace {

int32_t stored(const char* name) {
    int32_t value = -99;
    EXPECT_EQ(platform::read_value(name, &value, 4), 0) << name;
    return value;
}

TEST(SettingsFlags, CloseStoresOnlyWhatTheUserChangedNotTheRunsFlags) {
    test_support::fresh_platform();
    test_support::TempDir dir;
    const std::string store = (dir.path() / "pelora.reg").string();
    struct Case {
        std::vector<int16_t> presses;  // before 終了
        int32_t remix, loopPlay, large, pcmOff;
    };
    const Case cases[] = {
        {{}, 0, 0, 1, 0},                                      // nothing changed: the stored values stay
        {{app::SettingsPcmOff}, 0, 0, 1, 1},                   // one change: only it is stored
        {{app::SettingsRemix}, 0, 0, 1, 0},                    // the flag's Remix turned off: stored as 0
        {{app::SettingsLarge, app::SettingsLarge}, 0, 0, 1, 0},  // toggled back: unchanged
        {{app::SettingsLoopPlay, app::SettingsLoopPlay, app::SettingsLarge}, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(store);
        platform::set_store_path(store.c_str());
        app::load_settings();
        const char* argv[] = {"pelora", "--remix", "--loop", "--scale", "2", "--store", store.c_str()};
        app::Options options;
        ASSERT_EQ(app::parse_command_line(7, const_cast<char**>(argv), options), -1);
        platform::set_store_path(options.store.c_str());
        app::apply_overrides(options);
        EXPECT_EQ(state::setting(state::Remix), 1);
        EXPECT_EQ(state::setting(state::LoopPlay), 1);
        EXPECT_EQ(state::setting(state::Large), 2);
        std::vector<int16_t> presses = c.presses;
        presses.push_back(app::SettingsClose);
        headless::script_presses(presses.data(), static_cast<int>(presses.size()));
        ASSERT_EQ(app::run_settings_dialog(), app::SettingsClose);
        EXPECT_EQ(stored("Remix"), c.remix) << presses.size();
        EXPECT_EQ(stored("LoopPlay"), c.loopPlay) << presses.size();
        EXPECT_EQ(stored("Large"), c.large) << presses.size();
        EXPECT_EQ(stored("PcmOff"), c.pcmOff) << presses.size();
        EXPECT_EQ(stored("CdDrive"), 16);
        // The next start without flags reads what was stored.
        app::load_settings();
        EXPECT_EQ(state::setting(state::Remix), c.remix);
    }
    // A change the flag's value already had is still a change of the stored value: --scale 2, then 拡大表示
    // off and on again leaves Large as stored, but off alone stores 1, on a store that held 2.
    std::filesystem::remove(store);
    state::set_setting(state::Large, 2);
    app::save_settings();
    app::load_settings();
    state::set_setting(state::Large, 1);  // --scale 1 for this run
    const int16_t close[] = {app::SettingsClose};
    headless::script_presses(close, 1);
    ASSERT_EQ(app::run_settings_dialog(), app::SettingsClose);
    EXPECT_EQ(stored("Large"), 2);
}

}  // namespace
