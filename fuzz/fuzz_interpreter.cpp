// The interpreter running arbitrary programs over a loaded demo-like scene (three sprites, five frame
// maps, four voices): the first byte picks the edition, the frame skip and file or scenario mode, the rest
// is placed at the scene's program in the directive buffer, as the loader would have put it. The headless
// platform's virtual clock runs the waits, and a bound on the directives makes every program end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"
#include "state/play_state.h"
#include "state/setting_words.h"
#include "video/video.h"

namespace {

constexpr uint32_t Start = 10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = [] {
        fuzz::start_platform();
        const std::string path = fuzz::temp_path("SCENE.DAT");
        const std::vector<uint8_t> file = fuzz::demo_like_scene_file({0x80, 0x00});
        return fuzz::write_file(path, file.data(), file.size()) && scene::loadfile(path.c_str()) == 0;
    }();
    if (!loaded || size == 0) return 0;
    const uint8_t mode = data[0];
    uint8_t* const program = const_cast<uint8_t*>(scene::program_start(0));
    const size_t room = static_cast<size_t>(scene::stores.DirectiveBuffer + scene::DirectiveBufferSize - program);
    const size_t length = size - 1 < room ? size - 1 : room;
    std::memcpy(program, data + 1, length);
    std::memset(program + length, 0, room - length);

    headless::clear_records();
    headless::use_virtual_clock(true);
    headless::set_virtual_time(Start);
    headless::set_present_hook(nullptr, nullptr);
    // Five seconds of virtual time are the most a program may wait through (composing frames is the
    // target's cost).
    headless::set_sleep_hook([](uint32_t now, void*) {
        if (now - Start > 5u * 1000u) state::request_end(state::EndStop);
    }, nullptr);
    state::set_setting(state::Remix, mode & 1);
    state::set_setting(state::FrameSkip, (mode >> 1) & 1);
    state::set_play_mode((mode >> 2) & 1 ? state::ScenarioMode : state::FileMode);
    engine::RunChoice = nullptr;
    engine::SetMenuPalette = nullptr;
    video::reset_draw_origin();
    engine::reset_play_data();
    // The scene set up as the sequencer does, from layers as a new playback has them.
    video::Layers = {};
    engine::set_up_scene(0);
    engine::Engine.FrameBudget = 1;
    engine::Engine.FrameReference = Start;
    engine::Engine.TimeBase = 0;
    engine::DirectiveLimit = 5000;
    state::set_play_state(state::Idle);
    const int r = engine::run_program(program);
    if (r < -2 || r > 0) __builtin_trap();
    if (video::Layers.RearCount < 0 || video::Layers.RearCount > video::MaxListSprites) __builtin_trap();
    if (video::Layers.FrontCount < 0 || video::Layers.FrontCount > video::MaxListSprites) __builtin_trap();
    if (engine::Engine.loopCount > engine::LoopDepth) __builtin_trap();
    if (engine::Engine.trajectoryCount > engine::MaxTrajectories) __builtin_trap();
    state::set_play_state(state::Idle);
    return 0;
}
