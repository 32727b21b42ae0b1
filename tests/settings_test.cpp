// The settings in the store (defaults, sizes, values out of range, the voice key) and the settings dialog's
// controls and rules, pressed through the headless platform.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_dialog.h"
#include "platform/dialog_model.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "sound/sound.h"
#include "state/setting_words.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempDir;

// The six settings as one value, so that a test can install, read back and compare them in one
// step. Braced lists of this type go by member order: {1, 0, 1, 1, 3, 2} is remix 1, frameSkip 0,
// pcmOff 1, loopPlay 1, cdDrive 3, large 2. As the members share one type, swapping two of them
// would still compile and silently change what the tables below mean.
struct Six {
    int16_t remix, frameSkip, pcmOff, loopPlay, cdDrive, large;
    bool operator==(const Six&) const = default;
};

// Reads the settings in effect, not the store file, so a comparison after a load shows what the
// load put in place.
Six now() {
    using state::setting;
    return {setting(state::Remix), setting(state::FrameSkip), setting(state::PcmOff),
            setting(state::LoopPlay), setting(state::CdDrive), setting(state::Large)};
}

// Changes the settings in effect only; the file stays as it is until save_settings runs or the
// dialog's close button is pressed.
void set(const Six& six) {
    using state::set_setting;
    set_setting(state::Remix, six.remix);
    set_setting(state::FrameSkip, six.frameSkip);
    set_setting(state::PcmOff, six.pcmOff);
    set_setting(state::LoopPlay, six.loopPlay);
    set_setting(state::CdDrive, six.cdDrive);
    set_setting(state::Large, six.large);
}

// googletest finds this by argument-dependent lookup, so failed comparisons and PrintToString show
// the six numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Six& s) {
    return out << s.remix << ' ' << s.frameSkip << ' ' << s.pcmOff << ' ' << s.loopPlay << ' ' << s.cdDrive << ' '
               << s.large;
}

// What a load gives when the store has nothing usable. Drives count from A = 0, so 16 is Q; large
// is 1 or 2, and 1 leaves its box unticked.
constexpr Six Defaults{0, 1, 0, 0, 16, 1};
// Ends in a line feed so that put_store can append value lines directly.
constexpr char Key[] = "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n";

class Settings : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so dir_ is a new folder and the store file is
    // absent until a test saves or calls put_store.
    void SetUp() override {
        test_support::fresh_platform();
        file_ = (dir_.path() / "pelora.reg").string();
        platform::set_store_path(file_.c_str());
    }
    // The settings and the voice key outlive the fixture, so they are put back here; otherwise a
    // changed value would leak into the next test of the same process.
    void TearDown() override {
        set(Defaults);
        sound::set_voice_key({sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep});
        platform::set_store_path(file_.c_str());
    }
    // Writes the store file by hand, with plain line feeds where a save writes CR LF, so the
    // reader has to take both. The loops below replace the file between loads without setting the
    // path again, and so depend on load_settings seeing the new content.
    void put_store(const std::string& values) const {
        const std::string text = std::string("REGEDIT4\n\n") + Key + values;
        dir_.write("pelora.reg", std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Counts over the whole event log, not since the last call, so an unchanged result means that
    // no further stop took place.
    int wave_stops() const {
        int stops = 0;
        for (int i = 0; i < headless::event_count(); ++i) stops += headless::event(i).event == headless::Event::WaveStop;
        return stops;
    }

    TempDir dir_;
    std::string file_;
};

// "終了" writes "Ver" and the six settings in one replace of the store, so that a kill never leaves them
// half new.
TEST_F(Settings, ASaveOfTheSettingsIsOneReplace) {
    app::save_settings();
    set({1, 0, 1, 1, 3, 2});
    EXPECT_EQ(test_support::replaces_of(file_, [] { app::save_settings(); }), 1) << file_;
    set(Defaults);
}

TEST_F(Settings, FirstStartTakesTheDefaultsAndTheFirstSaveMakesTheKey) {
    set({1, 0, 1, 1, 3, 2});
    // All six values set beforehand differ from Defaults, so a setting that the load skipped would
    // show up here.
    app::load_settings();
    EXPECT_EQ(now(), Defaults);
    // Loading must only read; creating the file is left to the first save.
    EXPECT_FALSE(std::filesystem::exists(file_));

    set({1, 0, 1, 1, 25, 2});
    app::save_settings();
    const std::string text = test_support::slurp(file_);
    // One unbroken search text fixes the order of the values, the CR LF line ends and that nothing
    // stands between them. Drive 25 appears as hexadecimal 19.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\r\n"
                        "\"Ver\"=hex:30,2e,33,35\r\n"
                        "\"Remix\"=dword:00000001\r\n"
                        "\"FrameSkip\"=dword:00000000\r\n"
                        "\"PcmOff\"=dword:00000001\r\n"
                        "\"LoopPlay\"=dword:00000001\r\n"
                        "\"CdDrive\"=dword:00000019\r\n"
                        "\"Large\"=dword:00000002\r\n"),
              std::string::npos)
        << text;
    set(Defaults);
    // The settings were reset just before, so the values checked next can only come from the file.
    // Drive 25, the letter Z, is the highest one accepted.
    app::load_settings();
    EXPECT_EQ(now(), (Six{1, 0, 1, 1, 25, 2}));
}

