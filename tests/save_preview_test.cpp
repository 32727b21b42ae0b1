// Saved games you recognise: our date and picture beside each slot round-trip through the store, a slot
// without them still loads and shows its play time, and the dialogs' panel shows the slot pointed at
// while the system's controls keep their places.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "formats/bytes.h"
#include "formats/picture.h"
#include "platform/dialog_model.h"
#include "scenario/save_preview.h"
#include "tests/scenario_fixture.h"
#include "video/video.h"

namespace {

using namespace scenario_test;

class SavePreview : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        set_script(std::string(200, ' '));
        // A screen whose every 4 x 4 block has a colour of its own, from a table of distinct colours.
        uint8_t* pixels = video::frame_pixels();
        for (int i = 0; i < formats::FrameWidth * formats::FrameHeight; ++i) {
            const int x = i % formats::FrameWidth, y = i / formats::FrameWidth;
            pixels[i] = static_cast<uint8_t>((x / 4 * 7 + y / 4 * 13) & 0xFF);
        }
        uint8_t* table = video::colour_table();
        for (int c = 0; c < 256; ++c) {
            table[4 * c] = static_cast<uint8_t>(c);            // blue
            table[4 * c + 1] = static_cast<uint8_t>(255 - c);  // green
            table[4 * c + 2] = static_cast<uint8_t>(c * 3);    // red
            table[4 * c + 3] = 0;
        }
        video::Layers.NarrowScreen = 0;
    }
    static std::string bytes_of(const char* name, uint32_t capacity) {
        std::string out(capacity, '\0');
        uint32_t size = 0;
        if (platform::read_value(name, out.data(), capacity, &size) != 0) return "<missing>";
        out.resize(size);
        return out;
    }
    static std::string system_values(int k) {
        const std::string d = std::to_string(k);
        std::string all;
        for (const std::string& name : {"sav_playtm" + d, "sav_infoadd" + d, "sav_drcflg" + d, "sav_histptr" + d,
                                       "sav_hist" + d}) {
            all += name + "=" + bytes_of(name.c_str(), 512) + ";";
        }
        return all;
    }
    static platform::DialogControl* panel_text(platform::DialogModel& m) { return platform::find_control(m, 2202); }
};

TEST_F(SavePreview, DateAndPictureRoundTripBesideTheSlotsOwnValues) {
    state::set_word(state::PlaySeconds, int32_t{3725});
    scenario::Script.SceneMark = 40;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(scenario::save_game(2), 0);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));

    static scenario::Preview preview;
    scenario::read_preview(2, preview);
    ASSERT_TRUE(preview.hasTime);
    EXPECT_GE(preview.seconds, before);
    EXPECT_LE(preview.seconds, after);
    ASSERT_TRUE(preview.hasShot);
    ASSERT_EQ(preview.width, 80);
    ASSERT_EQ(preview.height, 56);
    // Each pixel of the small picture is the colour of the screen's pixel it stands for.
    static uint8_t screen[formats::VisibleWidth * formats::VisibleHeight];
    formats::picture_indices(formats::FrameSource{video::frame_pixels(), video::colour_table(), false, 1}, screen);
    for (int y = 0; y < 56; ++y) {
        for (int x = 0; x < 80; ++x) {
            const int c = screen[(4 * y + 1) * formats::VisibleWidth + 4 * x + 1];
            const uint32_t want = static_cast<uint32_t>((c * 3) & 0xFF) << 16 | static_cast<uint32_t>(255 - c) << 8 |
                                  static_cast<uint32_t>(c);
            ASSERT_EQ(preview.rgb[y * 80 + x], want) << x << "," << y;
        }
    }
    // The neighbouring slots have none of ours.
    scenario::read_preview(1, preview);
    EXPECT_FALSE(preview.hasTime);
    EXPECT_FALSE(preview.hasShot);

    // The slot's own values are what they were without ours, and the slot loads as before.
    const std::string withOurs = system_values(2);
    scenario::delete_preview(2);
    EXPECT_EQ(system_values(2), withOurs);
    state::set_word(state::PlaySeconds, int32_t{0});
    ASSERT_EQ(scenario::load_game(scenario::LoadKind, 2), 0);
    EXPECT_EQ(state::word(state::PlaySeconds), 3725);
}

