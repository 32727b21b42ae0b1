// The directive table as data: one row per opcode and one per sub-kind of the extended directive, each
// with its name, operand form and handler. A row's form is the only source of a directive's length: the
// interpreter, the disassembler and the assembler all work the extent of a directive out of it through
// directive_extent, so the three cannot disagree about a directive's bytes.
#pragma once

#include <climits>
#include <cstdint>

namespace engine {

// What a handler reports: Behind, when the scan goes on behind the directive's operands as its form lays
// them out, or the position the scan jumps to. A stop is a change of PlayState, which the scan reads
// after every directive. A handler receives the position of its first operand byte.
inline constexpr int32_t Behind = INT32_MIN;
using DirectiveHandler = int32_t (*)(int32_t position);

// Operand forms, one character per field, in the order the bytes follow the opcode:
//   b byte            x byte the directive does not read (consumed all the same)
//   w big-endian word v value: a word, or 0x80 n for work variable n
//   y a value of which only the first byte is consumed; the scanner passes over the second
//   l byte list up to a 0x80, which is left as the next prefix
//   c colour words up to a 0x80 where a word would begin, which is left
//   C as c, but never past palette entry 63 (counted from the directive's first byte)
//   A the sprite list of AnimateSprites through its 0x80, then position groups up to a 0x80, left
//   P 4-byte points up to a 0x80, which is consumed
//   ? the remaining fields are present only when the next byte is not 0x80
//   ! the remaining fields are present only when the next byte is below 0x80
//   S (Extended) a sub-kind byte, then the sub-kind's own form for the data edition
//   # (sub-kinds) when the next byte is 0x80, nothing at all is consumed, not even q0 and q1
//   0 (sub-kinds) nothing at all is consumed; the fields that follow are read only
struct OpcodeRow {
    uint8_t opcode;
    const char* name;  // nullptr: no directive (the byte does nothing and consumes nothing)
    const char* form;
    DirectiveHandler handler;
    int16_t length = -1;  // the form's extent when no byte of the program changes it, else -1
};

struct SubKindRow {
    uint8_t subKind;
    const char* name;
    const char* form[2];  // by edition: Remix 0, Remix 1
    DirectiveHandler handler;  // receives the position of q0
};

// At most this many sprites take part in an AnimateSprites; numbers beyond them are passed over.
inline constexpr int MaxAnimated = 16;
// The sprites of one AnimateSprites position group: one point each.
inline constexpr int animated_group(int listed) { return listed < MaxAnimated ? listed : MaxAnimated; }

// One operand field of a directive as its form lays it out: bytes [start, end) of the program.
struct OperandField {
    char kind;  // the form's character ('c' for a C field too)
    int32_t start, end;
    int32_t count;  // 'A': sprites per position group
};

// The extent of one directive, worked out from its row's form over the program's bytes.
struct DirectiveExtent {
    int32_t resume;   // where the scan goes on behind the directive (it then passes over non-0x80 bytes)
    int32_t readEnd;  // behind the last field the form lays out (the directive reads up to here)
    bool voiceStop;   // a '!' met the stop form
    int fieldCount;   // fields laid out; the caller's array holds the first `capacity` of them
};

// Every opcode 0x00 to 0xFF, indexed by opcode.
const OpcodeRow& opcode_row(uint8_t opcode);
// Every sub-kind 0 to 255, indexed by sub-kind; undefined ones have no name and consume 2.
const SubKindRow& sub_kind_row(uint8_t subKind);
// The form of a sub-kind in the data edition `edition` (0 or 1; anything else reads as 0).
const char* sub_kind_form(uint8_t subKind, int edition);

// The extent of the directive `opcode` whose first operand byte is at q0, over `limit` readable bytes of
// `program` (outside them every byte reads as 0x80, as the interpreter reads it), in data edition
// `edition`. When `fields` is given, the first `capacity` operand fields are laid out into it.
DirectiveExtent directive_extent(const uint8_t* program, int32_t limit, int32_t q0, uint8_t opcode, int edition,
                                 OperandField* fields = nullptr, int capacity = 0);

// Looks a directive or sub-kind up by name: its opcode or sub-kind, or -1.
int opcode_by_name(const char* name, int length);
int sub_kind_by_name(const char* name, int length);

}  // namespace engine
