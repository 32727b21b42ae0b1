// The volume of voices and music: applied to the mix sample by sample (render --audio's mix, which the
// window's hook shares), kept in the store as values of our own, changed by the keys of our own and by
// the volume dialog's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/key_map.h"
#include "app/volume.h"
#include "app/window.h"
#include "authoring/voice_writer.h"
#include "formats/wave.h"
#include "platform/dialog_model.h"
#include "platform/headless/headless.h"
#include "platform/mix_volume.h"
#include "platform/registry.h"
#include "scene/scene.h"
#include "state/input.h"
#include "state/play_state.h"
#include "tests/support/test_support.h"
#include "tools/sound_mix.h"

namespace {

using test_support::TempDir;
constexpr char Key[] = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n";

class Volume : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        store_ = (dir_.path() / "pelora.reg").string();
        platform::set_store_path(store_.c_str());
        platform::set_volume(platform::Volume{});
        app::reset_key_map();
    }
    void TearDown() override {
        platform::set_volume(platform::Volume{});
        platform::set_store_path(nullptr);
        app::reset_key_map();
    }
    void write_store(const std::string& values) {
        std::vector<uint8_t> bytes;
        for (const char c : std::string(Key) + values) bytes.push_back(static_cast<uint8_t>(c));
        dir_.write("pelora.reg", bytes);
    }
    TempDir dir_;
    std::string store_;
};

TEST_F(Volume, SamplesAreScaledExactlyAndClipped) {
    const struct {
        int32_t sample;
        int percent;
        int32_t expected;
    } cases[] = {
        {1000, 50, 500}, {-1001, 50, -500}, {32767, 100, 32767}, {-32768, 100, -32768},
        {32767, 0, 0},   {12345, 30, 3703}, {-7, 10, 0},         {-32768, 70, -22937},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::at_percent(c.sample, c.percent), c.expected) << c.sample << " " << c.percent;
    int16_t track[4] = {30000, -30000, 1000, -5};
    platform::scale_samples(track, 4, 50);
    EXPECT_EQ(std::vector<int16_t>(track, track + 4), (std::vector<int16_t>{15000, -15000, 500, -2}));
    const int16_t voice[4] = {32767, -32768, 2000, 0};
    platform::add_samples(track, voice, 4, 100);
    EXPECT_EQ(std::vector<int16_t>(track, track + 4), (std::vector<int16_t>{32767, -32768, 2500, -2}));
}

