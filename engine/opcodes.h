// The directive table as data: one row per opcode and one per sub-kind of the extended directive, each
// with its name, operand form and handler. The interpreter dispatches through it; the disassembler and
// the assembler read the same rows, so the three cannot disagree about a directive's bytes.
#pragma once

#include <cstdint>

namespace engine {

// A handler receives the position of its first operand byte and returns how far the scan position moves
// from there: the bytes it consumed, or (for a jump) the distance to the position to resume at.
using DirectiveHandler = int32_t (*)(int32_t position);

// Operand forms, one character per field, in the order the bytes follow the opcode:
//   b byte            x byte the directive does not read (consumed all the same)
//   w big-endian word v value: a word, or 0x80 n for work variable n
//   y a value of which only the first byte is consumed; the scanner passes over the second
//   l byte list up to a 0x80, which is left as the next prefix
//   c colour words up to a 0x80 where a word would begin, which is left
//   C as c, but never past palette entry 63 (counted from the preceding byte)
//   A the sprite list of AnimateSprites through its 0x80, then position groups up to a 0x80, left
//   P 4-byte points up to a 0x80, which is consumed
//   ? the remaining fields are present only when the next byte is not 0x80
//   ! the remaining fields are present only when the next byte is below 0x80
//   S (Extended) a sub-kind byte, then the sub-kind's own form
//   # (sub-kinds) when the next byte is 0x80, nothing at all is consumed, not even q0 and q1
//   0 (sub-kinds) nothing at all is consumed; the fields that follow are read only
struct OpcodeRow {
    uint8_t opcode;
    const char* name;  // nullptr: no directive (the byte does nothing and consumes nothing)
    const char* form;
    DirectiveHandler handler;
};

struct SubKindRow {
    uint8_t subKind;
    const char* name;
    const char* form[2];  // by edition: Remix 0, Remix 1
    DirectiveHandler handler;  // receives the position of q0
};

// Every opcode 0x00 to 0xFF, indexed by opcode.
const OpcodeRow& opcode_row(uint8_t opcode);
// Every sub-kind 0 to 255, indexed by sub-kind; undefined ones have no name and consume 2.
const SubKindRow& sub_kind_row(uint8_t subKind);

// Looks a directive or sub-kind up by name: its opcode or sub-kind, or -1.
int opcode_by_name(const char* name, int length);
int sub_kind_by_name(const char* name, int length);

}  // namespace engine