TEST_F(Settings, StoredValuesThatAreNoSettingGiveTheDefault) {
    struct Case {
        const char* values;
        Six loaded;
    };
    // The refused numbers lie outside the ranges: 0x1a is 26, one past drive Z, and 0x28 is 40;
    // large takes neither 0 nor 7, and the on/off settings refuse 2, 5 and -1. Drive 0 is a real
    // choice, A, and must not be mistaken for a missing value.
    const Case cases[] = {
        {"\"Large\"=dword:00000002\n\"CdDrive\"=dword:00000000\n", {0, 1, 0, 0, 0, 2}},
        {"\"Large\"=dword:00000007\n\"CdDrive\"=dword:00000028\n", Defaults},
        {"\"Remix\"=dword:00000002\n\"FrameSkip\"=dword:ffffffff\n\"LoopPlay\"=dword:00000005\n", Defaults},
        {"\"Large\"=dword:00000000\n\"CdDrive\"=dword:0000001a\n", Defaults},
        // Only the low 16 bits count, as the 32-bit number is taken.
        {"\"CdDrive\"=dword:00010003\n\"Large\"=dword:ffff0002\n", {0, 1, 0, 0, 3, 2}},
        // Wider than 4 bytes: cannot be read with a capacity of 4.
        {"\"Large\"=hex(b):02,00,00,00,00,00,00,00\n\"Remix\"=hex:01,00,00,00,00\n", Defaults},
        // Narrower values read as what they hold; the kind is not examined.
        {"\"Large\"=hex:02\n\"PcmOff\"=hex(4):01,00,00,00\n\"CdDrive\"=hex:05,00\n", {0, 1, 1, 0, 5, 2}},
        {"\"Remix\"=\"1\"\n", Defaults},  // a string: '1' and its zero make 0x0031
        {"\"Remix\"=-\n\"Large\"=dword:zz\n", Defaults},
    };
    for (const Case& c : cases) {
        // A setting that the case does not name must come back as its default, not keep the value
        // set before the load.
        put_store(c.values);
        set({1, 0, 1, 1, 3, 2});
        app::load_settings();
        EXPECT_EQ(now(), c.loaded) << c.values;
    }
}

TEST_F(Settings, NegativeSettingsAreStoredSignExtended) {
    set({-1, 1, 0, 0, 16, 1});
    // Saving does no range check. The 16-bit -1 is widened with its sign, giving ffffffff and not
    // 0000ffff.
    app::save_settings();
    EXPECT_NE(test_support::slurp(file_).find("\"Remix\"=dword:ffffffff\r\n"), std::string::npos);
}

