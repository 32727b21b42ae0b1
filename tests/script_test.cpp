// The scenario script: its load from the disc and the readers over every special byte and the end of
// the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario_fixture.h"

namespace {

using scenario_test::ScenarioTest;
using Script = ScenarioTest;

// One call of next_scene_file. 0 comes with a name, 1 is the end of a list or of the text, 2 the
// end marker and -1 an error; the name is compared for 0 alone.
struct Read {
    int result;
    std::string name;
};
// `reads` are calls made one after the other on the same text, each going on from the cursor the
// one before it left.
struct SceneFileCase {
    const char* what;
    std::string text;
    std::vector<Read> reads;
};

TEST_F(Script, SceneFileReaderOverEverySpecialByte) {
    const std::string word32 = std::string(28, 'A') + ".DAT";
    // Two traces. In "x1#AB2. " the hash and its two name bytes vanish, leaving "x12.", and the
    // final dot is completed to x12.DAT. In "ab@c1. " the at sign drops "ab" and skips "c", so the
    // word starts anew at "1." and, beginning with a digit, becomes C1.DAT. Jumps that lead back
    // to themselves must end with -1, not loop.
    const std::vector<SceneFileCase> cases = {
        {"digit first gets C, dot last gets DAT", "021. 100.CUT OP_TOVA.DAT . ", {{0, "C021.DAT"}, {0, "C100.CUT"}, {0, "OP_TOVA.DAT"}, {0, ".DAT"}, {1, ""}}},
        {"carriage return inside a word", "02\r1.\r\n", {{0, "C021.DAT"}}},
        {"32 bytes accepted, 33 refused", word32 + " A" + word32 + " ", {{0, word32}, {-1, ""}}},
        {"dollar inside a word ends the list", "AB$CD. ", {{1, ""}}},
        {"hash and blank ends with 2", "A.DAT # B.DAT", {{0, "A.DAT"}, {2, ""}}},
        {"label definition drops out of a word", "x1#AB2. ", {{0, "x12.DAT"}}},
        {"jump goes on behind the label's name", ">AB 1.DAT #ABx 2. # ", {{0, "C2.DAT"}}},
        {"jump to a label behind the end marker", ">ZZ 1. # #ZZ 2. ", {{-1, ""}}},
        {"jump drops the word being collected", "ab>CD #CD3. # ", {{0, "C3.DAT"}}},
        {"a chain of jumps", ">AB 1. #AB>CD 2. #CD>EF #EF 7. # ", {{0, "C7.DAT"}}},
        {"a label that jumps to itself", "#AB>AB 1. # ", {{-1, ""}}},
        {"two labels that jump to each other", ">AA #AAx>BB #BBy>AA 1. # ", {{-1, ""}}},
        {"at sign skips itself and one byte", "ab@c1. ", {{0, "C1.DAT"}}},
        {"words without a dot are passed over", "go north 5. ", {{0, "C5.DAT"}}},
        {"percent is a word byte", "a%1. ", {{0, "a%1.DAT"}}},
        {"Shift-JIS bytes are word bytes", "\x83\x79\x83\x8D.DAT ", {{0, "\x83\x79\x83\x8D.DAT"}}},
        {"end of text inside a word ends the list", "021.", {{1, ""}}},
        {"end of text after a hash", "A.DAT #", {{0, "A.DAT"}, {1, ""}}},
        {"end of text inside a jump", "A.DAT >A", {{0, "A.DAT"}, {1, ""}}},
        {"empty text", "", {{1, ""}}},
    };
    for (const SceneFileCase& c : cases) {
        set_script(c.text);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            // Filled anew for each read, so a name left by the read before cannot pass for this
            // one's.
            char name[scenario::SceneNameBufferSize] = "unchanged";
            const int r = scenario::next_scene_file(name);
            EXPECT_EQ(r, c.reads[i].result) << c.what << ", read " << i;
            if (r == 0) {
                EXPECT_EQ(std::string(name), c.reads[i].name) << c.what << ", read " << i;
            }
            // Checked after failures too: the cursor may stand at the end of the text but not
            // beyond it, even when the text stops right after a hash or inside a jump.
            EXPECT_LE(scenario::Script.ScriptCursor, scenario::Script.length) << c.what;
        }
    }
}

