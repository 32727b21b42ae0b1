// Voice playback on the headless platform: the WAVE image of both editions, the size limits, the end
// estimate with its allowance, the second-voice refusal, PcmOff, and blocks that hold less than they say.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "state/setting_words.h"
#include "authoring/voice_writer.h"
#include "formats/bytes.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "tests/support/test_support.h"

namespace {

using authoring::BlockSource;
using authoring::VoiceBlockSource;
using test_support::TempDir;
using Bytes = std::vector<uint8_t>;

// Writes scene files that hold voice blocks, loads them, plays a block by its position and checks
// three results: the bytes in sound::WaveImage, the wave events the headless platform recorded,
// and the record in VoiceKind and VoiceEndTime. The Remix setting at the time of play_voice
// decides which edition's layout the block is read by, so a test may load first and choose the
// edition afterwards. No real time passes, because voice_playing goes by a virtual clock that the
// tests move. Settings, key and record are global, hence the resets in the fixture.
constexpr sound::VoiceKey TestKey{0xBEEF, 0x1357};


class Voice : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        headless::set_virtual_time(5000);
        state::set_setting(state::Remix, 0);
        state::set_setting(state::PcmOff, 0);
        sound::set_voice_key(TestKey);
        sound::stop_voice();
        // Cleared last, because stop_voice records a WaveStop of its own that would otherwise lead
        // every expected event list.
        headless::clear_records();
    }
    void TearDown() override {
        state::set_setting(state::Remix, 0);
        state::set_setting(state::PcmOff, 0);
        sound::set_voice_key({sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep});
    }

    // Loads a file of the blocks (a scene first, so that voices stand at positions 1 and on).
    void load(std::vector<BlockSource> voices) {
        std::vector<BlockSource> blocks = {{0x0, authoring::write_scene_block(test_support::small_scene()), {}}};
        for (BlockSource& voice : voices) blocks.push_back(std::move(voice));
        ASSERT_EQ(scene::loadfile(test_support::write_scene_file(dir_, "VOICES.DAT", blocks).c_str()), 0)
            << headless::last_info();
        headless::clear_records();
    }
    void load_voice(Bytes block) { load({{0x8, std::move(block), {}}}); }

    // The wave events recorded since the last clear, as "P<size>" and "S".
    static std::string wave_events() {
        // Each event leaves a trailing space that the expected strings must carry too: a stop and
        // a 50-byte play read "S P50 ".
        std::string text;
        for (int i = 0; i < headless::event_count(); ++i) {
            const headless::EventRecord& e = headless::event(i);
            if (e.event == headless::Event::WavePlay) text += "P" + std::to_string(e.a) + " ";
            if (e.event == headless::Event::WaveStop) text += "S ";
        }
        return text;
    }

    TempDir dir_;
};

TEST_F(Voice, EarlierEditionImageAndSampleConversion) {
    load_voice(authoring::earlier_voice_block({0x80, 0x00, 0x81, 0x01, 0xFF, 0x7F}, {100, 0, {}}));
    ASSERT_EQ(sound::play_voice(1, 1), 0);
    const uint8_t* image = sound::WaveImage;
    // Six one-byte samples give a data size of 6 and a RIFF size of 36 + 6 = 42. The pair 0x80,
    // 0x3E is 16000, low byte first, as sample rate and again as byte rate.
    const Bytes header = {'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
                          1, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 6, 0, 0, 0};
    EXPECT_EQ(Bytes(image, image + 44), header);
    // A stored byte with its top bit set is kept, and one without it becomes 128 minus its value:
    // 0x81 stays 129, 0x01 gives 127, 0x7F gives 1. Both 0x80 and 0x00 end at 128, the silent
    // level.
    EXPECT_EQ(Bytes(image + 44, image + 50), (Bytes{128, 128, 129, 127, 255, 1}));
    EXPECT_EQ(wave_events(), "S P50 ");
    EXPECT_EQ(headless::last_wave(), sound::WaveImage);
}