TEST_F(Settings, TheStoresVoiceKeyReachesTheVoices) {
    struct Case {
        const char* values;
        sound::VoiceKey key;
    };
    // The two halves fall back separately: with only the start stored, the step keeps its default.
    // Just the low 16 bits count, so 0001fffe gives 0xFFFE, and an eight-byte value is too wide to
    // be read.
    const Case cases[] = {
        {"", {sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep}},
        {"\"VoiceKeyStart\"=dword:00001234\n\"VoiceKeyStep\"=dword:00000101\n", {0x1234, 0x0101}},
        {"\"VoiceKeyStart\"=dword:00001234\n", {0x1234, sound::DefaultVoiceKeyStep}},
        {"\"VoiceKeyStep\"=dword:0001fffe\n", {sound::DefaultVoiceKeyStart, 0xFFFE}},
        {"\"VoiceKeyStart\"=hex(b):01,00,00,00,00,00,00,00\n", {sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep}},
    };
    for (const Case& c : cases) {
        put_store(c.values);
        // A half that the load failed to set would still be 1 afterwards, even where the store
        // holds no voice key.
        sound::set_voice_key({1, 1});
        app::load_settings();
        EXPECT_EQ(sound::voice_key().start, c.key.start) << c.values;
        EXPECT_EQ(sound::voice_key().step, c.key.step) << c.values;
    }
}

// What the user sees: each setting's control under its group's caption, all inside the dialog and none
// over another; 終了 is the default button, and the drive list offers A to Z with Q chosen.
TEST_F(Settings, TheDialogShowsEachSettingInItsGroup) {
    using platform::ControlKind;
    static platform::DialogModel model;
    app::fill_settings_dialog(model);
    EXPECT_STREQ(model.title, "PELORA - 設定");
    ASSERT_NE(model.press, nullptr);
    const auto by_text = [&](const char* text) -> const platform::DialogControl* {
        for (int i = 0; i < model.controlCount; ++i) {
            if (std::strcmp(model.controls[i].text, text) == 0) return &model.controls[i];
        }
        return nullptr;
    };
    const auto inside = [](const platform::DialogControl& c, int x, int y, int width, int height) {
        // A drop-down's height is its open list's: only its closed line must fit.
        const int bottom = c.kind == ControlKind::DropDown ? c.y + 1 : c.y + c.height;
        return c.x >= x && c.y >= y && c.x + c.width <= x + width && bottom <= y + height;
    };
    struct Case {
        int16_t id;  // -1: found by its text
        ControlKind kind;
        const char* text;
        const char* group;  // nullptr: outside every group
    };
    const Case cases[] = {
        {-1, ControlKind::Label, "CD-ROMドライブ", "プレイモード設定"},
        {app::SettingsDrive, ControlKind::DropDown, nullptr, "プレイモード設定"},
        {app::SettingsLoopPlay, ControlKind::CheckBox, "くり返し再生", "ファイルモード設定"},
        {app::SettingsRemix, ControlKind::CheckBox, "REMIXデータ", "共通設定"},
        {app::SettingsPcmOff, ControlKind::CheckBox, "Soundオフ", "共通設定"},
        {app::SettingsFrameSkip, ControlKind::CheckBox, "コマ落ちさせない", "共通設定"},
        {app::SettingsLarge, ControlKind::CheckBox, "拡大表示", "共通設定"},
        {app::SettingsClose, ControlKind::Button, "終了", nullptr},
    };
    for (const Case& c : cases) {
        const platform::DialogControl* control = c.id >= 0 ? platform::find_control(model, c.id) : by_text(c.text);
        ASSERT_NE(control, nullptr) << (c.text ? c.text : "the drive list");
        SCOPED_TRACE(control->text);
        EXPECT_EQ(control->kind, c.kind);
        if (c.text != nullptr) {
            EXPECT_STREQ(control->text, c.text);
        }
        EXPECT_TRUE(control->enabled);
        EXPECT_TRUE(inside(*control, 0, 0, model.width, model.height)) << "inside the dialog";
        for (const char* group : {"プレイモード設定", "ファイルモード設定", "共通設定"}) {
            const platform::DialogControl* box = by_text(group);
            ASSERT_NE(box, nullptr) << group;
            EXPECT_EQ(box->kind, ControlKind::GroupBox);
            const bool within = inside(*control, box->x, box->y, box->width, box->height);
            EXPECT_EQ(within, c.group != nullptr && std::strcmp(c.group, group) == 0) << group;
        }
    }
    // No control covers another, but for a group box around its controls.
    for (int i = 0; i < model.controlCount; ++i) {
        for (int j = i + 1; j < model.controlCount; ++j) {
            const platform::DialogControl& a = model.controls[i];
            const platform::DialogControl& b = model.controls[j];
            if (a.kind == ControlKind::GroupBox || b.kind == ControlKind::GroupBox) continue;
            const int aBottom = a.kind == ControlKind::DropDown ? a.y + 1 : a.y + a.height;
            const int bBottom = b.kind == ControlKind::DropDown ? b.y + 1 : b.y + b.height;
            const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || aBottom <= b.y || bBottom <= a.y;
            EXPECT_TRUE(apart) << a.text << " and " << b.text;
        }
    }
    EXPECT_TRUE(platform::find_control(model, app::SettingsClose)->checked) << "終了 is the default button";
    const platform::DialogControl* drive = platform::find_control(model, app::SettingsDrive);
    EXPECT_STREQ(drive->text, "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\nL\nM\nN\nO\nP\nQ\nR\nS\nT\nU\nV\nW\nX\nY\nZ\n");
    EXPECT_EQ(drive->selected, 16) << "drive Q";
}

