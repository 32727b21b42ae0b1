// Directive programs as text: the disassembler that shows a program as the interpreter scans it, and the
// assembler that reads that text back to the same bytes. Both are driven by the engine's directive table.
//
// One line per item, an optional position ("001A:") first and an optional comment after ';':
//   Frame 5                          a directive and its operands in the table's form
//   Extended 0 HoldMap 0 2 0 0       the extended directive: q0, the sub-kind by name (or number), operands
//   PlaceSprite 1 0 10 | 1           bytes of the directive that make no whole operand follow '|', as hex
//   bytes 05 06                      bytes the scanner passes over, as hex
//   .edition 1                       sub-kinds take the later edition's forms from here on
// Operands: numbers in decimal (or 0x hex), a value's variable form as v12, lists as [1 2 3], colour
// words as [0x0770 0x0102], points as (x,y). SetColours under its second opcode is SetColours=0x19.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace authoring {

// The program's bytes as text, one directive or run of passed-over bytes per line, for the data edition
// `remix` (0 or 1).
std::string disassemble(const uint8_t* program, size_t length, int remix);

// The bytes of a program written as disassemble writes it. Throws std::invalid_argument with the line
// number and what is wrong.
std::vector<uint8_t> assemble(const std::string& text, int remix = 0);

}  // namespace authoring
