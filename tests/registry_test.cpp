// The store file: values of both kinds written and read back, exports of Windows (UTF-16LE, version 5.00)
// and of REGEDIT4 with continued lines, what is kept of other keys and kinds, malformed and oversized files,
// the default place, and a writer killed in the middle of its saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::read_value;
using platform::write_value;
using test_support::TempDir;

// Expected opening of a written store. Tests compare it with rfind(Header, 0), which looks at
// position 0 alone, and it is expected even where the file put there began with REGEDIT4.
constexpr char Header[] = "Windows Registry Editor Version 5.00\r\n";
// Has no line end of its own, so that each test can add "\n" or "\r\n" as its file needs.
constexpr char Key[] = "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]";

// Each test has a store file of its own in a fresh folder; afterwards the store points into the removed
// folder, so that nothing ever reaches the user's own store.
class Store : public ::testing::Test {
protected:
    // Names the path but creates nothing, so a test starts with no store file unless it puts one
    // there.
    void SetUp() override {
        file_ = (dir_.path() / "pelora.reg").string();
        platform::set_store_path(file_.c_str());
    }
    // Set again because some tests move the store to the default place or to a refused path. The
    // fixture, and dir_ with it, is destroyed after this call.
    void TearDown() override { platform::set_store_path(file_.c_str()); }

    // Takes the length from the string rather than from a terminator, so zero bytes inside the
    // text reach the file and line ends stay as given.
    void put_file(const std::string& text) const { dir_.write("pelora.reg", Bytes(text.begin(), text.end())); }
    std::string file_text() const { return test_support::slurp(file_); }

    // The value's bytes, or nothing when it cannot be read with a capacity of `capacity`.
    static std::optional<Bytes> value(const char* name, uint32_t capacity = 4096) {
        // One byte more than the reader is told of serves as a guard: with a capacity of 4096,
        // bytes[4096] must still be 0xEE after the read.
        Bytes bytes(capacity + 1, 0xEE);
        uint32_t size = 0;
        // Keeps a failed read apart from a stored empty value: the first gives nullopt, the second
        // a Bytes of size 0.
        if (read_value(name, bytes.data(), capacity, &size) != 0) return std::nullopt;
        EXPECT_LE(size, capacity);
        EXPECT_EQ(bytes[capacity], 0xEE) << "wrote past the capacity";
        bytes.resize(size);
        return bytes;
    }
    // Reads the four bytes straight into the integer. A failed read marks the test as failed and
    // yields 0, so an expected 0 cannot pass merely because the value is missing.
    static uint32_t number(const char* name) {
        uint32_t v = 0;
        EXPECT_EQ(read_value(name, &v, 4), 0) << name;
        return v;
    }

    TempDir dir_;
    std::string file_;
};

// The bytes count up from `first` and wrap at 256: counting(200, 7) starts 7, 8, 9, and its index
// 249 is 0 again because 7 + 249 = 256.
Bytes counting(size_t n, uint8_t first = 0) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