TEST_F(Settings, TicksOnOpeningFollowTheSettings) {
    struct Case {
        Six settings;
        bool remix, pcmOff, loopPlay, noFrameSkip, large;
    };
    const Case cases[] = {
        {Defaults, false, false, false, false, false},
        {{1, 0, 1, 1, 2, 2}, true, true, true, true, true},
        {{1, 1, 0, 0, 2, 1}, true, false, false, false, false},
        {{0, 0, 1, 0, 2, 1}, false, true, false, true, false},
    };
    static platform::DialogModel model;
    for (const Case& c : cases) {
        set(c.settings);
        app::fill_settings_dialog(model);
        SCOPED_TRACE(testing::PrintToString(c.settings));
        EXPECT_EQ(platform::find_control(model, app::SettingsDrive)->selected, c.settings.cdDrive);
        EXPECT_EQ(platform::find_control(model, app::SettingsRemix)->checked, c.remix);
        EXPECT_EQ(platform::find_control(model, app::SettingsPcmOff)->checked, c.pcmOff);
        EXPECT_EQ(platform::find_control(model, app::SettingsLoopPlay)->checked, c.loopPlay);
        EXPECT_EQ(platform::find_control(model, app::SettingsFrameSkip)->checked, c.noFrameSkip);
        EXPECT_EQ(platform::find_control(model, app::SettingsLarge)->checked, c.large);
    }
}

