// Splitting scene file paths, and the stored base name with its 15-byte limit.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/file_name.h"

namespace {

// Table-driven checks of how a path is cut into drive, folder, base and extension, and of how a
// base name is shortened to fit the fixed global buffer LoadedFileBase. Each check prints its
// input on failure, so a broken case can be found in the table.
TEST(SplitPath, DriveFolderBaseAndExtension) {
    struct Case {
        const char* path;
        const char* drive;
        const char* folder;
        const char* base;
        const char* extension;
    };
    // Both slash kinds end a folder, and the last dot after it starts the extension, so the dot in
    // dir.v2 is ignored. A digit before a colon is no drive: 1:x stays in the base.
    const Case cases[] = {
        {"Q:\\C021.DAT", "Q:", "\\", "C021", ".DAT"},
        {"/home/user/games/C100.cut", "", "/home/user/games/", "C100", ".cut"},
        {"NOEXT", "", "", "NOEXT", ""},
        {"dir.v2/NOEXT", "", "dir.v2/", "NOEXT", ""},
        {"a.b.Dat", "", "", "a.b", ".Dat"},
        {"trailing.", "", "", "trailing", "."},
        {".hidden", "", "", "", ".hidden"},
        {"1:x.dat", "", "", "1:x", ".dat"},
    };
    for (const Case& c : cases) {
        const engine::PathParts parts = engine::split_path(c.path);
        EXPECT_EQ(parts.drive, c.drive) << c.path;
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.base, c.base) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(LoadedFileBase, KeepsAtMostFifteenBytesAndWholeCharacters) {
    struct Case {
        const char* base;
        const char* stored;
    };
    // With twelve letters, the three-byte character ends exactly at byte 15 and is kept; only the
    // Z is dropped.
    const Case cases[] = {
        {"C021", "C021"},
        {"FIFTEEN_CHARS_X", "FIFTEEN_CHARS_X"},
        {"SIXTEEN_CHARS_XY", "SIXTEEN_CHARS_X"},
        {"ABCDEFGHIJKLMN\xE3\x81\x82", "ABCDEFGHIJKLMN"},  // a three-byte character would be cut after one byte
        {"ABCDEFGHIJKL\xE3\x81\x82Z", "ABCDEFGHIJKL\xE3\x81\x82"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Filling the buffer with x first means a terminator found afterwards was written by the
        // call, not left over from the previous case.
        std::memset(engine::LoadedFileBase, 'x', sizeof engine::LoadedFileBase);
        engine::set_loaded_file_base(c.base);
        EXPECT_STREQ(engine::LoadedFileBase, c.stored) << c.base;
        EXPECT_EQ(engine::LoadedFileBase[engine::LoadedFileBaseSize - 1], '\0');
    }
}

}  // namespace