TEST_F(Script, EndMarkerLeavesTheCursorOnTheBlank) {
    set_script("A.DAT # more");
    char name[scenario::SceneNameBufferSize];
    ASSERT_EQ(scenario::next_scene_file(name), 0);
    EXPECT_EQ(scenario::next_scene_file(name), 2);
    // The hash is byte 6 and the blank that makes it an end marker is byte 7. The cursor stays on
    // that blank instead of passing it.
    EXPECT_EQ(scenario::Script.ScriptCursor, 7);
}

TEST_F(Script, SceneMarkIsTheFirstByteOfTheReturnedWord) {
    set_script("note 12. other\r\n  done.DAT ");
    scenario::Saves.HistoryIndex = 7;
    char name[scenario::SceneNameBufferSize];
    ASSERT_EQ(scenario::next_scene_file(name), 0);
    // "note" has no dot and is passed over, so the mark has moved on from 0 to the "1" at byte 5.
    EXPECT_EQ(scenario::Script.SceneMark, 5);  // "C" put in front is not in the text
    EXPECT_EQ(scenario::Script.SceneMarkHistoryIndex, 7);
    // The index is noted at the time of the read: the next word carries 9, while the one before
    // was checked with 7.
    scenario::Saves.HistoryIndex = 9;
    ASSERT_EQ(scenario::next_scene_file(name), 0);
    EXPECT_STREQ(name, "done.DAT");
    // The line break at bytes 14 and 15 and two blanks come first, so "done.DAT" starts at byte
    // 18.
    EXPECT_EQ(scenario::Script.SceneMark, 18);
    EXPECT_EQ(scenario::Script.SceneMarkHistoryIndex, 9);
    // A dropped word moves the mark as well.
    set_script("skipped $");
    EXPECT_EQ(scenario::next_scene_file(name), 1);
    EXPECT_EQ(scenario::Script.SceneMark, 0);
}

TEST_F(Script, LabelSearch) {
    struct Case {
        std::string text;
        const char* label;
        int result;
        int cursor;  // where a found label leaves the cursor
    };
    // A found label leaves the cursor just behind its two name bytes: in "x #AB y" the hash is
    // byte 2, so the cursor is 5. A hash followed by a blank stops the search, whereas "$" does
    // not. In "#AXB #AB" the failed match must not end the scan; the second hash is byte 5, which
    // gives 8.
    const std::vector<Case> cases = {
        {"x #AB y", "AB", 0, 5},
        {"x #Ab y", "AB", -1, 0},           // case matters
        {"w#AB y", "AB", 0, 4},            // inside a word
        {"$ #AB", "AB", 0, 5},             // behind a list end
        {"# #AB", "AB", -1, 0},            // behind the end marker
        {"#AXB #AB", "AB", 0, 8},          // a near miss scanned past
        {"##AB", "#A", 0, 3},              // the byte after a hash may be a hash
        {"x #A", "AB", -1, 0},             // the text ends inside the name
        {"x #", "AB", -1, 0},
        {"", "AB", -1, 0},
    };
    for (const Case& c : cases) {
        set_script(c.text);
        // Set by hand so that the 0 expected after a failed search is a known starting point.
        scenario::Script.ScriptCursor = 0;
        EXPECT_EQ(scenario::find_label(static_cast<uint8_t>(c.label[0]), static_cast<uint8_t>(c.label[1])), c.result)
            << '"' << c.text << '"';
        EXPECT_EQ(scenario::Script.ScriptCursor, c.cursor) << '"' << c.text << '"';
    }
}

