// The directive table and the extended directive's sub-kind table, one row each, opcode beside it, and
// the one walk over a row's form that works out where a directive's operands lie and where it ends.
#include "engine/opcodes.h"

#include <array>
#include <cstring>

#include "engine/directives.h"
#include "video/video.h"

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
    // A doubled prefix: its handler jumps back, so that the second 0x80 is read again as the prefix of
    // the next directive.
    {0x80, nullptr, "", op_prefix_again},
};

// The forms by edition. Where the two data editions differ, the row says why; elsewhere both are one.
constexpr SubKindRow SubKinds[] = {
    {0, "MenuColours", {"", ""}, sub_menu_colours},
    {1, "Choice", {"xbwwww", "xbwwww"}, sub_choice},
    // The later edition's programs carry no operand here: its sub-kind consumes only q0 and q1 and does
    // nothing.
    {5, "SetNarrow", {"xb", ""}, sub_set_narrow},
    // The later edition's HoldMap switches the overlay on and passes over sixteen bytes of its own.
    {6, "HoldMap", {"xbxx", "xxxxxxxxxxxxxxxx"}, sub_hold_map},
    {7, "SelectMapPageVar", {"xbxb", "xbxb"}, sub_select_map_page_var},
    // The stop form (a variable of 128 or more) consumes only q0 and q1; q2 and q3, both below 0x80
    // then, are passed over by the scan, which so resumes at the same prefix as behind the form's four.
    {9, "PlayVoiceVar", {"#xb", "#xb"}, sub_play_voice_var},
    {10, "FlagLoopEnd", {"0xxxb", "0xxxb"}, sub_flag_loop_end},
    {11, "SetFlag", {"xbv", "xbv"}, sub_set_flag},
    // The same bytes in both editions: only the later edition selects plane B's map with them; the
    // earlier one passes them over.
    {19, "SelectBackMap", {"xb", "xb"}, sub_select_back_map},
};

// The program's bytes as the interpreter reads them: outside the readable ones a 0x80.
struct ProgramBytes {
    const uint8_t* bytes;
    int32_t limit;
    constexpr uint8_t at(int32_t i) const { return i >= 0 && i < limit ? bytes[i] : Prefix; }
};

// The walk's record of the fields laid out and of where the scan resumes.
struct Walk {
    OperandField* fields = nullptr;
    int capacity = 0;
    int count = 0;
    int32_t first = 0;  // where the first field starts
    int32_t resume = 0;
    bool resumeSet = false;
    bool voiceStop = false;

    constexpr void add(char kind, int32_t start, int32_t end, int32_t n = 0) {
        if (count == 0) first = start;
        if (fields != nullptr && count < capacity) fields[count] = {kind, start, end, n};
        ++count;
    }
    // The first field that consumes less than it reads fixes where the scan resumes.
    constexpr void resume_at(int32_t at) {
        if (!resumeSet) {
            resumeSet = true;
            resume = at;
        }
    }
};

// Lays out the fields of `form` from position c; returns the position behind the last field.
constexpr int32_t walk(const ProgramBytes& r, const char* form, int32_t c, int32_t q0, int edition, Walk& w) {
    for (const char* f = form; *f != '\0'; ++f) {
        switch (*f) {
            case 'b':
            case 'x': w.add(*f, c, c + 1); c += 1; break;
            case 'w':
            case 'v': w.add(*f, c, c + 2); c += 2; break;
            case 'y':
                w.add('y', c, c + 2);
                w.resume_at(c + 1);
                c += 2;
                break;
            case 'l': {
                const int32_t start = c;
                while (r.at(c) != Prefix) ++c;
                w.add('l', start, c);
                break;
            }
            case 'c':
            case 'C': {
                const int32_t start = c;
                const int first = w.count > 0 ? r.at(w.first) : 0;
                int n = 0;
                while ((*f == 'c' || first + n < video::PaletteEntries) && r.at(c) != Prefix) {
                    c += 2;
                    ++n;
                }
                w.add('c', start, c);
                break;
            }
            case 'A': {
                const int32_t start = c;
                int listed = 0;
                while (r.at(c) != Prefix) {
                    ++listed;
                    ++c;
                }
                ++c;  // the sprite list's own 0x80
                const int k = animated_group(listed);
                // With no sprites a group holds no points: the groups end at once rather than never.
                while (k > 0 && r.at(c) != Prefix) c += 4 * k;
                w.add('A', start, c, k);
                break;
            }
            case 'P': {
                const int32_t start = c;
                while (r.at(c) != Prefix) c += 4;
                ++c;
                w.add('P', start, c);
                break;
            }
            case '?':
                if (r.at(c) == Prefix) return c;
                break;
            case '!':
                if (r.at(c) >= Prefix) {
                    w.voiceStop = true;
                    return c;
                }
                break;
            case '#':
                if (r.at(c) == Prefix) {
                    w.resume_at(q0);
                    return c;
                }
                break;
            case '0': w.resume_at(q0); break;
            case 'S': {
                const uint8_t sub = r.at(c);
                w.add('S', c, c + 1);
                c = walk(r, sub_kind_form(sub, edition), c + 1, q0, edition, w);
                break;
            }
            default: break;
        }
    }
    return c;
}

// The extent of a form that no byte of the program changes, or -1.
constexpr int16_t fixed_length(const char* form) {
    for (const char* f = form; *f != '\0'; ++f) {
        for (const char* d = "lcCAP?!#S"; *d != '\0'; ++d) {
            if (*f == *d) return -1;
        }
    }
    Walk w;
    const int32_t end = walk(ProgramBytes{nullptr, 0}, form, 0, 0, 0, w);
    return static_cast<int16_t>(w.resumeSet ? w.resume : end);
}

constexpr std::array<OpcodeRow, 256> build_opcodes() {
    std::array<OpcodeRow, 256> rows{};
    for (int i = 0; i < 256; ++i) rows[i] = {static_cast<uint8_t>(i), nullptr, "", op_no_directive};
    for (const OpcodeRow& row : Directives) rows[row.opcode] = row;
    for (OpcodeRow& row : rows) row.length = fixed_length(row.form);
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
const char* sub_kind_form(uint8_t subKind, int edition) { return SubKindTable[subKind].form[edition == 1 ? 1 : 0]; }

DirectiveExtent directive_extent(const uint8_t* program, int32_t limit, int32_t q0, uint8_t opcode, int edition,
                                 OperandField* fields, int capacity) {
    Walk w;
    w.fields = fields;
    w.capacity = capacity;
    const int32_t end = walk(ProgramBytes{program, limit}, OpcodeTable[opcode].form, q0, q0, edition, w);
    return {w.resumeSet ? w.resume : end, end, w.voiceStop, w.count};
}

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
