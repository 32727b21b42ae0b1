// Directive programs as text: every directive and sub-kind of both editions reads back to the same text
// and bytes, random byte programs survive the round trip exactly, and the assembler names what is wrong.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>

#include "authoring/directive_text.h"

namespace {

// Text and bytes are checked against each other from both ends. The two listings are assembled,
// disassembled under the matching edition number and compared as text once positions are stripped;
// the text that still has its positions is then assembled again and must give the same bytes.
// Random byte programs start from the other end, going through text and back to bytes. The last
// table feeds in bad text and compares each exception message whole.
const char* const EveryDirective = R"(.edition 0
SetFollow 2
Extended 0 MenuColours
Extended 0 Choice 0 3 1 2 10 4
Frame 5
SetColours 10 [0x0770 0x0102]
FadeColours 60 2 [0x0001 0x0002 0x0003 0x0004]
bytes 00 05
ShowRearSprites [1 2]
SelectMapPage 2 3
SelectMapPage
SelectMap 1
SelectMap
SelectMapOrNone 0
SelectMapOrNone
ShowFrontSprites [0]
AnimateSprites 2 0 1 [0 1] (1,2) (3,-4)
SetScrollA 10 v3
SetScrollB 1 2 3 4
SetScrollBoth 1 2 3 4 5 6
MoveScrollA 1 -1
MoveScrollB 1 2 0 10
MoveScrollBoth v1 v2 3 4
LoopStart 3
LoopEnd
MoveSprites 1 1
PlaceSprite 1 0 100 200
PlaceSprite 1 0 10 | 01
SetColours=0x19 0 [0x0007]
PlayTrack 2
LoopUntilTime 0 10 50
PlayVoice 3
PlayVoice ; stops the voice
LoopWhileVoice
SetVariable 99 -5
AddVariable 0 v7
ReadTrajectory 10 0
ReadTrajectory 10 0 -1
DefineTrajectory (1,2) (3,4)
DefineTrajectory
PlaySecondVoice 1
Extended 0 SetNarrow 0 1
Extended 0 HoldMap 0 2 0 0
Extended 0 SelectMapPageVar 0 3 0 4
Extended 0 PlayVoiceVar 0 3
Extended 0 PlayVoiceVar
Extended 0 FlagLoopEnd 0 0 0 7
Extended 0 SetFlag 0 99 15
Extended 0 SetFlag 0 98 v5
Extended 0 SelectBackMap 0 4
Extended 0 17
Extended |
ShowFrontSprites [0 0 0 7]
bytes 80 23 ; no directive
bytes 05 06
bytes 80 ; doubled prefix: the second 0x80 starts the next directive
End
)";

// Kept apart from the first listing because the edition decides how many operands a sub-kind
// takes. SetNarrow has two in edition 0 and none here, so a following 00 01 has to come out as a
// bytes line.
const char* const LaterEdition = R"(.edition 1
Extended 0 SetNarrow
bytes 00 01
Extended 0 HoldMap 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
Extended 0 SelectBackMap 0 4
End
)";

// The text of a disassembly without positions.
std::string without_positions(const std::string& text) {
    // Turns "0004: Frame 5" into "Frame 5". Each line gets its newline back, so the result ends in
    // one just as the listings do.
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        // The length test comes first so that line[4] exists; shorter lines such as "End" pass
        // through whole.
        if (line.size() > 6 && line[4] == ':') line = line.substr(6);
        out += line + '\n';
    }
    return out;
}

TEST(DirectiveText, EveryDirectiveAndSubKindRoundTrips) {
    // The number must agree with the .edition line of its text, since the whole listing is
    // compared, that line included.
    for (auto [text, remix] : {std::pair{EveryDirective, 0}, std::pair{LaterEdition, 1}}) {
        const std::vector<uint8_t> bytes = authoring::assemble(text);
        const std::string shown = authoring::disassemble(bytes.data(), bytes.size(), remix);
        EXPECT_EQ(without_positions(shown), text);
        EXPECT_EQ(authoring::assemble(shown), bytes);
    }
    // Spot checks of the bytes themselves.
    EXPECT_EQ(authoring::assemble("PlayVoice\nFrame 5"), (std::vector<uint8_t>{0x80, 0x1C, 0x80, 0x03, 0x05}));
    // A variable is written as 0x80 and its number, so v15 gives 80 0F. Point values are two
    // bytes, high byte first, which makes -1 FF FF, and the last 0x80 closes the list.
    EXPECT_EQ(authoring::assemble("SetVariable 1 v15\nDefineTrajectory (1,-1)"),
              (std::vector<uint8_t>{0x80, 0x1E, 1, 0x80, 15, 0x80, 0x21, 0, 1, 0xFF, 0xFF, 0x80}));
    EXPECT_EQ(authoring::assemble("0004: SetColours=0x19 3 [0x0102] ; comment"),
              (std::vector<uint8_t>{0x80, 0x19, 3, 0x01, 0x02}));
}

TEST(DirectiveText, RandomProgramsRoundTripExactly) {
    std::mt19937 random(5);
    for (int run = 0; run < 3000; ++run) {
        std::vector<uint8_t> bytes(1 + random() % 200);
        for (uint8_t& b : bytes) {
            const uint32_t r = random();
            // About a third of the bytes are 0x80 and a third lie below 0x24, so a prefix followed
            // by a low opcode turns up often; uniform bytes would rarely form a directive.
            b = r % 3 == 0 ? 0x80 : r % 3 == 1 ? static_cast<uint8_t>((r >> 8) % 0x24) : static_cast<uint8_t>(r >> 16);
        }
        const int remix = run % 2;
        const std::string text = authoring::disassemble(bytes.data(), bytes.size(), remix);
        ASSERT_EQ(authoring::assemble(text), bytes) << text;
    }
}

TEST(DirectiveText, AssemblerNamesWhatIsWrong) {
    // Two cases turn on the value 0x80: -32700 is 0x8044 in sixteen bits, whose high byte is the
    // mark of a variable, and 128 in a byte list is the list's own end mark.
    const std::pair<const char*, const char*> cases[] = {
        {"Frame 5\nFrme 5", "line 2: no directive is called 'Frme'"},
        {"SetVariable 1 -32700", "line 1: -32700 would read as a variable: it cannot be written"},
        {"Frame 300", "line 1: 300 is out of range"},
        {"ShowRearSprites [1 128]", "line 1: 0x80 would end the list"},
        {"Frame 5 6", "line 1: unexpected '6'"},
        {"SetColours=0x04 1 [0x0001]\nSetColours=0x05 1", "line 2: opcode 0x05 is not SetColours"},
        {"ShowRearSprites [1 2", "line 1: the list is not closed with ]"},
        {"Frame", "line 1: Frame lacks an operand (a number from 0 to 255) (a '|' after the operands marks a directive "
                  "cut off on purpose)"},
        {"End\nSetVariable 1", "line 2: SetVariable lacks an operand (a number, or vN for a work variable) (a '|' after "
                               "the operands marks a directive cut off on purpose)"},
        {"Extended 0", "line 1: Extended lacks the sub-kind (a '|' after the operands marks a directive cut off on "
                       "purpose)"},
    };
    for (const auto& [text, message] : cases) {
        try {
            authoring::assemble(text);
            // Reached when assemble() returns without throwing.
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

}  // namespace
