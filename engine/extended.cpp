// The extended directive 0x02: its sub-kinds, three of which differ between the two data editions. Each
// sub-kind handler receives the position of q0; the rows of engine/opcodes.cpp say what it consumes in
// each edition, and it reports only a jump (FlagLoopEnd) or Behind.
#include "state/setting_words.h"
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

int32_t sub_none(int32_t) { return Behind; }

int32_t sub_menu_colours(int32_t) {
    if (SetMenuPalette != nullptr) SetMenuPalette();
    return Behind;
}

int32_t sub_choice(int32_t q0) {
    if (play_mode() == ScenarioMode && RunChoice != nullptr) {
        // The menu reads its operands straight from the program, which holds them whole: a choice cut
        // off by the end of the readable bytes is not shown.
        if (q0 + 12 <= Engine.programLimit && RunChoice(Engine.program + q0 + 2) < 0) set_play_state(StopRequested);
    }
    return Behind;
}

int32_t sub_set_narrow(int32_t q0) {
    if (later_edition()) return Behind;
    video::Layers.NarrowScreen = byte_at(q0 + 3) == 1 ? 1 : 0;
    return Behind;
}

int32_t sub_hold_map(int32_t q0) {
    video::LayerState& l = video::Layers;
    if (later_edition()) {
        l.OverlayOn = 1;
        l.PlaneAMapSlot = 1;
        return Behind;
    }
    const uint8_t m = byte_at(q0 + 3);
    if (m < Prefix) l.PlaneAMapSlot = static_cast<uint8_t>(m + 1);
    for (int i = 0; i < HoldFrames; ++i) {
        if (frame_step(HoldTicks) < 0) break;
    }
    return Behind;
}

int32_t sub_select_map_page_var(int32_t q0) {
    show_map_page(static_cast<uint8_t>(variable(byte_at(q0 + 3)) + 1), variable(byte_at(q0 + 5)));
    return Behind;
}

int32_t sub_play_voice_var(int32_t q0) {
    if (byte_at(q0 + 2) == Prefix) return Behind;
    const int16_t v = static_cast<int16_t>(variable(byte_at(q0 + 3)) + 1);
    // Above 128, the variable holds 128 or more: voice numbers stop below the prefix byte's value.
    if (v > 128) {
        stop_voice();
        return Behind;
    }
    // Positions outside the file's table hold no voice: play_voice refuses them silently.
    start_voice(v, sound::MainVoice);
    return Behind;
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
            return Behind;
        }
        return e.LoopStack[e.loopCount - 1].returnPosition;
    }
    if (e.loopCount > 0) --e.loopCount;
    return Behind;
}

int32_t sub_set_flag(int32_t q0) {
    const uint8_t f = byte_at(q0 + 3);
    if (f >= FlagCount) {
        show_message(FlagText);
        return Behind;
    }
    // The operand names a variable, whose content the flag receives: with the literal form the number
    // is the variable's, with the variable form it is itself taken from a variable.
    Engine.DirectiveFlags[f] = variable(value_at(q0 + 4));
    return Behind;
}

int32_t sub_select_back_map(int32_t q0) {
    if (!later_edition()) return Behind;
    const uint8_t m = byte_at(q0 + 3);
    // A map entry past the table leaves plane B as it is.
    if (m < scene::MaxFrameMaps) video::Layers.PlaneBMap = running_scene().frameMaps[m];
    return Behind;
}

}  // namespace engine