// The mix of render --audio: a voice at 100 ms and a track from 0, each alone at full volume, and
// together at every volume the sum of each at its own, sample for sample.
TEST_F(Volume, TheMixFollowsTheVolumeOfVoicesAndMusic) {
    std::mt19937 rng(29);
    std::vector<uint8_t> voiceBytes(6000);
    for (uint8_t& b : voiceBytes) b = static_cast<uint8_t>(rng());
    const std::string file = test_support::write_scene_file(
        dir_, "VOICE.DAT",
        {{0x0, authoring::write_scene_block(test_support::small_scene()), {}},
         {0x8, authoring::earlier_voice_block(voiceBytes, {40, 0, {}}), {}}});
    ASSERT_EQ(scene::loadfile(file.c_str()), 0);
    // A track of loud noise, so that the sum clips here and there.
    constexpr uint32_t TrackFrames = 44100 / 2;
    std::vector<uint8_t> wave(formats::WaveHeaderBytes + 4 * TrackFrames);
    formats::write_wave_header(wave.data(), 2, 44100, 16, 4 * TrackFrames);
    for (size_t i = formats::WaveHeaderBytes; i < wave.size(); ++i) wave[i] = static_cast<uint8_t>(rng());
    tools::TrackFiles tracks;
    tracks.path[2] = dir_.write("track02.wav", wave);
    tracks.found[2] = true;
    std::vector<std::string> notes;
    const std::vector<tools::TimedSound> voiceOnly = {{100, tools::MixEvent::VoiceStarted, 1}};
    const std::vector<tools::TimedSound> trackOnly = {{0, tools::MixEvent::TrackPlayed, 2}};
    const std::vector<tools::TimedSound> both = {{0, tools::MixEvent::TrackPlayed, 2}, {100, tools::MixEvent::VoiceStarted, 1}};
    const std::vector<int16_t> voice = tools::mix_sounds(voiceOnly, 400, tracks, 0, false, notes);
    const std::vector<int16_t> track = tools::mix_sounds(trackOnly, 400, tracks, 0, false, notes);
    ASSERT_TRUE(notes.empty());
    ASSERT_EQ(voice.size(), track.size());
    ASSERT_TRUE(std::any_of(voice.begin(), voice.end(), [](int16_t s) { return s != 0; }));
    // The track file's own samples, as they are stored.
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(track[i], static_cast<int16_t>(wave[formats::WaveHeaderBytes + 2 * i] | wave[formats::WaveHeaderBytes + 2 * i + 1] << 8));
    }
    int clipped = 0;
    for (const platform::Volume v : {platform::Volume{100, 100, false}, platform::Volume{30, 100, false},
                                     platform::Volume{100, 55, false}, platform::Volume{0, 20, false},
                                     platform::Volume{70, 0, false}, platform::Volume{80, 90, true}}) {
        SCOPED_TRACE(testing::Message() << "voice " << v.voicePercent << " music " << v.musicPercent << " mute " << v.muted);
        platform::set_volume(v);
        const std::vector<int16_t> mixed = tools::mix_sounds(both, 400, tracks, 0, false, notes);
        ASSERT_EQ(mixed.size(), voice.size());
        const int vg = v.muted ? 0 : v.voicePercent, mg = v.muted ? 0 : v.musicPercent;
        int wrong = 0;
        for (size_t i = 0; i < mixed.size(); ++i) {
            const int32_t sum = platform::at_percent(track[i], mg) + platform::at_percent(voice[i], vg);
            if (sum > 32767 || sum < -32768) ++clipped;
            if (mixed[i] != std::clamp(sum, -32768, 32767)) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        if (v.muted) {
            EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](int16_t s) { return s == 0; }));
        }
    }
    EXPECT_GT(clipped, 0);
}

TEST_F(Volume, TheStoreKeepsItsOwnValuesAndRefusesValuesOutOfRange) {
    write_store("\"VoiceVolume\"=dword:00000028\n\"MusicVolume\"=dword:00000065\n\"SoundMute\"=dword:00000001\n");
    platform::Volume v = platform::load_volume();
    EXPECT_EQ(v.voicePercent, 40);
    EXPECT_EQ(v.musicPercent, 100);  // 101 is out of range: the default
    EXPECT_TRUE(v.muted);
    write_store("\"VoiceVolume\"=dword:ffffffff\n\"SoundMute\"=dword:00000002\n\"Remix\"=dword:00000001\n");
    v = platform::load_volume();
    EXPECT_EQ(v.voicePercent, 100);
    EXPECT_FALSE(v.muted);
    platform::set_volume({30, 60, true});
    platform::save_volume();
    platform::set_volume({});
    v = platform::load_volume();
    EXPECT_EQ(v.voicePercent, 30);
    EXPECT_EQ(v.musicPercent, 60);
    EXPECT_TRUE(v.muted);
    // Beside the system's values, which stay as they were.
    uint8_t remix[4] = {};
    ASSERT_EQ(platform::read_value("Remix", remix, sizeof remix), 0);
    EXPECT_EQ(remix[0], 1);
}

TEST_F(Volume, TheKeysStepTheVolumeAndStoreIt) {
    state::set_play_state(state::AwaitingChoice);
    app::on_key_down(app::action_key(app::KeyAction::VoiceDown));
    app::on_key_down(app::action_key(app::KeyAction::VoiceDown), true);  // a held volume key repeats
    app::on_key_down(app::action_key(app::KeyAction::MusicUp));           // already at 100
    app::on_key_down(app::action_key(app::KeyAction::Mute));
    EXPECT_EQ(state::word(state::PendingKey), 0);  // none reached the choice
    state::set_play_state(state::Idle);
    platform::Volume v = platform::volume();
    EXPECT_EQ(v.voicePercent, 80);
    EXPECT_EQ(v.musicPercent, 100);
    EXPECT_TRUE(v.muted);
    platform::set_volume({});
    v = platform::load_volume();
    EXPECT_EQ(v.voicePercent, 80);
    EXPECT_TRUE(v.muted);
    for (int i = 0; i < 12; ++i) app::on_key_down(app::action_key(app::KeyAction::VoiceDown));
    EXPECT_EQ(platform::volume().voicePercent, 0);
}