TEST_F(Store, EveryKindRoundTrips) {
    struct Case {
        const char* name;
        int kind;
        Bytes data;
        Bytes stored;  // what reads back
    };
    const Case cases[] = {
        {"Remix", 2, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"Minus", 2, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Mixed", 2, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
        {"Ver", 1, {'0', '.', '3', '5'}, {'0', '.', '3', '5'}},
        {"Empty", 1, {}, {}},
        {"One", 1, {0xAB}, {0xAB}},
        {"sav_drcflg0", 1, counting(200, 7), counting(200, 7)},
        {"Long", 1, counting(3000), counting(3000)},
        {"Quote\"And\\Slash", 1, {1, 2}, {1, 2}},
        {"名前", 2, {9, 0, 0, 0}, {9, 0, 0, 0}},
    };
    // All the cases are written before the first is read back, so a save that harmed an earlier
    // value would show. Their order matters too: the text checks below expect neighbouring lines
    // in the order of writing.
    for (const Case& c : cases) {
        EXPECT_EQ(write_value(c.kind, c.name, c.data.data(), static_cast<uint32_t>(c.data.size())), 0);
    }
    for (const Case& c : cases) EXPECT_EQ(value(c.name), c.stored) << c.name;

    const std::string text = file_text();
    ASSERT_EQ(text.rfind(Header, 0), 0u) << text;
    // The number's bytes are stored lowest first but printed as one number: {1, 0, 0, 0} becomes
    // 00000001. The search text also joins the key line to its first value, so nothing may stand
    // between them.
    EXPECT_NE(text.find(std::string(Key) + "\r\n\"Remix\"=dword:00000001\r\n\"Minus\"=dword:ffffffff\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Ver\"=hex:30,2e,33,35\r\n\"Empty\"=hex:\r\n\"One\"=hex:ab\r\n"), std::string::npos);
    // Quotes and backslashes in a name get a backslash before them in the file, and the read above
    // by the plain name shows that this is undone again.
    EXPECT_NE(text.find("\"Quote\\\"And\\\\Slash\"=hex:01,02\r\n"), std::string::npos);
    // Hex values are broken into lines of at most 80 columns, as exports are.
    size_t start = 0;
    // Moves from one "\r\n" to the next. `start` ends up just past the last one, so the check
    // after the loop fails if text follows it, and a bare "\n" inside a line is caught on the way.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        EXPECT_EQ(text.substr(start, end - start).find('\n'), std::string::npos);
    }
    EXPECT_EQ(start, text.size()) << "the file ends with a line end";
}

