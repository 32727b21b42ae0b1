// The picture's place in every display mode and window size, clicks mapped back to its pixels, and the
// display dialog's rules and values in the store, through the headless platform.
#include <gtest/gtest.h>

#include <string>

#include "app/display_mode.h"
#include "platform/dialog_model.h"
#include "platform/display_placement.h"
#include "platform/headless/headless.h"
#include "platform/notices.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace {

using platform::DisplayFit;
using platform::DisplayMode;
using platform::PlaceRect;

constexpr int ClientW = 320, ClientH = 224;

struct PlaceCase {
    DisplayMode mode;
    int drawW, drawH, menu, clientW, clientH;
    PlaceRect want;
};

TEST(DisplayPlacement, EveryModeAndSize) {
    const DisplayMode fixed{}, whole{DisplayFit::WholeNumber, false, false}, stretch{DisplayFit::Stretch, false, false};
    const DisplayMode whole43{DisplayFit::WholeNumber, true, false}, stretch43{DisplayFit::Stretch, true, true};
    const DisplayMode fixed43{DisplayFit::Fixed, true, true};
    const PlaceCase cases[] = {
        // The system's window, exactly its size: the picture under the menu bar, at 1 and at 2.
        {fixed, 320, 244, 20, 320, 224, {0, 20, 320, 224}},
        {fixed, 640, 468, 20, 640, 448, {0, 20, 640, 448}},
        // A 2x scaled desktop: the same window in twice the pixels, enlarged by 2.
        {fixed, 640, 488, 40, 320, 224, {0, 40, 640, 448}},
        // Fixed keeps its own shape whatever 4:3 says.
        {fixed43, 1280, 960, 20, 320, 224, {0, 20 + (940 - 896) / 2, 1280, 896}},
        // Whole number: the largest that fits, centred on black.
        {whole, 1280, 960, 20, 320, 224, {0, 20 + (940 - 896) / 2, 1280, 896}},
        {whole, 1000, 700, 20, 320, 224, {(1000 - 960) / 2, 20 + (680 - 672) / 2, 960, 672}},
        {whole, 1920, 1080, 0, 320, 224, {(1920 - 1280) / 2, (1080 - 896) / 2, 1280, 896}},
        {whole, 900, 480, 20, 320, 224, {(900 - 640) / 2, 20 + (460 - 448) / 2, 640, 448}},
        // Smaller than the picture: still at 1, from the top left of the area.
        {whole, 200, 100, 20, 320, 224, {-60, 20, 320, 224}},
        // 4:3: 320 x 240 a step.
        {whole43, 1280, 980, 20, 320, 224, {0, 20, 1280, 960}},
        {whole43, 1000, 760, 20, 320, 224, {(1000 - 960) / 2, 20 + (740 - 720) / 2, 960, 720}},
        // Stretch: as large as fits, the aspect kept; limited by the height, then by the width.
        {stretch, 1280, 980, 20, 320, 224, {0, 20 + (960 - 896) / 2, 1280, 896}},
        {stretch, 1920, 1100, 20, 320, 224, {(1920 - 1543) / 2, 20, 1543, 1080}},
        {stretch, 500, 800, 20, 320, 224, {0, 20 + (780 - 350) / 2, 500, 350}},
        {stretch43, 1920, 1100, 20, 320, 224, {(1920 - 1440) / 2, 20, 1440, 1080}},
        {stretch, 640, 468, 20, 640, 448, {0, 20, 640, 448}},
    };
    for (const PlaceCase& c : cases) {
        const PlaceRect got = platform::place_picture(c.mode, c.drawW, c.drawH, c.menu, c.clientW, c.clientH);
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode.fit)) + (c.mode.aspect4x3 ? " 4:3 " : " ") +
                     std::to_string(c.drawW) + "x" + std::to_string(c.drawH));
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.w, c.want.w);
        EXPECT_EQ(got.h, c.want.h);
    }
}

