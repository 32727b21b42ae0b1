// The window's font check, without a display: IPAPGothic as fontconfig finds it passes, and every damaged
// file is refused with its reason before the font renderer could read it (an empty file, a file cut short
// anywhere, text, a picture, tables that point outside the file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sdl/sdl_font.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string reason(const Bytes& bytes) {
    char why[256] = "";
    if (sdl_font::check_font_bytes(bytes.data(), bytes.size(), why, sizeof why)) return "";
    EXPECT_NE(why[0], '\0');
    return why;
}

class Font : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("PELORA_FONT");
        int face = -1;
        ASSERT_TRUE(sdl_font::find_font(path, sizeof path, &face)) << "fontconfig finds no font for Japanese";
        EXPECT_EQ(face, 0);
        font = read(path);
        ASSERT_GT(font.size(), 100000u) << path;
    }
    char path[1024];
    Bytes font;
};

TEST_F(Font, FontconfigFindsIPAPGothicAndItPasses) {
    EXPECT_NE(std::string(path).find("ipagp.ttf"), std::string::npos) << path;
    EXPECT_EQ(reason(font), "");
    size_t size = 0;
    char why[256];
    unsigned char* data = sdl_font::read_font(path, &size, why, sizeof why);
    ASSERT_NE(data, nullptr) << why;
    EXPECT_EQ(size, font.size());
    std::free(data);
}

TEST_F(Font, PeloraFontComesFirst) {
    ::setenv("PELORA_FONT", "/some/where/else.ttf", 1);
    int face = -1;
    ASSERT_TRUE(sdl_font::find_font(path, sizeof path, &face));
    EXPECT_STREQ(path, "/some/where/else.ttf");
    ::unsetenv("PELORA_FONT");
}

TEST_F(Font, DamagedFilesAreRefusedWithTheirReason) {
    const std::string text = "This is not a font.\nJust some text that PELORA_FONT named by mistake.\n";
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1};
    struct Case {
        const char* name;
        Bytes bytes;
        const char* said;
    };
    std::vector<Case> cases = {
        {"empty", {}, "it is empty"},
        {"five bytes", Bytes(font.begin(), font.begin() + 5), "too short"},
        {"text", Bytes(text.begin(), text.end()), "it is no TrueType or OpenType font"},
        {"a PNG", png, "it is no TrueType or OpenType font"},
        {"the directory cut", Bytes(font.begin(), font.begin() + 100), "cut short in its table directory"},
    };
    // Cut short anywhere past its directory: some table then ends past the file's end.
    for (const size_t length : {size_t{300}, size_t{4000}, font.size() / 2, font.size() - 1000}) {
        cases.push_back({"cut short", Bytes(font.begin(), font.begin() + static_cast<long>(length)), "it is cut short"});
    }
    // A table whose offset points far outside the file (the head table's entry, the ninth).
    Bytes wild = font;
    wild[12 + 16 * 8 + 8] = 0x7f;
    cases.push_back({"a wild offset", wild, "it is cut short: its table \"head\" ends at byte"});
    // A glyph index that points past the glyphs.
    Bytes index = font;
    const size_t loca = 6010876;  // IPAPGothic 003.03's loca table
    if (index.size() > loca + 8) {
        index[loca + 4] = index[loca + 5] = index[loca + 6] = index[loca + 7] = 0xff;
        cases.push_back({"a glyph index past the glyphs", index, "its glyph index points past its glyphs"});
    }
    for (const Case& c : cases) {
        const std::string why = reason(c.bytes);
        EXPECT_NE(why.find(c.said), std::string::npos) << c.name << " (" << c.bytes.size() << " bytes): " << why;
    }
}

}  // namespace