TEST_F(SavePreview, PanelShowsThePointedSlotAndTheSystemsControlsKeepTheirPlaces) {
    state::set_word(state::PlaySeconds, int32_t{3725});
    ASSERT_EQ(scenario::save_game(0), 0);
    state::set_word(state::PlaySeconds, int32_t{61});
    ASSERT_EQ(scenario::save_game(3), 0);
    scenario::delete_preview(3);  // a slot saved by the system alone

    static platform::DialogModel m;
    scenario::fill_save_load_dialog(m);
    // The system's controls stand where they stood, in its own 171 x 113 units; ours in a panel beside.
    EXPECT_EQ(m.width, 171);
    EXPECT_EQ(m.height, 113);
    const platform::DialogControl* cancel = platform::find_control(m, 2);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->x, 112);
    EXPECT_EQ(cancel->y, 91);
    EXPECT_STREQ(cancel->text, "ｷｬﾝｾﾙ");
    for (int i = 0; i < m.controlCount; ++i) {
        const platform::DialogControl& c = m.controls[i];
        EXPECT_EQ(i >= m.panelFirst, c.id == 2201 || c.id == 2202) << c.id;
        if (i < m.panelFirst) {
            EXPECT_LE(c.x + c.width, 171) << c.id;
        }
    }
    ASSERT_NE(m.point, nullptr);
    EXPECT_EQ(m.pictureW, 0);

    // The pointer on slot 1's LOAD button: its play time, its date and its picture.
    m.point(m, 1016, m.context);
    char when[scenario::SavedAtTextSize];
    static scenario::Preview preview;
    scenario::read_preview(0, preview);
    scenario::saved_at_text(preview.seconds, when);
    EXPECT_NE(std::string(panel_text(m)->text).find("01:02:05"), std::string::npos) << panel_text(m)->text;
    EXPECT_NE(std::string(panel_text(m)->text).find(std::string("保存日時: ") + when), std::string::npos);
    EXPECT_EQ(m.pictureW, 80);
    EXPECT_EQ(m.pictureH, 56);
    EXPECT_EQ(m.picture[0], preview.rgb[0]);

    // Slot 4, saved without ours: its play time, no date, no picture.
    m.point(m, 1024, m.context);
    EXPECT_NE(std::string(panel_text(m)->text).find("00:01:01"), std::string::npos);
    EXPECT_NE(std::string(panel_text(m)->text).find("保存日時: 不明"), std::string::npos);
    EXPECT_EQ(m.pictureW, 0);
    // An empty slot, then a control of no slot.
    m.point(m, 1012, m.context);
    EXPECT_NE(std::string(panel_text(m)->text).find("空き"), std::string::npos);
    m.point(m, 2, m.context);
    EXPECT_STREQ(panel_text(m)->text, "");

    // The replay/load dialog has the panel too, and a slot saved without ours still loads.
    static platform::DialogModel r;
    scenario::fill_replay_load_dialog(r);
    r.point(r, 1039, r.context);  // slot 4's time field
    EXPECT_NE(std::string(panel_text(r)->text).find("00:01:01"), std::string::npos);
    ASSERT_EQ(scenario::load_game(scenario::LoadKind, 3), 0);
    EXPECT_EQ(state::word(state::PlaySeconds), 61);
}

TEST_F(SavePreview, MalformedValuesOfOursAreIgnored) {
    ASSERT_EQ(scenario::save_game(1), 0);
    const scenario::PreviewNames n = scenario::preview_names(1);
    const uint8_t shortTime[3] = {1, 2, 3};
    platform::write_value(platform::BinaryValue, n.time, shortTime, sizeof shortTime);
    static uint8_t otherSize[scenario::PreviewShotBytes];
    formats::put_le16(otherSize, 81);
    formats::put_le16(otherSize + 2, 56);
    platform::write_value(platform::BinaryValue, n.shot, otherSize, sizeof otherSize);
    static scenario::Preview preview;
    scenario::read_preview(1, preview);
    EXPECT_FALSE(preview.hasTime);
    EXPECT_FALSE(preview.hasShot);
    ASSERT_EQ(scenario::load_game(scenario::LoadKind, 1), 0);
    // Deleting the slot deletes ours with it.
    scenario::delete_game(1);
    EXPECT_EQ(bytes_of(n.shot, scenario::PreviewShotBytes), "<missing>");
}

}  // namespace