TEST_F(Script, TargetWordReader) {
    // This reader gives the scene file reader's special bytes no meaning: "#>$%@" comes back as
    // part of the word. Blanks and line breaks in front are skipped, and 32 bytes are the longest
    // word it accepts.
    set_script(" \r\n NNAB#>$%@ next " + std::string(32, 'w') + " " + std::string(33, 'z') + " last");
    char word[scenario::WordBufferSize];
    ASSERT_EQ(scenario::next_word(word), 0);
    EXPECT_STREQ(word, "NNAB#>$%@");
    ASSERT_EQ(scenario::next_word(word), 0);
    EXPECT_STREQ(word, "next");
    ASSERT_EQ(scenario::next_word(word), 0);
    EXPECT_EQ(std::string(word), std::string(32, 'w'));
    EXPECT_EQ(scenario::next_word(word), -1);
    // The rest of the long word is read as words of its own; the end of the text ends the last word.
    scenario::Script.ScriptCursor = scenario::Script.length - 4;
    // Here the end of the text completes a word. The scene file reader differs: for "021." with
    // nothing behind it, it reports the end of the list.
    ASSERT_EQ(scenario::next_word(word), 0);
    EXPECT_STREQ(word, "last");
    // -1 also stands for no word left, the same result as for a word that is too long. The cursor
    // stays at the end.
    EXPECT_EQ(scenario::next_word(word), -1);
    EXPECT_EQ(scenario::Script.ScriptCursor, scenario::Script.length);
}

TEST_F(Script, OpeningStartAndRewind) {
    set_script("A.DAT $ %B.DAT % C.DAT");
    scenario::skip_to_opening();
    // The first "%" is byte 8, so the opening list starts at 9, right behind it. The later "%"
    // plays no part, and the "$" before the opening does not stop the search.
    EXPECT_EQ(scenario::Script.ScriptCursor, 9);
    char name[scenario::SceneNameBufferSize];
    ASSERT_EQ(scenario::next_scene_file(name), 0);
    EXPECT_STREQ(name, "B.DAT");
    scenario::rewind_script();
    ASSERT_EQ(scenario::next_scene_file(name), 0);
    EXPECT_STREQ(name, "A.DAT");
    // Without a "%" the opening list is empty.
    set_script("A.DAT $");
    scenario::skip_to_opening();
    EXPECT_EQ(scenario::next_scene_file(name), 1);
}

TEST_F(Script, LoadFromTheDisc) {
    struct Case {
        size_t size;
        const char* fileName;
        int result;
        const char* text;
    };
    // The largest file accepted has 7999 bytes, and 8000 is already too many. An empty file is a
    // good load with length 0, not a missing disc.
    const std::vector<Case> cases = {
        {7999, "SEL_INFO.TXT", 0, nullptr},
        {8000, "SEL_INFO.TXT", -2, "sel_infoバッファが足りません(load_info)"},
        {12, "sel_info.txt", 0, nullptr},  // copies of a disc are often lower case
        {0, "SEL_INFO.TXT", 0, nullptr},
    };
    for (const Case& c : cases) {
        headless::clear_records();
        // Both spellings go, so the one written below is the one that gets loaded.
        // std::filesystem::remove just returns false when the file is not there.
        std::filesystem::remove(disc.path() / "SEL_INFO.TXT");
        std::filesystem::remove(disc.path() / "sel_info.txt");
        write(c.fileName, std::vector<uint8_t>(c.size, 'a'));
        EXPECT_EQ(scenario::load_info(), c.result) << c.size;
        if (c.result == 0) {
            EXPECT_EQ(scenario::Script.length, static_cast<int32_t>(c.size));
            EXPECT_EQ(headless::info_count(), 0);
        } else {
            EXPECT_STREQ(headless::last_info(), c.text);
        }
    }
    std::filesystem::remove(disc.path() / "SEL_INFO.TXT");
    EXPECT_EQ(scenario::load_info(), -1);
    EXPECT_STREQ(headless::last_info(), "ぺろらでぃすくCD-ROMがみつかりません");
    // A drive letter that maps nowhere is a disc that is not there.
    write("SEL_INFO.TXT", {'a'});
    state::set_setting(state::CdDrive, 3);
    EXPECT_EQ(scenario::load_info(), -1);
    EXPECT_STREQ(headless::last_info(), "ぺろらでぃすくCD-ROMがみつかりません");
}

}  // namespace
