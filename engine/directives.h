// Inside the engine: the operand readers every handler uses and the handlers the directive table names.
// Reads go through byte_at, which never leaves the readable part of the directive buffer.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/opcodes.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "video/video.h"

namespace engine {

// The program byte at `position`; outside the readable bytes a 0x80, so that every list, point run and
// optional operand ends there and the scanner meets the end at once.
inline uint8_t byte_at(int32_t position) {
    const EngineState& e = Engine;
    if (position < 0 || position >= e.programLimit) return Prefix;
    return e.program[position];
}
inline int16_t word_at(int32_t position) {
    return static_cast<int16_t>((byte_at(position) << 8) | byte_at(position + 1));
}
// Variables 100 to 255 do not exist: a reference to one reads as 0.
inline int16_t variable(int number) {
    return number >= 0 && number < WorkVariableCount ? Engine.WorkVariables[number] : 0;
}
inline int16_t value_at(int32_t position) {
    if (byte_at(position) == Prefix) return variable(byte_at(position + 1));
    return word_at(position);
}

// The scene whose program runs (position 0 when CurrentScene lies outside the table).
scene::Scene& running_scene();
// Sprite n of the running scene, or nullptr when the scene has no such sprite.
scene::Sprite* scene_sprite(int n);

// Whole ticks from `reference` to now, rounded towards minus infinity: a reference in the future
// (never more than a wait ahead) counts as negative elapsed time.
inline int32_t ticks_since(uint32_t reference) {
    const int32_t since = static_cast<int32_t>(platform::now_ms() - reference);
    return since >= 0 ? since / video::TickMs : -((-since + video::TickMs - 1) / video::TickMs);
}

void show_message(const char* text);
// Shows frame map slot `slot` on plane A, scrolled to the corner of page `page` (bit 1 the right half,
// bit 0 the lower half).
void show_map_page(uint8_t slot, int page);
// The sound operations of the directives, which also tell OnSoundEvent what happened.
void start_voice(int16_t position, int16_t kind);
void stop_voice();

// Texts of the interpreter's messages.
inline constexpr const char* LoopNestText = "ループネストサイズが最大値を越えました";
inline constexpr const char* NoLoopStartText = "ループ開始がありません";
inline constexpr const char* IndexText = "インデックスが最大値を越えました";
inline constexpr const char* TrajectoryText = "軌跡テーブルが最大値を越えました";
inline constexpr const char* FlagText = "flagが最大値を越えました";

// Runs the directive `opcode` whose first operand byte is at q0 and returns where the scan goes on: its
// handler's jump, or behind its operands as its row's form lays them out (directive_extent).
int32_t run_directive(uint8_t opcode, int32_t q0);

// ---- Handlers (interpreter.cpp) ---------------------------------------------------------------------
// Each reports Behind or the position of a jump (engine/opcodes.h).
int32_t op_end(int32_t p);
int32_t op_frame(int32_t p);
int32_t op_no_directive(int32_t p);
int32_t op_prefix_again(int32_t p);
int32_t op_loop_start(int32_t p);
int32_t op_loop_end(int32_t p);
int32_t op_play_track(int32_t p);
int32_t op_loop_until_time(int32_t p);
int32_t op_play_voice(int32_t p);
int32_t op_loop_while_voice(int32_t p);
int32_t op_set_variable(int32_t p);
int32_t op_add_variable(int32_t p);
int32_t op_play_second_voice(int32_t p);

// ---- Handlers (display.cpp) -------------------------------------------------------------------------
int32_t op_set_follow(int32_t p);
int32_t op_set_colours(int32_t p);
int32_t op_fade_colours(int32_t p);
int32_t op_show_rear_sprites(int32_t p);
int32_t op_select_map_page(int32_t p);
int32_t op_select_map(int32_t p);
int32_t op_select_map_or_none(int32_t p);
int32_t op_show_front_sprites(int32_t p);
int32_t op_animate_sprites(int32_t p);
int32_t op_set_scroll_a(int32_t p);
int32_t op_set_scroll_b(int32_t p);
int32_t op_set_scroll_both(int32_t p);
int32_t op_move_scroll_a(int32_t p);
int32_t op_move_scroll_b(int32_t p);
int32_t op_move_scroll_both(int32_t p);
int32_t op_move_sprites(int32_t p);
int32_t op_place_sprite(int32_t p);
int32_t op_read_trajectory(int32_t p);
int32_t op_define_trajectory(int32_t p);
// Opens the sprite draw lists for the coming frame (the first sprite directive after a frame step).
void open_sprite_lists();

// ---- Handlers (extended.cpp) ------------------------------------------------------------------------
int32_t op_extended(int32_t p);
int32_t sub_menu_colours(int32_t q0);
int32_t sub_choice(int32_t q0);
int32_t sub_set_narrow(int32_t q0);
int32_t sub_hold_map(int32_t q0);
int32_t sub_select_map_page_var(int32_t q0);
int32_t sub_play_voice_var(int32_t q0);
int32_t sub_flag_loop_end(int32_t q0);
int32_t sub_set_flag(int32_t q0);
int32_t sub_select_back_map(int32_t q0);
int32_t sub_none(int32_t q0);

}  // namespace engine