TEST_F(Volume, TheKeysAreRemappedInTheStore) {
    // M (77) mutes, F5 is no volume key any more, an out-of-range code keeps the default.
    write_store("\"Key_Mute\"=dword:0000004d\n\"Key_VoiceDown\"=dword:00000000\n\"Key_MusicUp\"=dword:00000400\n");
    EXPECT_EQ(app::load_key_map(), 2);
    EXPECT_EQ(app::key_action('M'), app::KeyAction::Mute);
    EXPECT_EQ(app::key_action(120), app::KeyAction::None);
    EXPECT_EQ(app::key_action(116), app::KeyAction::None);
    EXPECT_EQ(app::key_action(119), app::KeyAction::MusicUp);
    EXPECT_EQ(app::key_action(0), app::KeyAction::None);
    app::on_key_down('M');
    EXPECT_TRUE(platform::volume().muted);
    // A key of no action of ours still reaches the choice as before.
    state::set_play_state(state::AwaitingChoice);
    app::on_key_down(116);
    EXPECT_EQ(state::word(state::PendingKey), 116);
    state::set_play_state(state::Idle);
    state::set_word(state::PendingKey, int16_t{0});
    EXPECT_STREQ(app::key_value_name(app::KeyAction::FastForwardHold), "Key_FastForwardHold");
}

TEST_F(Volume, TheDialogSetsTheVolumeAtOnceAndStoresItOnClose) {
    platform::set_volume({40, 70, false});
    platform::DialogModel model;
    app::fill_volume_dialog(model);
    platform::DialogControl* voiceList = platform::find_control(model, app::VolumeVoiceList);
    platform::DialogControl* musicList = platform::find_control(model, app::VolumeMusicList);
    platform::DialogControl* mute = platform::find_control(model, app::VolumeMute);
    ASSERT_NE(voiceList, nullptr);
    ASSERT_NE(musicList, nullptr);
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(voiceList->selected, 4);
    EXPECT_EQ(musicList->selected, 7);
    EXPECT_EQ(std::string(voiceList->text).substr(0, 10), "0 %\n10 %\n2");
    EXPECT_EQ(std::count(voiceList->text, voiceList->text + sizeof voiceList->text, '\n'), 11);
    EXPECT_TRUE(platform::find_control(model, app::VolumeClose)->checked);  // the default button
    voiceList->selected = 9;
    EXPECT_FALSE(model.press(model, app::VolumeVoiceList, model.context));
    EXPECT_EQ(platform::volume().voicePercent, 90);
    musicList->selected = 0;
    EXPECT_FALSE(model.press(model, app::VolumeMusicList, model.context));
    EXPECT_FALSE(model.press(model, app::VolumeMute, model.context));
    EXPECT_TRUE(mute->checked);
    EXPECT_EQ(platform::volume().musicPercent, 0);
    uint8_t stored[4];
    EXPECT_NE(platform::read_value(platform::VoiceVolumeValue, stored, sizeof stored), 0);  // not until closed
    EXPECT_TRUE(model.press(model, app::VolumeClose, model.context));
    const platform::Volume v = platform::load_volume();
    EXPECT_EQ(v.voicePercent, 90);
    EXPECT_EQ(v.musicPercent, 0);
    EXPECT_TRUE(v.muted);
}

TEST_F(Volume, TheDialogDismissedPutsTheVolumeBack) {
    platform::set_volume({50, 50, false});
    const int16_t muteThenRunOut[] = {app::VolumeMute};
    headless::script_presses(muteThenRunOut, 1);
    EXPECT_EQ(app::run_volume_dialog(), -1);
    EXPECT_FALSE(platform::volume().muted);
    const int16_t muteThenClose[] = {app::VolumeMute, app::VolumeClose};
    headless::script_presses(muteThenClose, 2);
    app::on_command(app::VolumeCommand);
    EXPECT_TRUE(platform::volume().muted);
    EXPECT_TRUE(platform::load_volume().muted);
}

}  // namespace