TEST_F(Voice, LaterEditionImageIsDescrambledWithTheRunningKey) {
    std::mt19937 rng(7);
    std::vector<int16_t> samples(300);
    for (int16_t& s : samples) s = static_cast<int16_t>(rng());
    load_voice(authoring::later_voice_block(samples, TestKey, {100, 0, {}}));
    const uint8_t* block = scene::Load.PcmStart[1];
    // Sample 0 is combined with the start value itself, sample 1 with start + step.
    EXPECT_EQ(formats::be16(block + 32) ^ TestKey.start, static_cast<uint16_t>(samples[0]));
    EXPECT_EQ(formats::be16(block + 34) ^ static_cast<uint16_t>(TestKey.start + TestKey.step),
              static_cast<uint16_t>(samples[1]));

    state::set_setting(state::Remix, 1);
    ASSERT_EQ(sound::play_voice(1, 1), 0);
    const uint8_t* image = sound::WaveImage;
    EXPECT_EQ(formats::le32(image + 4), 600u + 36);
    EXPECT_EQ(formats::le32(image + 24), 16000u);
    EXPECT_EQ(formats::le32(image + 28), 32000u);
    EXPECT_EQ(formats::le16(image + 32), 2);
    EXPECT_EQ(formats::le16(image + 34), 16);
    EXPECT_EQ(formats::le32(image + 40), 600u);
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(static_cast<int16_t>(formats::le16(image + 44 + 2 * i)), samples[i]) << "sample " << i;
    }

    // Another key, another signal: the key the store sets is the one used.
    sound::set_voice_key({0x0001, 0x0002});
    ASSERT_EQ(sound::play_voice(1, 1), 0);
    EXPECT_NE(static_cast<int16_t>(formats::le16(image + 44)), samples[0]);
}

TEST_F(Voice, SizeLimits) {
    struct Case {
        int16_t remix;
        uint32_t samples;
        int result;
    };
    // Both editions share one limit in bytes: 44 + 499956 and 44 + 2 x 249978 are each 500000. One
    // sample more makes 500001 or 500002 and is refused.
    for (const Case c : {Case{0, 499956, 0}, Case{0, 499957, -1}, Case{1, 249978, 0}, Case{1, 249979, -1}}) {
        SCOPED_TRACE(testing::Message() << "edition " << c.remix << ", " << c.samples << " samples");
        // Voice 1 has the earlier edition's layout, so Remix must be 0 when it plays, also after a
        // round that set it to 1.
        state::set_setting(state::Remix, 0);
        load({{0x8, authoring::earlier_voice_block({0x90}, {50, 0, {}}), {}},
              {0x8, c.remix == 1 ? authoring::later_voice_block(std::vector<int16_t>(c.samples, 3), TestKey, {50, 0, {}})
                                 : authoring::earlier_voice_block(Bytes(c.samples, 0x83), {50, 0, {}}),
               {}}});
        ASSERT_EQ(sound::play_voice(1, 1), 0);  // a voice sounds before
        state::set_setting(state::Remix, c.remix);
        headless::clear_records();
        EXPECT_EQ(sound::play_voice(2, 1), c.result);
        if (c.result == 0) {
            EXPECT_EQ(wave_events(), "S P" + std::to_string(44 + c.samples * (c.remix + 1u)) + " ");
            EXPECT_EQ(sound::voice_playing(), 1);
        } else {
            EXPECT_EQ(wave_events(), "S ") << "the voice before is stopped and nothing new plays";
            EXPECT_EQ(sound::VoiceKind.load(), 0);
            EXPECT_EQ(sound::VoiceEndTime.load(), 0u);
            EXPECT_EQ(sound::voice_playing(), 0);
        }
    }
}

