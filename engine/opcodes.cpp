// The directive table and the extended directive's sub-kind table, one row each, opcode beside it.
#include "engine/opcodes.h"

#include <array>
#include <cstring>

#include "engine/directives.h"

namespace engine {

namespace {

constexpr OpcodeRow Directives[] = {
    {0x00, "End", "", op_end},
    {0x01, "SetFollow", "b", op_set_follow},
    {0x02, "Extended", "xS", op_extended},
    {0x03, "Frame", "b", op_frame},
    {0x04, "SetColours", "bc", op_set_colours},
    {0x05, "FadeColours", "bbC", op_fade_colours},
    {0x06, "ShowRearSprites", "l", op_show_rear_sprites},
    {0x07, "SelectMapPage", "?bb", op_select_map_page},
    {0x08, "SelectMap", "?b", op_select_map},
    {0x09, "SelectMapOrNone", "?b", op_select_map_or_none},
    {0x0A, "ShowFrontSprites", "l", op_show_front_sprites},
    {0x0B, "AnimateSprites", "wxbA", op_animate_sprites},
    {0x0C, "SetScrollA", "vv?vv?ww", op_set_scroll_a},
    {0x0D, "SetScrollB", "vv?vv?ww", op_set_scroll_b},
    {0x0E, "SetScrollBoth", "vv?vv?ww", op_set_scroll_both},
    {0x11, "MoveScrollA", "vv?ww", op_move_scroll_a},
    {0x12, "MoveScrollB", "vv?ww", op_move_scroll_b},
    {0x13, "MoveScrollBoth", "vv?ww", op_move_scroll_both},
    {0x14, "LoopStart", "b", op_loop_start},
    {0x15, "LoopEnd", "", op_loop_end},
    {0x16, "MoveSprites", "vv?ww", op_move_sprites},
    {0x18, "PlaceSprite", "bbvy", op_place_sprite},
    // The same directive as 0x04 under a second opcode; the assembler text names it SetColours=0x19.
    {0x19, "SetColours", "bc", op_set_colours},
    {0x1A, "PlayTrack", "b", op_play_track},
    {0x1B, "LoopUntilTime", "www", op_loop_until_time},
    {0x1C, "PlayVoice", "!b", op_play_voice},
    {0x1D, "LoopWhileVoice", "", op_loop_while_voice},
    {0x1E, "SetVariable", "bv", op_set_variable},
    {0x1F, "AddVariable", "bv", op_add_variable},
    {0x20, "ReadTrajectory", "bw?w", op_read_trajectory},
    {0x21, "DefineTrajectory", "P", op_define_trajectory},
    {0x22, "PlaySecondVoice", "!b", op_play_second_voice},
    // A doubled prefix: the second 0x80 is read again as the prefix of the next directive.
    {0x80, nullptr, "", op_prefix_again},
};

constexpr SubKindRow SubKinds[] = {
    {0, "MenuColours", {"", ""}, sub_menu_colours},
    {1, "Choice", {"xbwwww", "xbwwww"}, sub_choice},
    // The later edition's programs carry no operand here: its sub-kind consumes only q0 and q1.
    {5, "SetNarrow", {"xb", ""}, sub_set_narrow},
    // The later edition's HoldMap switches the overlay on and passes over sixteen bytes of its own.
    {6, "HoldMap", {"xbxx", "xxxxxxxxxxxxxxxx"}, sub_hold_map},
    {7, "SelectMapPageVar", {"xbxb", "xbxb"}, sub_select_map_page_var},
    {9, "PlayVoiceVar", {"#xb", "#xb"}, sub_play_voice_var},
    {10, "FlagLoopEnd", {"0xxxb", "0xxxb"}, sub_flag_loop_end},
    {11, "SetFlag", {"xbv", "xbv"}, sub_set_flag},
    {19, "SelectBackMap", {"xb", "xb"}, sub_select_back_map},
};

constexpr std::array<OpcodeRow, 256> build_opcodes() {
    std::array<OpcodeRow, 256> rows{};
    for (int i = 0; i < 256; ++i) rows[i] = {static_cast<uint8_t>(i), nullptr, "", op_no_directive};
    for (const OpcodeRow& row : Directives) rows[row.opcode] = row;
    return rows;
}

constexpr std::array<SubKindRow, 256> build_sub_kinds() {
    std::array<SubKindRow, 256> rows{};
    for (int i = 0; i < 256; ++i) rows[i] = {static_cast<uint8_t>(i), nullptr, {"", ""}, sub_none};
    for (const SubKindRow& row : SubKinds) rows[row.subKind] = row;
    return rows;
}

constexpr std::array<OpcodeRow, 256> OpcodeTable = build_opcodes();
constexpr std::array<SubKindRow, 256> SubKindTable = build_sub_kinds();

bool same_name(const char* a, const char* b, int length) {
    return a != nullptr && static_cast<int>(std::strlen(a)) == length && std::strncmp(a, b, length) == 0;
}

}  // namespace

const OpcodeRow& opcode_row(uint8_t opcode) { return OpcodeTable[opcode]; }
const SubKindRow& sub_kind_row(uint8_t subKind) { return SubKindTable[subKind]; }

int opcode_by_name(const char* name, int length) {
    for (const OpcodeRow& row : Directives) {
        if (same_name(row.name, name, length)) return row.opcode;
    }
    return -1;
}

int sub_kind_by_name(const char* name, int length) {
    for (const SubKindRow& row : SubKinds) {
        if (same_name(row.name, name, length)) return row.subKind;
    }
    return -1;
}

}  // namespace engine
