// The display directives and the extended directive: map choice, camera, scrolls and moves, the draw
// lists, sprite animation, palette setting and the fade, trajectories, and every sub-kind in both editions.
#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "authoring/directive_text.h"
#include "engine/opcodes.h"
#include "tests/engine_fixture.h"

namespace {

using engine_test::EngineTest;
using engine_test::presented;
using Bytes = std::vector<uint8_t>;

const video::LayerState& layers() { return video::Layers; }

// A random program of 2 to 121 bytes: a third prefixes, a third opcodes and sub-kinds of the table's
// range, a third any byte.
Bytes random_program(std::mt19937& random) {
    Bytes bytes(2 + random() % 120);
    for (uint8_t& b : bytes) {
        const uint32_t r = random();
        b = r % 3 == 0 ? 0x80 : r % 3 == 1 ? static_cast<uint8_t>((r >> 8) % 0x24) : static_cast<uint8_t>(r >> 16);
    }
    return bytes;
}

TEST_F(EngineTest, MapChoice) {
    struct Case {
        Bytes program;
        uint8_t slot;
        int16_t x, y;
    };
    const std::vector<Case> cases = {
        {authoring::assemble("SelectMapPage\nEnd"), 255, 7, 9},  // without operands
        {authoring::assemble("SelectMapPage 2 3\nEnd"), 3, 320, 256},  // entry 3 at (320, 256)
        {authoring::assemble("SelectMapPage 0 2\nEnd"), 1, 320, 0},
        {authoring::assemble("SelectMap\nEnd"), 255, 7, 9},  // SelectMap 0x80 does nothing
        {authoring::assemble("SelectMap 1\nEnd"), 2, 7, 9},
        {authoring::assemble("SelectMap 1\nSelectMapOrNone\nEnd"), 255, 7, 9},  // SelectMapOrNone 0x80 hides plane A
        {authoring::assemble("SelectMapOrNone 255\nEnd"), 0, 7, 9},  // m + 1 modulo 256
    };
    for (const Case& c : cases) {
        SetUp();
        video::Layers.PlaneAScrollX = 7;
        video::Layers.PlaneAScrollY = 9;
        run(c.program);
        EXPECT_EQ(layers().PlaneAMapSlot, c.slot);
        EXPECT_EQ(layers().PlaneAScrollX, c.x);
        EXPECT_EQ(layers().PlaneAScrollY, c.y);
        EXPECT_EQ(layers().CameraX, 0);
    }
    // The slot takes effect at the frame step; a slot past the scene's table shows nothing.
    SetUp();
    run("SelectMapPage 2 3\nFrame 1\nEnd");
    EXPECT_EQ(layers().PlaneAMap, scene::Load.scenes[0].frameMaps[3]);
    run("SelectMap 48\nFrame 1\nEnd");
    EXPECT_EQ(layers().PlaneAMap, nullptr);
}

TEST_F(EngineTest, ScrollsAndCamera) {
    // SetScrollA to (700, 0) following plane A: the camera takes the operands, the scroll is wrapped.
    run("SetScrollA 700 0\nEnd");
    EXPECT_EQ(layers().CameraX, 700);
    EXPECT_EQ(layers().CameraY, 0);
    EXPECT_EQ(layers().PlaneAScrollX, 60);
    EXPECT_EQ(layers().PlaneAScrollY, 256);
    // SetFollow 2, then SetScrollBoth with a move of (1, 2) for 3 frames: plane A first, the camera on B.
    SetUp();
    run("SetFollow 2\nSetScrollBoth 10 20 1 2 2 3\nEnd");
    EXPECT_EQ(layers().PlaneAScrollX, 13);
    EXPECT_EQ(layers().PlaneBScrollY, 26);
    EXPECT_EQ(layers().CameraX, 13);
    EXPECT_EQ(layers().CameraY, 26);
    EXPECT_EQ(present_times(), (std::vector<uint32_t>{16, 48, 80}));
    // SetFollow 0 resets the camera; the variable form of a value reads a work variable.
    engine::Engine.WorkVariables[4] = -3;
    run("SetFollow 0\nMoveScrollA v4 1\nEnd");
    EXPECT_EQ(layers().CameraX, 0);
    EXPECT_EQ(layers().PlaneAScrollX, 10);
    EXPECT_EQ(layers().PlaneAScrollY, 27);
}

TEST_F(EngineTest, MovesWithATimeOfZero) {
    // MoveScrollB with T 0 and N 10: ten frames of one tick each.
    run("MoveScrollB 5 0 0 10\nEnd");
    EXPECT_EQ(layers().PlaneBScrollX, 50);
    ASSERT_EQ(presented().size(), 10u);
    EXPECT_EQ(present_times().back(), 160u);
    // MoveSprites with T 0 and N 10: ten frame steps of 0 ticks, shown only while not dropped.
    for (int skip : {1, 0}) {
        SetUp();
        state::set_setting(state::FrameSkip, static_cast<int16_t>(skip));
        run("ShowRearSprites [0]\nMoveSprites 2 -1 0 10\nEnd");
        EXPECT_EQ(sprite(0).curX, 10 + 20);
        EXPECT_EQ(sprite(0).curY, 20 - 10);
        EXPECT_EQ(presented().size(), skip == 1 ? 2u : 10u);
    }
}

TEST_F(EngineTest, DrawLists) {
    // Two PlaceSprites between frames list both; PlaceSprite consumes 5, so a y of 0x0180 leaves its
    // 0x80 as the prefix of the Frame that follows.
    run({0x80, 0x18, 0x00, 0x00, 0x00, 0x64, 0x00, 0xC8, 0x80, 0x18, 0x01, 0x01, 0x00, 0x0A, 0x01, 0x80, 0x03, 0x01,
         0x80, 0x00});
    ASSERT_EQ(presented().size(), 1u);
    EXPECT_EQ(presented()[0].rearCount, 1);
    EXPECT_EQ(presented()[0].frontCount, 1);
    EXPECT_EQ(sprite(0).curX, 100);
    EXPECT_EQ(sprite(0).curY, 200);
    EXPECT_EQ(sprite(1).curY, 0x0180);
    // After a frame step, MoveSprites moves what is listed; PlaceSprite then replaces both lists.
    SetUp();
    run("ShowRearSprites [0 1 0]\nFrame 1\nMoveSprites 3 4\nPlaceSprite 2 0 1 1\nEnd");
    EXPECT_EQ(sprite(0).curX, 10 + 2 * 3) << "listed twice, moved twice";
    EXPECT_EQ(sprite(1).curY, 40 + 4);
    EXPECT_EQ(layers().RearCount, 1);
    EXPECT_EQ(layers().FrontCount, 0);
    EXPECT_EQ(layers().RearSprites[0], scene::Load.scenes[0].sprites[2]);
    // Sprite numbers the scene does not have, and more than 60 entries, are not listed.
    SetUp();
    Bytes many = {0x80, 0x0A, 0x07};
    for (int i = 0; i < 70; ++i) many.push_back(0x01);
    many.insert(many.end(), {0x80, 0x00});
    run(many);
    EXPECT_EQ(layers().FrontCount, 60);
}

TEST_F(EngineTest, AnimateSprites) {
    // One sprite, five groups: five frames, the list restored afterwards, the last position kept.
    Bytes one = {0x80, 0x06, 0x02, 0x80, 0x0B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x80};
    for (int g = 0; g < 5; ++g) one.insert(one.end(), {0x00, static_cast<uint8_t>(g), 0x00, 0x07});
    one.insert(one.end(), {0x80, 0x00});
    run(one);
    ASSERT_EQ(presented().size(), 5u);
    for (const auto& p : presented()) EXPECT_EQ(p.rearCount, 2) << "sprite 2 and the animated one";
    EXPECT_EQ(present_times().back(), 16u + 4 * 32);
    EXPECT_EQ(layers().RearCount, 1);
    EXPECT_EQ(sprite(0).curX, 4);
    // Two sprites, two groups: one frame per placement, the j-th frame lists the group's first j.
    SetUp();
    run("AnimateSprites 1 0 1 [0 1] (1,1) (2,2) (3,3) (4,4)\nEnd");
    ASSERT_EQ(presented().size(), 4u);
    EXPECT_EQ(presented()[0].frontCount, 1);
    EXPECT_EQ(presented()[1].frontCount, 2);
    EXPECT_EQ(presented()[2].frontCount, 1);
    EXPECT_EQ(presented()[3].frontCount, 2);
    EXPECT_EQ(layers().FrontCount, 0);
    EXPECT_EQ(sprite(1).curX, 4);
    // No sprite numbers: no groups are read, and the program goes on.
    SetUp();
    EXPECT_EQ(run({0x80, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04, 0x80, 0x00}), 0);
    EXPECT_TRUE(presented().empty());
}

TEST_F(EngineTest, SetColours) {
    run("SetColours 10 [0x0770 0x0102]\nSetColours=0x19 63 [0x0007 0x0007]\nEnd");
    const uint8_t* t = video::colour_table();
    EXPECT_EQ(t[4 * 10 + 0], 255);  // blue 7
    EXPECT_EQ(t[4 * 10 + 1], 255);  // green 7
    EXPECT_EQ(t[4 * 10 + 2], 0);
    EXPECT_EQ(t[4 * 11 + 0], 1 * 255 / 7);
    EXPECT_EQ(t[4 * 11 + 2], 2 * 255 / 7);
    EXPECT_EQ(t[4 * 63 + 2], 255) << "0x19 is SetColours too; entry 64 does not exist";
    EXPECT_TRUE(presented().empty()) << "no frame step";
}

TEST_F(EngineTest, FadeColoursEightSteps) {
    // Entry 60 from blue 7 to blue 0 with T 2, six colours given of which only four are read.
    video::set_palette_entry(60, 7, 0, 0);
    run({0x80, 0x05, 0x3C, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x01, 0x01, 0x80, 0x03, 0x01, 0x80, 0x00});
    ASSERT_EQ(presented().size(), 9u) << "eight steps, then the Frame";
    const int levels[8] = {6, 5, 4, 3, 2, 1, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(presented()[i].entry60Blue, levels[i] * 255 / 7) << "step " << i;
    const std::vector<uint32_t> t = present_times();
    EXPECT_EQ(t[0], 16u);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(t[i] - t[i - 1], 32u);
    EXPECT_EQ(t[8] - t[7], 32u) << "the last wait's ticks become the budget";
    // A fade to the current colours still takes eight steps, and a negative budget does not drop the first.
    SetUp();
    engine::Engine.FrameBudget = -20;
    run("FadeColours 0 1 [0x0000]\nEnd");
    EXPECT_EQ(presented().size(), 8u);
}

TEST_F(EngineTest, Trajectories) {
    // Two trajectories; reads deliver points, a skip moves the cursor, the end leaves the variables.
    run("DefineTrajectory (1,2) (3,4)\n"
        "DefineTrajectory (9,9)\n"
        "ReadTrajectory 10 0\n"
        "ReadTrajectory 12 0\n"
        "ReadTrajectory 14 0 ; (1,2) (3,4), then the end\n"
        "ReadTrajectory 16 1\n"
        "ReadTrajectory 18 1 -1 ; (9,9), back one point: (9,9)\n"
        "ReadTrajectory 99 1 -1 ; refused, the cursor moves on\n"
        "ReadTrajectory 20 1\n"
        "ReadTrajectory 22 7\n"
        "End");
    const int16_t* v = engine::Engine.WorkVariables;
    EXPECT_EQ(v[10], 1);
    EXPECT_EQ(v[11], 2);
    EXPECT_EQ(v[12], 3);
    EXPECT_EQ(v[13], 4);
    EXPECT_EQ(v[14], 0);
    EXPECT_EQ(v[16], 9);
    EXPECT_EQ(v[19], 9);
    EXPECT_EQ(v[99], 0);
    EXPECT_EQ(v[20], 0) << "the refused read still moved the cursor to the end";
    EXPECT_EQ(v[22], 0) << "index 7 names no trajectory";
    EXPECT_EQ(test_support::info_texts(), (std::vector<std::string>{"インデックスが最大値を越えました"}));
    // The 280th DefineTrajectory registers as index 279; the 281st is refused.
    SetUp();
    Bytes many;
    for (int i = 0; i < 281; ++i) many.insert(many.end(), {0x80, 0x21, 0, static_cast<uint8_t>(i), 0, 1, 0x80});
    many.insert(many.end(), {0x80, 0x20, 0, 0x01, 0x17, 0x80, 0x00});
    run(many);
    EXPECT_EQ(engine::Engine.trajectoryCount, 280);
    EXPECT_EQ(engine::Engine.WorkVariables[0], 279 % 256);
    EXPECT_EQ(test_support::info_texts(), (std::vector<std::string>{"軌跡テーブルが最大値を越えました"}));
}

// ---- Extended directive ------------------------------------------------------------------------------

TEST_F(EngineTest, ExtendedUndefinedAndChoiceInFileMode) {
    // An undefined sub-kind consumes two bytes; Choice outside ScenarioMode consumes twelve.
    run("Extended 0 3\nFrame 1\nExtended 0 Choice 0 0 1 2 3 3\nFrame 1\nEnd");
    EXPECT_EQ(present_times(), (std::vector<uint32_t>{16, 32}));
    // With a handler set, Choice hands over q2 on in ScenarioMode; a negative answer stops playback.
    static const uint8_t* seen = nullptr;
    SetUp();
    state::set_play_mode(state::ScenarioMode);
    engine::RunChoice = [](const uint8_t* operands) {
        seen = operands;
        return -2;
    };
    const Bytes choice = {0x80, 0x02, 0x00, 0x01, 0x00, 0x85, 0, 1, 0, 2, 0, 3, 0, 3, 0x80, 0x03, 0x01, 0x80, 0x00};
    EXPECT_EQ(run(choice), -2);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen[1], 0x85);
    EXPECT_TRUE(presented().empty());
    engine::RunChoice = nullptr;
}

TEST_F(EngineTest, EditionDifferences) {
    struct Case {
        int16_t remix;
        Bytes program;
        int16_t narrow, overlay;
        uint8_t slot;
        size_t presents;
    };
    const std::vector<Case> cases = {
        {0, {0x80, 0x02, 0x00, 0x05, 0x00, 0x01, 0x80, 0x00}, 1, 0, 255, 0},               // SetNarrow 1
        {0, {0x80, 0x02, 0x00, 0x05, 0x00, 0x02, 0x80, 0x00}, 0, 0, 255, 0},               // SetNarrow 2
        {1, {0x80, 0x02, 0x00, 0x05, 0x00, 0x01, 0x80, 0x00}, 9, 0, 255, 0},               // nothing at all
        {0, {0x80, 0x02, 0x00, 0x06, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00}, 9, 0, 255, 10},  // HoldMap keeps the map
        {0, {0x80, 0x02, 0x00, 0x06, 0x00, 0x02, 0x00, 0x00, 0x80, 0x00}, 9, 0, 3, 10},
        {1, {0x80, 0x02, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00}, 9, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        state::set_setting(state::Remix, c.remix);
        video::Layers.NarrowScreen = 9;
        run(c.program);
        EXPECT_EQ(layers().NarrowScreen, c.narrow);
        EXPECT_EQ(layers().OverlayOn, c.overlay);
        EXPECT_EQ(layers().PlaneAMapSlot, c.slot);
        EXPECT_EQ(presented().size(), c.presents);
        if (c.presents == 10) {
            EXPECT_EQ(present_times().back(), 16u + 9 * 80) << "ten frames of 5 ticks";
        }
    }
    // SelectBackMap: plane B's map in the later edition only, entry q3 itself.
    for (int16_t remix : {0, 1}) {
        SetUp();
        state::set_setting(state::Remix, remix);
        run("Extended 0 SelectBackMap 0 4\nEnd");
        EXPECT_EQ(layers().PlaneBMap, scene::Load.scenes[0].frameMaps[remix == 1 ? 4 : 0]);
    }
}

TEST_F(EngineTest, FlagsAndTheirLoop) {
    for (int16_t start : {2, 0}) {
        SetUp();
        engine::Engine.DirectiveFlags[7] = start;
        run("LoopStart 0\nFrame 1\nExtended 0 FlagLoopEnd 0 0 0 7\nEnd");
        EXPECT_EQ(presented().size(), static_cast<size_t>(start + 1));
        EXPECT_EQ(engine::Engine.DirectiveFlags[7], -1);
    }
    // SetFlag copies the variable the operand names; 99 stores, 100 is refused.
    SetUp();
    engine::Engine.WorkVariables[15] = 3;
    engine::Engine.WorkVariables[5] = 15;
    run("Extended 0 SetFlag 0 99 15\nExtended 0 SetFlag 0 98 v5\nExtended 0 SetFlag 0 100 15\nEnd");
    EXPECT_EQ(engine::Engine.DirectiveFlags[99], 3);
    EXPECT_EQ(engine::Engine.DirectiveFlags[98], 3);
    EXPECT_EQ(test_support::info_texts(), (std::vector<std::string>{"flagが最大値を越えました"}));
    // A flag loop end wanting to go back without a loop.
    SetUp();
    engine::Engine.DirectiveFlags[1] = 1;
    run("Extended 0 FlagLoopEnd 0 0 0 1\nEnd");
    EXPECT_EQ(test_support::info_texts(), (std::vector<std::string>{"ループ開始がありません"}));
    EXPECT_EQ(engine::Engine.DirectiveFlags[1], 0);
}

TEST_F(EngineTest, VariableDirectives) {
    engine::Engine.WorkVariables[3] = 200;
    engine::Engine.WorkVariables[4] = 3;
    engine::Engine.WorkVariables[6] = 1;
    engine::Engine.WorkVariables[7] = 3;
    run({0x80, 0x1C, 0x00, 0x80, 0x02, 0x00, 0x09, 0x00, 0x03,   // variable 3 holds 200: stop
         0x80, 0x02, 0x00, 0x09, 0x00, 0x04,                     // holds 3: position 4
         0x80, 0x02, 0x00, 0x07, 0x00, 0x06, 0x00, 0x07, 0x80, 0x00});
    EXPECT_EQ(headless::last_wave_size(), static_cast<uint32_t>(sound::build_voice_image(4, 0, sound::WaveImage,
                                                                                        sound::WaveImageSize)));
    EXPECT_EQ(sound::voice_playing(), sound::MainVoice);
    int stops = 0;
    for (int i = 0; i < headless::event_count(); ++i) stops += headless::event(i).event == headless::Event::WaveStop;
    EXPECT_GE(stops, 2) << "the stop form and the stop that starts every voice";
    EXPECT_EQ(layers().PlaneAMapSlot, 2);
    EXPECT_EQ(layers().PlaneAScrollX, 320);
    EXPECT_EQ(layers().PlaneAScrollY, 256);
}

}  // namespace

namespace {

// The disassembler and the interpreter agree on where scanning resumes after every directive that does
// not jump: over random programs of both editions, each directive's step, followed by the scanner's
// passing over of non-prefix bytes, lands on the prefix the disassembly shows next. A stop request makes
// the animating directives return at their first frame without changing what they consume; AnimateSprites,
// which returns where a stop cuts it short, runs its few frames (the programs are short).
TEST_F(EngineTest, DisassemblerResumesWhereTheInterpreterDoes) {
    std::mt19937 random(11);
    int checked = 0;
    for (int run = 0; run < 400; ++run) {
        const Bytes bytes = random_program(random);
        const int remix = run % 2;
        state::set_setting(state::Remix, static_cast<int16_t>(remix));
        std::istringstream text(authoring::disassemble(bytes.data(), bytes.size(), remix));
        std::vector<std::pair<size_t, std::string>> lines;
        for (std::string line; std::getline(text, line);) {
            if (line.size() > 6 && line[4] == ':') lines.emplace_back(std::stoul(line.substr(0, 4), nullptr, 16), line.substr(6));
        }
        const auto next_prefix = [&](size_t at) {
            while (at < bytes.size() && bytes[at] != 0x80) ++at;
            return at < bytes.size() ? at : bytes.size();
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            const size_t p = lines[i].first;
            if (lines[i].second.rfind("bytes", 0) == 0) continue;
            const uint8_t opcode = bytes[p + 1];
            const bool jumps = opcode == 0x15 || opcode == 0x1B || opcode == 0x1D ||
                               (opcode == 0x02 && p + 3 < bytes.size() && bytes[p + 3] == 10);
            if (jumps) continue;
            engine::Engine.program = bytes.data();
            engine::Engine.programLimit = static_cast<int32_t>(bytes.size());
            state::set_play_state(opcode == 0x0B ? state::Running : state::StopRequested);
            const int32_t resumed = engine::run_directive(opcode, static_cast<int32_t>(p) + 2);
            const size_t shown = i + 1 < lines.size() ? lines[i + 1].first : bytes.size();
            EXPECT_EQ(next_prefix(static_cast<size_t>(std::max(resumed, 0))), next_prefix(shown)) << lines[i].second;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1500);
}

}  // namespace

namespace {

// What a directive changes: the interpreter's and the layers' records, the palette, the scene's sprites,
// the play state and the platform events; the program pointer and limit are set alike before comparing.
struct Effects {
    engine::EngineState engine;
    video::LayerState layers;
    uint8_t palette[video::PaletteWorkingCopySize];
    int16_t sprites[3][2];
    int16_t playState;
    int events;
};

Effects effects() {
    Effects e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(&e.engine, &engine::Engine, sizeof e.engine);
    e.engine.program = nullptr;
    e.engine.programLimit = 0;
    std::memcpy(&e.layers, &video::Layers, sizeof e.layers);
    std::memcpy(e.palette, video::PaletteWorkingCopy, sizeof e.palette);
    for (int i = 0; i < 3; ++i) {
        e.sprites[i][0] = scene::Load.scenes[0].sprites[i]->curX;
        e.sprites[i][1] = scene::Load.scenes[0].sprites[i]->curY;
    }
    e.playState = state::play_state();
    e.events = headless::event_count();
    return e;
}

void restore(const Effects& e) {
    std::memcpy(&engine::Engine, &e.engine, sizeof e.engine);
    std::memcpy(&video::Layers, &e.layers, sizeof e.layers);
    std::memcpy(video::PaletteWorkingCopy, e.palette, sizeof e.palette);
    for (int i = 0; i < 3; ++i) {
        scene::Load.scenes[0].sprites[i]->curX = e.sprites[i][0];
        scene::Load.scenes[0].sprites[i]->curY = e.sprites[i][1];
    }
    state::set_play_state(e.playState);
}

// A row's form is the only source of its directive's length, so a handler must read nothing the form
// does not lay out: over random programs of both editions, every directive does the same and resumes at
// the same position whether the program goes on behind its fields or ends there (where every byte reads
// as 0x80). A handler that reads an operand its form leaves out, or a form shorter than its handler's
// operands, shows here. (No trajectory is registered: a cursor reads elsewhere in the program.)
TEST_F(EngineTest, HandlersReadOnlyWhatTheirFormsLayOut) {
    std::mt19937 random(23);
    int checked = 0;
    for (int run = 0; run < 400; ++run) {
        const Bytes bytes = random_program(random);
        const int remix = run % 2;
        state::set_setting(state::Remix, static_cast<int16_t>(remix));
        for (size_t p = 0; p + 1 < bytes.size(); ++p) {
            if (bytes[p] != 0x80) continue;
            const uint8_t opcode = bytes[p + 1];
            const int32_t q0 = static_cast<int32_t>(p) + 2;
            const int32_t whole = static_cast<int32_t>(bytes.size());
            const engine::DirectiveExtent extent = engine::directive_extent(bytes.data(), whole, q0, opcode, remix);
            const int32_t cut = std::min(std::max(extent.readEnd, q0), whole);
            engine::Engine.trajectoryCount = 0;
            state::set_play_state(opcode == 0x0B ? state::Running : state::StopRequested);
            const Effects before = effects();
            int32_t resumed[2];
            Effects after[2];
            for (int pass = 0; pass < 2; ++pass) {
                // Both passes start from silence: a voice or track that the first one started changes
                // what the second one's sound commands do.
                sound::stop_voice();
                sound::stop_cd();
                restore(before);
                headless::set_virtual_time(engine_test::Start + 5000);
                const int events = headless::event_count();
                engine::Engine.program = bytes.data();
                engine::Engine.programLimit = pass == 0 ? whole : cut;
                resumed[pass] = engine::run_directive(opcode, q0);
                after[pass] = effects();
                after[pass].events -= events;
            }
            EXPECT_EQ(resumed[0], resumed[1]) << "opcode " << int{opcode} << " at " << p;
            EXPECT_EQ(std::memcmp(&after[0], &after[1], sizeof(Effects)), 0) << "opcode " << int{opcode} << " at " << p;
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000);
}

}  // namespace

namespace {

// The later edition's overlay: HoldMap switches it on, and the frame step then draws entry 1 of the
// scene's frame maps as an extra plane A layer even while plane A itself shows nothing.
TEST_F(EngineTest, OverlayDrawsTheExtraMapInTheLaterEdition) {
    const auto top_left = [] { return headless::presented_pixels()[8 * formats::FrameWidth + 8]; };
    state::set_setting(state::Remix, 1);
    run({0x80, 0x02, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x09, 0x80, 0x80, 0x03, 0x01,
         0x80, 0x00});
    EXPECT_EQ(layers().PlaneAMapSlot, 255);
    EXPECT_EQ(top_left(), 3) << "the extra map's cell under the plane A rule";
    SetUp();
    state::set_setting(state::Remix, 1);
    run("Frame 1\nEnd");
    EXPECT_EQ(top_left(), 32 + 3) << "without the overlay only plane B";
}

}  // namespace