TEST_F(Settings, EveryCheckBoxActsAtOnceAndOnlyTheCloseButtonSaves) {
    struct Case {
        int16_t id;
        Six after;
    };
    const Case cases[] = {
        {app::SettingsRemix, {1, 1, 0, 0, 16, 1}},   {app::SettingsPcmOff, {0, 1, 1, 0, 16, 1}},
        {app::SettingsLoopPlay, {0, 1, 0, 1, 16, 1}}, {app::SettingsFrameSkip, {0, 0, 0, 0, 16, 1}},
        {app::SettingsLarge, {0, 1, 0, 0, 16, 2}},
    };
    static platform::DialogModel model;
    for (const Case& c : cases) {
        set(Defaults);
        app::fill_settings_dialog(model);
        EXPECT_FALSE(model.press(model, c.id, model.context));
        EXPECT_EQ(now(), c.after) << c.id;
        EXPECT_TRUE(platform::find_control(model, c.id)->checked) << c.id;
        EXPECT_FALSE(model.press(model, c.id, model.context));
        EXPECT_EQ(now(), Defaults) << c.id << " pressed twice";
        EXPECT_FALSE(platform::find_control(model, c.id)->checked);
    }
    EXPECT_FALSE(model.press(model, app::SettingsDrive, model.context));
    EXPECT_FALSE(model.press(model, -1, model.context));
    EXPECT_FALSE(std::filesystem::exists(file_)) << "nothing saved before 終了";

    // No cancel: a dialog that ends without 終了 keeps the changes in effect but writes nothing.
    const int16_t presses[] = {app::SettingsRemix};
    headless::script_presses(presses, 1);
    EXPECT_EQ(app::run_settings_dialog(), -1);
    EXPECT_EQ(state::setting(state::Remix), 1);
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(Settings, CloseTakesTheDriveSavesAndSizesTheWindow) {
    struct Case {
        std::vector<int16_t> presses;
        int scale;
    };
    const Case cases[] = {
        {{app::SettingsLarge, app::SettingsLarge, app::SettingsClose}, 1},
        {{app::SettingsLarge, app::SettingsClose}, 2},
        {{app::SettingsClose}, 1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(file_);
        app::load_settings();
        platform::open_window(1, false);
        headless::script_presses(c.presses.data(), static_cast<int>(c.presses.size()));
        EXPECT_EQ(app::run_settings_dialog(), app::SettingsClose);
        EXPECT_EQ(headless::window_scale(), c.scale);
        int32_t stored = 0;
        EXPECT_EQ(platform::read_value("Large", &stored, 4), 0);
        EXPECT_EQ(stored, c.scale);
    }

    // The drive comes from the list's selection; one outside the list leaves it as it was.
    static platform::DialogModel model;
    for (const int16_t selected : {int16_t{3}, int16_t{-1}, int16_t{26}}) {
        std::filesystem::remove(file_);
        app::load_settings();
        app::fill_settings_dialog(model);
        platform::find_control(model, app::SettingsDrive)->selected = selected;
        EXPECT_TRUE(model.press(model, app::SettingsClose, model.context));
        const int16_t expected = selected == 3 ? 3 : 16;
        EXPECT_EQ(state::setting(state::CdDrive), expected);
        int32_t stored = 0;
        EXPECT_EQ(platform::read_value("CdDrive", &stored, 4), 0);
        EXPECT_EQ(stored, expected);
    }
    uint8_t version[4] = {};
    EXPECT_EQ(platform::read_value("Ver", version, 4), 0);
    EXPECT_EQ(std::memcmp(version, "0.35", 4), 0);
}

TEST_F(Settings, SoundOffSilencesThePlayingVoiceAtOnce) {
    // Sets up a voice that counts as playing for another minute without starting one, so the stop
    // counted below comes from the press alone.
    sound::VoiceKind.store(sound::MainVoice);
    sound::VoiceEndTime.store(platform::now_ms() + 60000);
    static platform::DialogModel model;
    app::fill_settings_dialog(model);
    model.press(model, app::SettingsPcmOff, model.context);
    EXPECT_EQ(wave_stops(), 1);
    EXPECT_EQ(sound::voice_playing(), sound::NoVoice);
    EXPECT_EQ(state::setting(state::PcmOff), 1);
    // Turning the sound on again plays nothing and stops nothing.
    model.press(model, app::SettingsPcmOff, model.context);
    EXPECT_EQ(wave_stops(), 1);
    EXPECT_EQ(state::setting(state::PcmOff), 0);
}

}  // namespace