TEST_F(Voice, EndEstimateWithItsAllowance) {
    struct Case {
        uint16_t lengthWord;
        uint16_t allowanceWord;
        uint32_t ms;
    };
    // A unit lasts 17 ms, and the allowance word adds 0, 6 or 25 units to the length. Length 10
    // with word 1 gives (10 + 6) x 17 = 272, and length 2 with word 65535 gives (2 + 25) x 17 =
    // 459.
    for (const Case c : {Case{100, 0, 1700}, Case{0, 35536, 102}, Case{0, 35537, 425}, Case{10, 1, 272}, Case{2, 65535, 459}}) {
        SCOPED_TRACE(testing::Message() << "length " << c.lengthWord << ", allowance word " << c.allowanceWord);
        load_voice(authoring::earlier_voice_block({0x80, 0x90}, {c.lengthWord, c.allowanceWord, {}}));
        headless::set_virtual_time(5000);
        ASSERT_EQ(sound::play_voice(1, 1), 0);
        EXPECT_EQ(sound::VoiceEndTime.load(), 5000 + c.ms);
        headless::set_virtual_time(5000 + c.ms - 1);
        EXPECT_EQ(sound::voice_playing(), 1);
        headless::set_virtual_time(5000 + c.ms);
        EXPECT_EQ(sound::voice_playing(), 0);
        EXPECT_EQ(sound::VoiceKind.load(), 0) << "asked after the end, the record is cleared";
    }
    EXPECT_EQ(sound::allowance_units(0), 0u);
    EXPECT_EQ(sound::allowance_units(35536), 6u);
    EXPECT_EQ(sound::allowance_units(35537), 25u);
}

TEST_F(Voice, EstimateThatWrapsPastTheClocksEndLastsItsFullTime) {
    load_voice(authoring::earlier_voice_block({0x80}, {100, 0, {}}));
    headless::set_virtual_time(0xFFFFFF00u);
    // The end time wraps to 1700 - 256 = 1444, a smaller number than the start. A plain test for
    // now >= end would call the voice over at once, yet it must last until the clock has wrapped
    // and reached 1444.
    ASSERT_EQ(sound::play_voice(1, 1), 0);
    headless::set_virtual_time(0xFFFFFFFFu);
    EXPECT_EQ(sound::voice_playing(), 1);
    headless::set_virtual_time(1700 - 0x100 - 1);
    EXPECT_EQ(sound::voice_playing(), 1);
    headless::set_virtual_time(1700 - 0x100);
    EXPECT_EQ(sound::voice_playing(), 0);
}

TEST_F(Voice, SecondVoiceRefusedUntilTheMainVoiceIsKnownToHaveEnded) {
    load({{0x8, authoring::earlier_voice_block({0x81}, {10, 0, {}}), {}},
          {0x8, authoring::earlier_voice_block({0x82, 0x83}, {10, 0, {}}), {}}});
    ASSERT_EQ(sound::play_voice(1, 1), 0);
    headless::clear_records();
    // A refused second voice returns 0 as well, so only the empty event list and the unchanged
    // kind tell it from one that plays.
    EXPECT_EQ(sound::play_voice(2, 2), 0);
    EXPECT_EQ(wave_events(), "") << "nothing sounds, stops or changes";
    EXPECT_EQ(sound::VoiceKind.load(), 1);

    headless::set_virtual_time(5000 + 170 + 1000);  // long after the main voice's end, but nobody asked
    // The refusal goes by VoiceKind, not by the clock: the kind stays 1 until voice_playing is
    // asked after the end and clears it.
    EXPECT_EQ(sound::play_voice(2, 2), 0);
    EXPECT_EQ(wave_events(), "");
    EXPECT_EQ(sound::voice_playing(), 0);
    EXPECT_EQ(sound::play_voice(2, 2), 0);
    EXPECT_EQ(wave_events(), "S P46 ");
    EXPECT_EQ(sound::voice_playing(), 2);

    // A main voice always starts, cutting off the second one.
    EXPECT_EQ(sound::play_voice(1, 1), 0);
    EXPECT_EQ(wave_events(), "S P46 S P45 ");
    EXPECT_EQ(sound::voice_playing(), 1);

    // A new program clears the record without stopping the sound: the second voice may start again.
    sound::VoiceKind.store(0);
    EXPECT_EQ(sound::play_voice(2, 2), 0);
    EXPECT_EQ(sound::voice_playing(), 2);
}

TEST_F(Voice, PcmOffKeepsTheEstimate) {
    load_voice(authoring::earlier_voice_block({0x81}, {100, 0, {}}));
    state::set_setting(state::PcmOff, 1);
    ASSERT_EQ(sound::play_voice(1, 1), 0);
    // The stop is still issued and the 100 x 17 = 1700 ms still run, so a caller waiting on
    // voice_playing waits as long as with sound.
    EXPECT_EQ(wave_events(), "S ") << "nothing sounds";
    headless::set_virtual_time(5000 + 1699);
    EXPECT_EQ(sound::voice_playing(), 1);
    headless::set_virtual_time(5000 + 1700);
    EXPECT_EQ(sound::voice_playing(), 0);
}