TEST(DisplayPlacement, ClicksMapBackToPicturePixelsInEveryMode) {
    const DisplayMode modes[] = {{}, {DisplayFit::WholeNumber, false, false}, {DisplayFit::WholeNumber, true, false},
                                 {DisplayFit::Stretch, false, false}, {DisplayFit::Stretch, true, true}};
    const int sizes[][2] = {{320, 244}, {640, 468}, {1280, 960}, {1000, 700}, {1920, 1080}, {333, 517}};
    for (const DisplayMode& mode : modes) {
        for (const auto& size : sizes) {
            const PlaceRect at = platform::place_picture(mode, size[0], size[1], 20, ClientW, ClientH);
            SCOPED_TRACE(std::to_string(static_cast<int>(mode.fit)) + " " + std::to_string(size[0]) + "x" +
                         std::to_string(size[1]));
            int cx = -1, cy = -1;
            // The corners of the picture are its first and last pixels.
            ASSERT_TRUE(platform::picture_point(at, ClientW, ClientH, at.x, at.y, &cx, &cy));
            EXPECT_EQ(cx, 0);
            EXPECT_EQ(cy, 0);
            ASSERT_TRUE(platform::picture_point(at, ClientW, ClientH, at.x + at.w - 1, at.y + at.h - 1, &cx, &cy));
            EXPECT_EQ(cx, ClientW - 1);
            EXPECT_EQ(cy, ClientH - 1);
            // The middle of every shown picture pixel maps back to that pixel (where the picture is not
            // shrunk below its own size, so that every pixel of it is shown).
            const bool shrunk = at.w < ClientW || at.h < ClientH;
            for (int px = 0; !shrunk && px < ClientW; px += 7) {
                for (int py = 0; py < ClientH; py += 5) {
                    const int x = at.x + static_cast<int>((px + 0.5) * at.w / ClientW);
                    const int y = at.y + static_cast<int>((py + 0.5) * at.h / ClientH);
                    ASSERT_TRUE(platform::picture_point(at, ClientW, ClientH, x, y, &cx, &cy));
                    ASSERT_EQ(cx, px);
                    ASSERT_EQ(cy, py);
                }
            }
            // Outside the picture (the black border, the menu bar) is no click on it.
            EXPECT_FALSE(platform::picture_point(at, ClientW, ClientH, at.x - 1, at.y, &cx, &cy));
            EXPECT_FALSE(platform::picture_point(at, ClientW, ClientH, at.x, at.y - 1, &cx, &cy));
            EXPECT_FALSE(platform::picture_point(at, ClientW, ClientH, at.x + at.w, at.y, &cx, &cy));
            EXPECT_FALSE(platform::picture_point(at, ClientW, ClientH, at.x, at.y + at.h, &cx, &cy));
        }
    }
}

TEST(DisplayPlacement, WholeNumberEnlargementIsExactAndSharpPrescaleFits) {
    const DisplayMode whole{DisplayFit::WholeNumber, false, false};
    const PlaceRect at = platform::place_picture(whole, 1280, 960, 20, ClientW, ClientH);
    ASSERT_EQ(at.w, 4 * ClientW);
    // At 4x every picture pixel covers exactly a 4 x 4 block.
    for (int x = 0; x < at.w; x += 3) {
        int cx = 0, cy = 0;
        ASSERT_TRUE(platform::picture_point(at, ClientW, ClientH, at.x + x, at.y + 5, &cx, &cy));
        ASSERT_EQ(cx, x / 4);
        ASSERT_EQ(cy, 1);
    }
    EXPECT_EQ(platform::sharp_prescale(at, ClientW, ClientH), 4);
    const PlaceRect stretched = platform::place_picture({DisplayFit::Stretch, true, true}, 1000, 760, 20, ClientW, ClientH);
    EXPECT_EQ(platform::sharp_prescale(stretched, ClientW, ClientH), 3);
    EXPECT_EQ(platform::sharp_prescale(PlaceRect{0, 0, 10, 10}, ClientW, ClientH), 1);
}

class DisplayStore : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        file_ = (dir_.path() / "pelora.reg").string();
        platform::set_store_path(file_.c_str());
    }
    void TearDown() override { platform::set_store_path(nullptr); }
    test_support::TempDir dir_;
    std::string file_;
};

TEST_F(DisplayStore, DefaultsAreTheSystemsWindowAndNothingIsAskedOfIt) {
    const app::DisplaySettings settings = app::load_display_settings();
    EXPECT_EQ(settings.mode.fit, DisplayFit::Fixed);
    EXPECT_FALSE(settings.mode.aspect4x3);
    EXPECT_FALSE(settings.mode.smooth);
    EXPECT_TRUE(settings.notices);
    EXPECT_EQ(settings.windowW, 0);
    headless::set_window_size(640, 480);
    app::apply_stored_display();
    EXPECT_EQ(headless::display_mode().fit, DisplayFit::Fixed);
    // Closing the fixed window stores nothing: the store holds no value of ours.
    app::remember_window_size();
    EXPECT_EQ(test_support::slurp(file_).find("Pelora"), std::string::npos);
}