TEST_F(Store, ReadingFollowsTheSystemsRules) {
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(read_value("Remix", buffer, 4), -1) << "no file, no key";
    // Without the key a delete gives -1. Further down, deleting an absent value from a key that
    // exists gives 0, so the result tells of the key and not of the value.
    EXPECT_EQ(platform::delete_value("Remix"), -1);

    const uint32_t seven = 7;
    // The variable behind the pointer is a full uint32_t, so four bytes can be read from it
    // although the size passed is 1.
    write_value(2, "Number", &seven, 1);  // a number is 4 bytes whatever the size says
    write_value(1, "Blob", "abcdef", 6);
    write_value(3, "Other", "xy", 2);      // no such kind: nothing is stored
    EXPECT_EQ(value("Number"), (Bytes{7, 0, 0, 0}));
    EXPECT_EQ(value("Other"), std::nullopt);
    EXPECT_EQ(value("Missing"), std::nullopt);

    // Larger than the capacity: fails and leaves the buffer as it was; the kind is not examined.
    EXPECT_EQ(read_value("Blob", buffer, 5), -1);
    EXPECT_EQ(buffer[0], 0xEE);
    // A capacity equal to the size is enough: the six bytes that failed with 5 read with 6.
    EXPECT_EQ(value("Blob", 6), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(value("Number", 200), (Bytes{7, 0, 0, 0}));
    EXPECT_EQ(value("number"), (Bytes{7, 0, 0, 0})) << "value names are matched in any letter case";

    // A write replaces the value in its place; a delete removes only it.
    const uint32_t eight = 8;
    write_value(2, "NUMBER", &eight, 4);
    EXPECT_EQ(number("Number"), 8u);
    // The new spelling of the name replaces the old one, and the line keeps its place before
    // "Blob". If "NUMBER" were missing, find would give npos, the largest size_t, and the
    // comparison would fail as well.
    EXPECT_LT(file_text().find("\"NUMBER\"=dword:00000008"), file_text().find("\"Blob\""));
    EXPECT_EQ(platform::delete_value("Number"), 0);
    EXPECT_EQ(value("Number"), std::nullopt);
    EXPECT_EQ(value("Blob"), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
    // Taken after the delete, this text is the reference for the calls below that must leave the
    // file unchanged, byte for byte.
    const std::string before = file_text();
    EXPECT_EQ(platform::delete_value("Number"), 0) << "the key exists";
    EXPECT_EQ(file_text(), before);

    // Names that cannot be written as a line store nothing.
    const std::string longName(platform::MaxValueNameBytes + 1, 'n');
    write_value(1, longName.c_str(), "x", 1);
    write_value(1, "Line\nBreak", "x", 1);
    write_value(1, "", "x", 1);
    EXPECT_EQ(file_text(), before);
    const std::string longest(platform::MaxValueNameBytes, 'n');
    write_value(1, longest.c_str(), "x", 1);
    EXPECT_EQ(value(longest.c_str()), Bytes{'x'});
}

TEST_F(Store, ReadsAWindowsExportAndKeepsWhatItDoesNotOwn) {
    // Works on a copy because the writes below change the file. copy_file without options fails if
    // the target exists, so this has to come before the first write of the test.
    fs::copy_file(fs::path(PELORA_TEST_DATA) / "store" / "windows-export.reg", file_);
    EXPECT_EQ(value("Ver"), (Bytes{'0', '.', '3', '5'}));
    EXPECT_EQ(number("Remix"), 1u) << "the key's own value, not its subkey's";
    EXPECT_EQ(number("FrameSkip"), 0u);
    EXPECT_EQ(number("CdDrive"), 3u);
    EXPECT_EQ(value("Large", 4), std::nullopt) << "an 8-byte number does not fit 4 bytes";
    EXPECT_EQ(value("Large", 8), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
    const std::string owner = "ぺろら \"No.1\"";
    // The expected bytes are those of the UTF-8 literal, while the export is UTF-16, so this also
    // tests the conversion of text outside ASCII.
    Bytes ownerBytes(owner.begin(), owner.end());
    ownerBytes.push_back(0);
    EXPECT_EQ(value("Owner"), ownerBytes) << "a string reads as its bytes and a terminating zero";
    Bytes history;
    // Builds 32 bytes, 01 00 02 00 up to 10 00, the same list that the expected text below shows
    // broken over two lines.
    for (uint8_t i = 1; i <= 16; ++i) history.insert(history.end(), {i, 0});
    EXPECT_EQ(value("sav_hist0"), history) << "a hex value continued on the next line";
    EXPECT_EQ(value("Notes"), (Bytes{0x41, 0, 0, 0, 0, 0}));
    EXPECT_EQ(value("Keep"), std::nullopt) << "another key's value";

    // Both writes store 1. "Remix" holds 1 already, so its line must come out the same, while
    // "PcmOff" is new and must land after "Drive_Q", before the blank line that ends the section.
    const uint32_t off = 1;
    write_value(2, "PcmOff", &off, 4);
    write_value(2, "Remix", &off, 4);
    // Rewritten as UTF-8 version 5.00: every line as it was, the new value after the key's last line.
    const std::string expected =
        std::string(Header) +
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Hobrin]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\r\n"
        "\"Ver\"=hex:30,2e,33,35\r\n"
        "\"Remix\"=dword:00000001\r\n"
        "\"FrameSkip\"=dword:00000000\r\n"
        "\"CdDrive\"=dword:00000003\r\n"
        "\"Large\"=hex(b):02,00,00,00,00,00,00,00\r\n"
        "\"Owner\"=\"ぺろら \\\"No.1\\\"\"\r\n"
        "\"sav_hist0\"=hex:01,00,02,00,03,00,04,00,05,00,06,00,07,00,08,00,09,00,0a,00,0b,\\\r\n"
        "  00,0c,00,0d,00,0e,00,0f,00,10,00\r\n"
        "\"Notes\"=hex(7):41,00,00,00,00,00\r\n"
        "\"Drive_Q\"=hex:2f,6d,6e,74,2f,63,64\r\n"
        "\"PcmOff\"=dword:00000001\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora\\Extra]\r\n"
        "\"Remix\"=dword:00000000\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "@=\"default\"\r\n"
        "\"Keep\"=\"日本語\"\r\n"
        "\r\n";
    // Comparing the whole file catches changes to neighbouring keys, comments, blank lines and the
    // place where the hex list was broken, which reads of single values would miss.
    EXPECT_EQ(file_text(), expected);
    EXPECT_EQ(value("Large", 8), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Store, ReadsRegedit4WithContinuedLines) {
    // Differs from a Windows export in several ways at once: bare "\n" line ends, the key in lower
    // case, spaces around the equals sign and after a continuation's backslash, and a number with
    // one digit.
    put_file(
        "REGEDIT4\n"
        "\n"
        "; kept as it is\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n"
        "\"Large\"=dword:00000002\n"
        "\n"
        "[hkey_current_user\\software\\hobrin\\pelora]\n"
        "\"sav_drcflg0\"=hex:01,02,03,\\\n"
        "  04,05,\\\n"
        "\t\t06\n"
        "\"Tail\" = hex:0a, 0b ,\\  \n"
        "  0c\n"
        "\"Large\"=dword:2\n");
    EXPECT_EQ(value("sav_drcflg0"), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(value("Tail"), (Bytes{0xA, 0xB, 0xC}));
    EXPECT_EQ(number("Large"), 2u);
    // The old value spans three lines, and all three must give way to the single new one; a
    // leftover continuation line would show in the comparison. The untouched lines keep their
    // spelling and spacing, but get "\r\n" ends.
    write_value(1, "sav_drcflg0", "\x09", 1);
    EXPECT_EQ(file_text(), std::string(Header) +
                               "\r\n"
                               "; kept as it is\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                               "\"Large\"=dword:00000002\r\n"
                               "\r\n"
                               "[hkey_current_user\\software\\hobrin\\pelora]\r\n"
                               "\"sav_drcflg0\"=hex:09\r\n"
                               "\"Tail\" = hex:0a, 0b ,\\  \r\n"
                               "  0c\r\n"
                               "\"Large\"=dword:2\r\n");
}

TEST_F(Store, TheKeyIsCreatedByTheFirstWrite) {
    struct Case {
        const char* before;  // "" no file
        const char* after;
    };
    // What the first write adds: the key line, the value and a closing blank line. It is expected
    // directly after the text in `after`.
    const std::string entry = std::string(Key) + "\r\n\"Ver\"=hex:30\r\n\r\n";
    const Case cases[] = {
        {nullptr, "\r\n"},
        {"", "\r\n"},
        {"\xEF\xBB\xBF", "\r\n"},
        {"REGEDIT4\r\n", "\r\n"},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"A\"=dword:1\n",
         "\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"A\"=dword:1\r\n\r\n"},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\n",
         "\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\r\n"},
    };
    for (const Case& c : cases) {
        // Clears the file of the case before; otherwise the nullptr case would find it. Removing a
        // file that does not exist is no error.
        fs::remove(file_);
        // nullptr leaves no file at all, while "" puts a file of zero bytes, and both must lead to
        // the same store.
        if (c.before != nullptr) put_file(c.before);
        EXPECT_EQ(value("Ver"), std::nullopt);
        write_value(1, "Ver", "0", 1);
        // One blank line parts the new key from what stands before it: the fifth case has none and
        // gets one, the sixth ends with one already and gets no second.
        EXPECT_EQ(file_text(), std::string(Header) + c.after + entry) << (c.before ? c.before : "(no file)");
        EXPECT_EQ(value("Ver"), Bytes{'0'});
    }
    // An empty section of the key takes the value after its header.
    put_file("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n\n[X]\n");
    write_value(1, "Ver", "0", 1);
    EXPECT_EQ(file_text(), std::string(Header) + "\r\n" + Key + "\r\n\"Ver\"=hex:30\r\n\r\n[X]\r\n");
}

TEST_F(Store, MalformedFilesReadAsFarAsTheyAreValid) {
    struct Case {
        const char* label;
        // A std::string rather than a char pointer, because two cases hold zero bytes and give
        // their length in full: 17 for the line cut by a zero, 25 for the UTF-16 text.
        std::string text;
        const char* good;  // a value that must read as dword 5 ("" none)
        const char* bad;   // a value that must not read ("" none)
    };
    const std::string head = std::string("REGEDIT4\n\n") + Key + "\n\"Good\"=dword:00000005\n";
    // Two cases with repeated names show how lines combine: "Bad" set to 1 and then to - reads as
    // nothing, while "Good" set to 5 and then to the invalid zz still reads as 5.
    const Case cases[] = {
        {"a list cut after its comma", head + "\"Bad\"=hex:01,02,\n", "Good", "Bad"},
        {"a continuation with no line after it", head + "\"Bad\"=hex:01,02,\\\n", "Good", "Bad"},
        {"a continuation at the end of the file", head + "\"Bad\"=hex:01,02,\\", "Good", "Bad"},
        {"nine digits", head + "\"Bad\"=dword:000000001\n", "Good", "Bad"},
        {"no digits", head + "\"Bad\"=dword:\n", "Good", "Bad"},
        {"not hex", head + "\"Bad\"=dword:0000000g\n", "Good", "Bad"},
        {"a byte of three digits", head + "\"Bad\"=hex:123\n", "Good", "Bad"},
        {"a string without its end", head + "\"Bad\"=\"abc\n", "Good", "Bad"},
        {"trailing words", head + "\"Bad\"=hex:01 02\n", "Good", "Bad"},
        {"an unknown kind", head + "\"Bad\"=word:1\n", "Good", "Bad"},
        {"no equals sign", head + "\"Bad\" dword:1\n", "Good", "Bad"},
        {"a name without its end", head + "\"Bad=dword:1\n", "Good", "Bad"},
        {"a deleted value", head + "\"Bad\"=dword:1\n\"Bad\"=-\n", "Good", "Bad"},
        {"a later broken line hides nothing", head + "\"Good\"=dword:zz\n", "Good", ""},
        {"a garbage line between values", head + "\x01\x02 garbage \xff\n\"Good\"=dword:5\n", "Good", ""},
        {"zero bytes in a line", head + std::string("\"Bad\"=hex:01\0,02\n", 17), "Good", "Bad"},
        {"a key header without its end", head + "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora\n\"Bad\"=dword:1\n",
         "Good", "Bad"},
        {"a subkey", head + "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora\\Sub]\n\"Bad\"=dword:1\n", "Good", "Bad"},
        {"a key deleted", head + "[-HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n\"Bad\"=dword:1\n", "Good", "Bad"},
        {"values before any key", std::string("REGEDIT4\n\"Bad\"=dword:1\n") + Key + "\n\"Good\"=dword:5\n", "Good",
         "Bad"},
        {"no header", std::string(Key) + "\n\"Bad\"=dword:1\n", "", "Bad"},
        {"another program's file", "\x7f" "ELF\x02\x01\x01 binary", "", "Bad"},
        {"a UTF-16 file of odd length with a lone surrogate",
         std::string("\xFF\xFE" "R\0E\0G\0E\0D\0I\0T\0" "4\0\n\0" "\x00\xD8" "[\0" "\x01", 25), "", "Bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put_file(c.text);
        if (c.good[0] != '\0') {
            EXPECT_EQ(value(c.good), (Bytes{5, 0, 0, 0}));
        }
        if (c.bad[0] != '\0') {
            EXPECT_EQ(value(c.bad), std::nullopt);
        }
    }
}

// Every prefix of a valid file and every single byte changed in it read without fault, and every value
// whose line is complete in a prefix reads whole.
TEST_F(Store, CutAndDamagedFilesNeverFault) {
    const std::string text = std::string(Header) + "\r\n" + Key +
                             "\r\n\"A\"=dword:00000001\r\n\"B\"=hex:01,02,03,\\\r\n  04,05\r\n\"C\"=\"s\\\"t\"\r\n"
                             "\"D\"=hex(b):01,00,00,00,00,00,00,00\r\n";
    const struct {
        const char* name;
        Bytes bytes;
    } values[] = {{"A", {1, 0, 0, 0}}, {"B", {1, 2, 3, 4, 5}}, {"C", {'s', '"', 't', 0}}, {"D", {1, 0, 0, 0, 0, 0, 0, 0}}};
    // Starts with an empty file and includes the full length, so the last round reads the
    // undamaged text.
    for (size_t length = 0; length <= text.size(); ++length) {
        put_file(text.substr(0, length));
        for (const auto& v : values) {
            const size_t line = text.find(std::string("\"") + v.name + "\"=");
            // Finds the end of the value's last line, line end included. "B" continues on a second
            // line, so its search starts at "04,05" instead of the equals sign. A shorter prefix
            // is still read, but its result is not judged.
            const size_t lineEnd = text.find("\r\n", text.find(v.name[0] == 'B' ? "04,05" : "=", line)) + 2;
            const auto got = value(v.name);
            if (length >= lineEnd) {
                EXPECT_EQ(got, v.bytes) << v.name << " at length " << length;
            }
        }
    }
    // The seed is fixed and the standard defines this generator's sequence, so the same 400
    // damaged files come up in each run and a failure can be repeated.
    std::mt19937 random(15);
    testing::internal::CaptureStderr();  // the writes refused over damaged headers
    for (int round = 0; round < 400; ++round) {
        std::string damaged = text;
        // At most three bytes differ, since two draws can hit the same place or a draw can equal
        // the byte already there.
        for (int k = 0; k < 3; ++k) damaged[random() % damaged.size()] = static_cast<char>(random());
        if (round % 2 == 1) damaged = "\xFF\xFE" + damaged;  // the same bytes read as UTF-16
        put_file(damaged);
        // What is read does not matter here. The test relies on the size and guard checks inside
        // value() and on the process surviving; the write and read that follow do the same for
        // rewriting a damaged file.
        for (const auto& v : values) value(v.name);
        write_value(2, "A", "\1\0\0\0", 4);
        value("A");
    }
    // Ends the capture even though the text is unused: gtest allows one capture of stderr at a
    // time, so leaving it open would break the next one.
    testing::internal::GetCapturedStderr();
}

TEST_F(Store, ForeignAndOversizedFilesAreNeverRewritten) {
    const std::string foreign = "#!/bin/sh\necho this is not a store\n";
    put_file(foreign);
    testing::internal::CaptureStderr();
    write_value(1, "Ver", "0.35", 4);
    write_value(1, "Ver", "0.35", 4);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file_text(), foreign);
    EXPECT_NE(said.find(file_), std::string::npos) << said;
    // The first line end must also be the last character, so two refused writes gave one line. An
    // empty text would pass too, as npos equals size_t 0 minus 1, but the check before it requires
    // the path.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line until a write succeeds: " << said;
    EXPECT_EQ(platform::delete_value("Ver"), -1);

    // Longer than the limit: the first part reads, nothing is written over the file.
    std::string oversized = std::string("REGEDIT4\n") + Key + "\n\"Early\"=dword:00000005\n";
    while (oversized.size() <= platform::MaxStoreBytes) oversized += "; padding padding padding padding\n";
    // The padding has already passed the limit when this line is added, so "Late" lies wholly
    // beyond the part that is read.
    oversized += "\"Late\"=dword:00000005\n";
    put_file(oversized);
    EXPECT_EQ(value("Early"), (Bytes{5, 0, 0, 0}));
    EXPECT_EQ(value("Late"), std::nullopt);
    testing::internal::CaptureStderr();
    write_value(2, "Early", "\6\0\0\0", 4);
    // The key stands in the part that is read, so the delete reports 0 although the file must stay
    // as it is.
    EXPECT_EQ(platform::delete_value("Early"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(file_text(), oversized);

    // A change that would take the file past the limit is not made; smaller ones still are.
    fs::remove(file_);
    write_value(2, "Small", "\1\0\0\0", 4);
    const std::string small = file_text();
    // A byte takes three characters in the file, two digits and a comma, so a third of the limit
    // fills it before names and line breaks are added. A quarter, as in `big` below, takes about
    // three quarters plus the breaks and fits.
    const Bytes huge(platform::MaxStoreBytes / 3, 0x5A);
    testing::internal::CaptureStderr();
    write_value(1, "Huge", huge.data(), static_cast<uint32_t>(huge.size()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("grow beyond"), std::string::npos);
    EXPECT_EQ(file_text(), small);
    EXPECT_EQ(value("Huge", static_cast<uint32_t>(huge.size())), std::nullopt);
    const Bytes big(platform::MaxStoreBytes / 4, 0x5A);
    write_value(1, "Big", big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_EQ(value("Big", static_cast<uint32_t>(big.size())), big);
    EXPECT_LE(fs::file_size(file_), platform::MaxStoreBytes);
}

TEST_F(Store, ReplacesTheFileInPlaceKeepingItsModeAndLink) {
    write_value(1, "Ver", "0.35", 4);
    ::chmod(file_.c_str(), 0640);
    write_value(2, "Large", "\2\0\0\0", 4);
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_TRUE(entry.path().filename() == "pelora.reg" || entry.path().filename() == "pelora.reg.lock")
            << "no temporary file is left behind: " << entry.path();

    // A store that is a link to a file kept elsewhere stays a link.
    const fs::path elsewhere = dir_.path() / "dotfiles";
    fs::create_directories(elsewhere);
    fs::rename(file_, elsewhere / "pelora.reg");
    fs::create_symlink(elsewhere / "pelora.reg", file_);
    write_value(2, "Remix", "\1\0\0\0", 4);
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(number("Remix"), 1u);
    EXPECT_EQ(number("Large"), 2u);

    // A folder where the file should be reads as nothing and is left alone.
    fs::remove(file_);
    fs::create_directories(file_);
    testing::internal::CaptureStderr();
    write_value(2, "Remix", "\1\0\0\0", 4);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(value("Remix"), std::nullopt);
}

TEST_F(Store, TheDefaultFileAndItsFoldersAreMadeOnTheFirstWrite) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because setenv and unsetenv may invalidate what getenv returned. Later the
    // old pointers are used only to tell an unset variable from an empty one.
    const std::string config = savedConfig ? savedConfig : "";
    const std::string home = savedHome ? savedHome : "";
    struct Case {
        const char* config;  // nullptr: unset
        const char* home;
        const char* file;  // under the test's folder
    };
    const std::string base = dir_.path().string();
    const Case cases[] = {
        {"/cfg", "/home", "/cfg/pelora/pelora.reg"},
        {nullptr, "/home", "/home/.config/pelora/pelora.reg"},
        {"relative/ignored", "/home", "/home/.config/pelora/pelora.reg"},
        {"", "/home", "/home/.config/pelora/pelora.reg"},
    };
    for (const Case& c : cases) {
        if (c.config) {
            // An absolute entry is moved under the test's folder. The relative and the empty one
            // are passed on as they stand, since the test is that they are ignored in favour of
            // HOME.
            const std::string value = c.config[0] == '/' ? base + c.config : c.config;
            ::setenv("XDG_CONFIG_HOME", value.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        ::setenv("HOME", (base + c.home).c_str(), 1);
        // nullptr asks for the default place. It comes after the environment is set, as the path
        // expected next depends on both variables.
        platform::set_store_path(nullptr);
        EXPECT_EQ(platform::store_path(), base + c.file);
        EXPECT_FALSE(fs::exists(base + c.file));
        write_value(1, "Ver", "0.35", 4);
        EXPECT_EQ(value("Ver"), (Bytes{'0', '.', '3', '5'})) << c.file;
        EXPECT_TRUE(fs::is_regular_file(base + c.file));
        // Three of the cases lead to the same file, so without this the next one would fail its
        // check that naming the place creates nothing.
        fs::remove_all(base + c.home);
        fs::remove_all(base + "/cfg");
    }
    // The tests share one process, so the variables go back to what they were, and one that was
    // unset is unset again instead of left empty.
    if (savedConfig) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    if (savedHome) ::setenv("HOME", home.c_str(), 1); else ::unsetenv("HOME");

    // A path too long to keep disables the store rather than naming another file.
    const std::string tooLong(platform::MaxStorePath + 10, 'x');
    platform::set_store_path(tooLong.c_str());
    EXPECT_STREQ(platform::store_path(), "");
    testing::internal::CaptureStderr();
    write_value(1, "Ver", "0.35", 4);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(value("Ver"), std::nullopt);
}

// A writer killed at random moments of its saves leaves either the file before a save or the file after
// it: every save changes a counter and then a block that repeats it, so the two always agree.
TEST_F(Store, AWriterKilledDuringItsSavesNeverTearsTheFile) {
    auto block_of = [](uint32_t n) {
        Bytes block(200);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(n * 7 + i);
        return block;
    };
    uint32_t zero = 0;
    write_value(2, "Counter", &zero, 4);
    write_value(1, "Block", block_of(0).data(), 200);
    // The kills fall within a few saves' time, however fast this disc flushes.
    const auto started = std::chrono::steady_clock::now();
    write_value(1, "Block", block_of(0).data(), 200);
    const auto saveMicros = std::max<long>(
        100, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    std::mt19937 random(1995);
    uint32_t lastSeen = 0;
    for (int round = 0; round < 12; ++round) {
        int saving[2];
        ASSERT_EQ(::pipe(saving), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(saving[0]);
            uint32_t n = 0;
            read_value("Counter", &n, 4);
            // A writer killed between the two leaves the block one behind: made whole first.
            write_value(1, "Block", block_of(n).data(), 200);
            // The kill is timed from here, so that a child slow to start (a loaded machine) still saves.
            if (::write(saving[1], "s", 1) != 1) ::_exit(3);
            for (;;) {
                ++n;
                write_value(2, "Counter", &n, 4);
                write_value(1, "Block", block_of(n).data(), 200);
            }
        }
        ::close(saving[1]);
        char byte = 0;
        ASSERT_EQ(::read(saving[0], &byte, 1), 1);
        ::close(saving[0]);
        ::usleep(static_cast<useconds_t>(saveMicros * 2 + random() % (saveMicros * 8)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string text = file_text();
        ASSERT_EQ(text.rfind(Header, 0), 0u) << text;
        ASSERT_EQ(text.substr(text.size() - 4), "\r\n\r\n") << "a whole file";
        const uint32_t counter = number("Counter");
        const auto block = value("Block", 200);
        ASSERT_TRUE(block.has_value());
        EXPECT_TRUE(*block == block_of(counter) || (counter > 0 && *block == block_of(counter - 1)))
            << counter << "\n" << text;
        EXPECT_GE(counter, lastSeen);
        lastSeen = counter;
    }
    EXPECT_GT(lastSeen, 0u) << "the writer made saves before it was killed";
}

}  // namespace

// A disc that fills up during a save: the child's files may not grow beyond what the old store takes,
// so the new, longer file cannot be written. The failure is named on stderr, the old store is kept whole
// and no temporary file is left beside it; a later save that fits is made.
TEST_F(Store, ASaveOnAFullDiscKeepsTheOldStoreWhole) {
    write_value(1, "Block", counting(100).data(), 100);
    write_value(2, "Remix", "\1\0\0\0", 4);
    const std::string before = file_text();
    for (const size_t grow : {size_t{0}, size_t{1} << 10, size_t{16} << 10}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
            const rlimit limit{before.size() + grow, before.size() + grow};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            const Bytes big = counting(before.size() + grow + 4096, 7);
            ::fflush(stderr);
            const int saved = ::dup(2);
            const int sink = ::open((dir_.path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(sink, 2);
            write_value(1, "Block", big.data(), static_cast<uint32_t>(big.size()));
            Bytes back(big.size());
            uint32_t size = 0;
            const bool unchanged = read_value("Block", back.data(), static_cast<uint32_t>(back.size()), &size) == 0 &&
                                   size == 100 && Bytes(back.begin(), back.begin() + 100) == counting(100);
            ::dup2(saved, 2);
            ::_exit(unchanged ? 0 : 4);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << grow;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw the new value, or could not set its limit: " << grow;
        EXPECT_EQ(file_text(), before) << "the old store is whole";
        const std::string said = test_support::slurp((dir_.path() / "stderr.txt").string());
        EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << said;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "pelora.reg" || name == "pelora.reg.lock" || name == "stderr.txt") << "left behind: " << name;
        }
    }
    EXPECT_EQ(value("Block"), counting(100));
    write_value(2, "Remix", "\0\0\0\0", 4);
    EXPECT_EQ(number("Remix"), 0u);
    EXPECT_EQ(value("Block"), counting(100));
}
