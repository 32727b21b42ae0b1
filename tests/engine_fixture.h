// The engine tests' scene: one scene block with three sprites and five frame maps, and voice blocks at
// positions 1 to 4, loaded once; each test starts from the scene set-up the sequencer makes, on the
// virtual clock, with every presentation recorded (time, list counts, colour entries).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "state/setting_words.h"
#include "authoring/directive_text.h"
#include "authoring/scene_writer.h"
#include "authoring/voice_writer.h"
#include "engine/directives.h"
#include "engine/engine.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace engine_test {

// Builds one small scene file, loads it and puts the engine, video and clock globals into a known
// state before each test. The file is written on the first SetUp only, but loadfile runs in every
// SetUp, so changes a test makes to the loaded scene do not reach the next one. Tests pass bytes
// to run and then read what the present hook collected in presented, with times counted from
// Start.
constexpr uint32_t Start = 10000;

struct Presented {
    uint32_t timeMs;
    int16_t rearCount, frontCount;
    uint8_t entry60Blue;  // colour table entry 60's blue byte
};

// The static local of an inline function is one list for the whole program, whichever source file
// includes this header; SetUp empties it.
inline std::vector<Presented>& presented() {
    static std::vector<Presented> list;
    return list;
}

inline void record_present(const formats::FrameSource& frame, uint32_t now, void*) {
    presented().push_back({now - Start, video::Layers.RearCount, video::Layers.FrontCount, frame.colourTable[4 * 60]});
}

inline authoring::SceneSource fixture_scene() {
    authoring::SceneSource s = test_support::small_scene();
    std::vector<uint16_t> map(80 * 64, 1);
    s.frameMaps = {map, map, map, map, map};
    // One map value per 8 by 8 cell: four for a 16 by 16 sprite, one for the 8 by 8 one.
    s.sprites = {{10, 20, 16, 16, {1, 1, 1, 1}}, {30, 40, 16, 16, {1, 1, 1, 1}}, {50, 60, 8, 8, {1}}};
    s.program = {0x80, 0x00};
    return s;
}

inline std::vector<authoring::BlockSource> fixture_blocks() {
    std::vector<authoring::BlockSource> blocks{{0x0, authoring::write_scene_block(fixture_scene()), {}}};
    // The scene block takes position 0, so i is also the block's position. Block 3, for example,
    // holds 300 samples of value 3 and is given 30 as its first parameter, which lets a test tell
    // the blocks apart.
    for (int i = 1; i <= 4; ++i) {
        std::vector<uint8_t> samples(100 * i, static_cast<uint8_t>(i));
        blocks.push_back({0x8, authoring::earlier_voice_block(samples, {static_cast<uint16_t>(10 * i), 0, {}}), {}});
    }
    return blocks;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        static test_support::TempDir dir;
        static const std::string path = test_support::write_scene_file(dir, "fixture.dat", fixture_blocks());
        ASSERT_EQ(scene::loadfile(path.c_str()), 0);
        state::set_setting(state::Remix, 0);
        state::set_setting(state::FrameSkip, 1);
        state::set_play_mode(state::FileMode);
        engine::RunChoice = nullptr;
        engine::SetMenuPalette = nullptr;
        headless::use_virtual_clock(true);
        headless::set_virtual_time(Start);
        headless::set_sleep_hook(nullptr, nullptr);
        presented().clear();
        headless::set_present_hook(record_present, nullptr);
        video::reset_draw_origin();
        engine::reset_play_data();
        engine::Engine.DirectiveFlags[2] = 1;
        scene_setup();
        engine::Engine.FrameBudget = 1;
        engine::Engine.FrameReference = Start;
        engine::Engine.TimeBase = 0;
        state::set_play_state(state::Idle);
    }
    void TearDown() override {
        headless::set_present_hook(nullptr, nullptr);
        headless::set_sleep_hook(nullptr, nullptr);
        state::set_play_state(state::Idle);
    }
    // What the sequencer does before a scene's program, from layers as a new playback has them.
    static void scene_setup() {
        video::Layers = {};
        engine::set_up_scene(0);
    }
    static int run(const std::vector<uint8_t>& bytes) {
        return engine::run_program_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Runs a program written as assembler text (the earlier edition's forms).
    static int run(const char* text) { return run(authoring::assemble(text)); }
    static std::vector<uint32_t> present_times() {
        std::vector<uint32_t> t;
        for (const Presented& p : presented()) t.push_back(p.timeMs);
        return t;
    }
    static scene::Sprite& sprite(int n) { return *scene::Load.scenes[0].sprites[n]; }
};

}  // namespace engine_test
