// The extended directive 0x02: its sub-kinds, three of which differ between the two data editions. Each
// sub-kind handler receives the position of q0 and returns how far the scan moves from there.
#include "state/settings.h"
#include "engine/directives.h"
#include "engine/opcodes.h"
#include "sound/sound.h"
#include "video/video.h"

namespace engine {

namespace {

bool later_edition() { return state::setting(state::Remix) == 1; }

constexpr int HoldFrames = 10;
constexpr int16_t HoldTicks = 5;

}  // namespace

int32_t op_extended(int32_t p) { return sub_kind_row(byte_at(p + 1)).handler(p); }

int32_t sub_none(int32_t) { return 2; }

int32_t sub_menu_colours(int32_t) {
    if (SetMenuPalette != nullptr) SetMenuPalette();
    return 2;
}

int32_t sub_choice(int32_t q0) {
    if (play_mode() == ScenarioMode && RunChoice != nullptr) {
        // The menu reads its operands straight from the program, which holds them whole: a choice cut
        // off by the end of the readable bytes is not shown.
        if (q0 + 12 <= Engine.programLimit && RunChoice(Engine.program + q0 + 2) < 0) set_play_state(StopRequested);
    }
    return 12;
}

int32_t sub_set_narrow(int32_t q0) {
    if (later_edition()) return 2;
    video::Layers.NarrowScreen = byte_at(q0 + 3) == 1 ? 1 : 0;
    return 4;
}

int32_t sub_hold_map(int32_t q0) {
    video::LayerState& l = video::Layers;
    if (later_edition()) {
        l.OverlayOn = 1;
        l.PlaneAMapSlot = 1;
        return 18;
    }
    const uint8_t m = byte_at(q0 + 3);
    if (m < Prefix) l.PlaneAMapSlot = static_cast<uint8_t>(m + 1);
    for (int i = 0; i < HoldFrames; ++i) {
        if (frame_step(HoldTicks) < 0) break;
    }
    return 6;
}

int32_t sub_select_map_page_var(int32_t q0) {
    video::LayerState& l = video::Layers;
    l.PlaneAMapSlot = static_cast<uint8_t>(variable(byte_at(q0 + 3)) + 1);
    const int16_t page = variable(byte_at(q0 + 5));
    l.PlaneAScrollX = (page & 2) ? 320 : 0;
    l.PlaneAScrollY = (page & 1) ? 256 : 0;
    return 6;
}

int32_t sub_play_voice_var(int32_t q0) {
    if (byte_at(q0 + 2) == Prefix) return 0;
    const int16_t v = static_cast<int16_t>(variable(byte_at(q0 + 3)) + 1);
    if (v > 128) {
        stop_voice();
        return 2;
    }
    // Positions outside the file's table hold no voice: play_voice refuses them silently.
    start_voice(v, sound::MainVoice);
    return 4;
}

int32_t sub_flag_loop_end(int32_t q0) {
    EngineState& e = Engine;
    const uint8_t f = byte_at(q0 + 5);
    // Flags past 99 do not exist: such a loop end counts nothing and leaves its loop.
    int16_t c = 0;
    if (f < FlagCount) {
        c = e.DirectiveFlags[f];
        e.DirectiveFlags[f] = static_cast<int16_t>(c - 1);
    }
    if (c > 0) {
        if (e.loopCount <= 0) {
            show_message(NoLoopStartText);
            return 0;
        }
        return e.LoopStack[e.loopCount - 1].returnPosition - q0;
    }
    if (e.loopCount > 0) --e.loopCount;
    return 0;
}

int32_t sub_set_flag(int32_t q0) {
    const uint8_t f = byte_at(q0 + 3);
    if (f >= FlagCount) {
        show_message(FlagText);
        return 6;
    }
    Engine.DirectiveFlags[f] = variable(value_at(q0 + 4));
    return 6;
}

int32_t sub_select_back_map(int32_t q0) {
    if (!later_edition()) return 4;
    const uint8_t m = byte_at(q0 + 3);
    // A map entry past the table leaves plane B as it is.
    if (m < scene::MaxFrameMaps) video::Layers.PlaneBMap = running_scene().frameMaps[m];
    return 4;
}

}  // namespace engine