TEST_F(Voice, StopClearsTheRecordAtOnce) {
    load_voice(authoring::earlier_voice_block({0x81}, {100, 0, {}}));
    ASSERT_EQ(sound::play_voice(1, 1), 0);
    EXPECT_EQ(sound::stop_voice(), 0);
    EXPECT_EQ(sound::voice_playing(), 0);
    EXPECT_EQ(sound::VoiceEndTime.load(), 0u);
    EXPECT_EQ(wave_events(), "S P45 S ");
}

TEST_F(Voice, PositionsWithoutAVoiceBlockPlayNothing) {
    // A file with voices at 1 and 3 and a scene at 2; then one with a single voice at 1, so that 3 is stale.
    load({{0x8, authoring::earlier_voice_block({0x81}, {10, 0, {}}), {}},
          {0x0, authoring::write_scene_block(test_support::small_scene()), {}},
          {0x8, authoring::earlier_voice_block({0x82}, {10, 0, {}}), {}}});
    // From here on position 1 holds only this short block, and whatever the first file left at 2
    // and 3 must no longer play.
    load({{0x8, Bytes(19, 0), {}}});  // 19 bytes: too short for the earlier edition's head
    for (const int16_t position : {int16_t{0}, int16_t{1}, int16_t{2}, int16_t{3}, int16_t{-1}, int16_t{49}, int16_t{50}, int16_t{-32768}}) {
        SCOPED_TRACE(testing::Message() << "position " << position);
        headless::clear_records();
        EXPECT_EQ(sound::play_voice(position, 1), -1);
        EXPECT_EQ(wave_events(), "S ");
        EXPECT_EQ(sound::voice_playing(), 0);
    }
}

TEST_F(Voice, HugeDeclaredCountsAreRefusedNotWrapped) {
    // 2 x 0x80000010 wraps to 32 in 32-bit arithmetic; the fit test must see the true size.
    for (const uint32_t declared : {0x80000010u, 0xFFFFFFFFu}) {
        // The other count needs wide arithmetic for the sum too: 0xFFFFFFFF doubled is 0xFFFFFFFE
        // in 32 bits, and the 44 header bytes would wrap that to 42.
        load_voice(authoring::later_voice_block({1, 2, 3}, TestKey, {10, 0, declared}));
        state::set_setting(state::Remix, 1);
        EXPECT_EQ(sound::play_voice(1, 1), -1) << declared;
        EXPECT_EQ(wave_events(), "S ");
        state::set_setting(state::Remix, 0);
    }
}

TEST_F(Voice, SamplesDeclaredButNotStoredPlayAsSilence) {
    // The first block declares 8 samples and stores 3; the second's bytes follow it in the PcmBank.
    for (const int16_t remix : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(testing::Message() << "edition " << remix);
        Bytes first = remix == 1 ? authoring::later_voice_block({100, -100, 7}, TestKey, {10, 0, 8})
                                 : authoring::earlier_voice_block({0x85, 0x05, 0xC0}, {10, 0, 8});
        if (remix == 1) first.push_back(0x77);  // half a sample more is not a sample
        load({{0x8, first, {}}, {0x8, Bytes(64, 0xEE), {}}});
        state::set_setting(state::Remix, remix);
        ASSERT_EQ(sound::play_voice(1, 1), 0);
        const uint8_t* data = sound::WaveImage + 44;
        if (remix == 1) {
            EXPECT_EQ(formats::le32(sound::WaveImage + 40), 16u);
            const int16_t expected[8] = {100, -100, 7, 0, 0, 0, 0, 0};
            for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int16_t>(formats::le16(data + 2 * i)), expected[i]) << i;
        } else {
            EXPECT_EQ(formats::le32(sound::WaveImage + 40), 8u);
            EXPECT_EQ(Bytes(data, data + 8), (Bytes{0x85, 123, 0xC0, 128, 128, 128, 128, 128}));
        }
        EXPECT_EQ(wave_events(), "S P" + std::to_string(44 + 8 * (remix + 1)) + " ");
    }
}

}  // namespace