TEST_F(DisplayStore, RoundTripAndValuesOutOfRange) {
    app::DisplaySettings settings;
    settings.mode = DisplayMode{DisplayFit::Stretch, true, true};
    settings.windowW = 1280;
    settings.windowH = 980;
    settings.notices = false;
    app::save_display_settings(settings);
    app::DisplaySettings back = app::load_display_settings();
    EXPECT_EQ(back.mode.fit, DisplayFit::Stretch);
    EXPECT_TRUE(back.mode.aspect4x3);
    EXPECT_TRUE(back.mode.smooth);
    EXPECT_FALSE(back.notices);
    EXPECT_EQ(back.windowW, 1280);
    EXPECT_EQ(back.windowH, 980);
    app::apply_stored_display();
    EXPECT_EQ(headless::display_mode().fit, DisplayFit::Stretch);
    EXPECT_FALSE(headless::notices_on());
    int w = 0, h = 0;
    platform::window_size(&w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 980);
    // The user dragged the window: its new size is remembered at the close.
    headless::set_window_size(800, 600);
    app::remember_window_size();
    back = app::load_display_settings();
    EXPECT_EQ(back.windowW, 800);
    EXPECT_EQ(back.windowH, 600);
    // Values edited by hand out of range count as missing.
    const uint8_t bad[4] = {7, 0, 0, 0};
    const uint8_t huge[4] = {0, 0, 0, 1};
    platform::write_value(platform::NumberValue, app::DisplayFitValue, bad, 4);
    platform::write_value(platform::NumberValue, app::DisplayAspectValue, bad, 4);
    platform::write_value(platform::NumberValue, app::WindowWidthValue, huge, 4);
    back = app::load_display_settings();
    EXPECT_EQ(back.mode.fit, DisplayFit::Fixed);
    EXPECT_FALSE(back.mode.aspect4x3);
    EXPECT_EQ(back.windowW, 0);
}

TEST_F(DisplayStore, DialogAppliesAtOnceStoresAndGreysWhatTheFixedWindowIgnores) {
    static platform::DialogModel model;
    app::DisplaySettings settings = app::load_display_settings();
    app::fill_display_dialog(model, settings);
    const auto control = [](int16_t id) { return platform::find_control(model, id); };
    ASSERT_NE(control(app::DisplayFixed), nullptr);
    EXPECT_TRUE(control(app::DisplayFixed)->checked);
    EXPECT_FALSE(control(app::DisplayAspect)->enabled);
    EXPECT_FALSE(control(app::DisplaySmooth)->enabled);
    EXPECT_TRUE(control(app::DisplayNotices)->checked);

    EXPECT_FALSE(model.press(model, app::DisplayWholeNumber, model.context));
    EXPECT_EQ(headless::display_mode().fit, DisplayFit::WholeNumber);
    EXPECT_TRUE(control(app::DisplayWholeNumber)->checked);
    EXPECT_FALSE(control(app::DisplayFixed)->checked);
    EXPECT_TRUE(control(app::DisplayAspect)->enabled);
    EXPECT_FALSE(model.press(model, app::DisplayAspect, model.context));
    EXPECT_FALSE(model.press(model, app::DisplaySmooth, model.context));
    EXPECT_TRUE(headless::display_mode().aspect4x3);
    EXPECT_TRUE(headless::display_mode().smooth);
    EXPECT_FALSE(model.press(model, app::DisplayNotices, model.context));
    EXPECT_FALSE(headless::notices_on());
    EXPECT_TRUE(model.press(model, app::DisplayClose, model.context));
    const app::DisplaySettings stored = app::load_display_settings();
    EXPECT_EQ(stored.mode.fit, DisplayFit::WholeNumber);
    EXPECT_TRUE(stored.mode.aspect4x3);
    EXPECT_TRUE(stored.mode.smooth);
    EXPECT_FALSE(stored.notices);
    // The system's own values are not among what the dialog wrote.
    const std::string text = test_support::slurp(file_);
    EXPECT_EQ(text.find("\"Large\""), std::string::npos);
    EXPECT_EQ(text.find("\"Ver\""), std::string::npos);
}

TEST(Notices, RecordedOnlyWhileOn) {
    test_support::fresh_platform();
    platform::show_notice("画面を保存しました: a.png");
    EXPECT_EQ(headless::notice_count(), 1);
    EXPECT_STREQ(headless::last_notice(), "画面を保存しました: a.png");
    platform::set_notices_on(false);
    platform::show_notice("全画面表示");
    EXPECT_EQ(headless::notice_count(), 1);
    platform::set_notices_on(true);
    // The messages other parts of the program call for, each from one call.
    platform::notice_volume(80, 35, false);
    EXPECT_STREQ(headless::last_notice(), "音量: 声 80%  音楽 35%");
    platform::notice_volume(80, 35, true);
    EXPECT_STREQ(headless::last_notice(), "音量: ミュート");
    platform::notice_speed(4);
    EXPECT_STREQ(headless::last_notice(), "速度: 4x");
    platform::notice_speed(1);
    EXPECT_STREQ(headless::last_notice(), "速度: 通常");
    platform::notice_track_missing(3);
    EXPECT_STREQ(headless::last_notice(), "トラック 3 のファイルがありません");
    platform::notice_disc_mapped("/media/disc");
    EXPECT_STREQ(headless::last_notice(), "ディスク: /media/disc");
    EXPECT_EQ(headless::notice_count(), 7);
}

}  // namespace
