// The pelora program's command line: the desktop's ways of starting it (a scene file, a disc image, the
// demo) and the version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

struct Parsed {
    int status;
    app::Options options;
};

Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "pelora");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    Parsed parsed{0, {}};
    parsed.status = app::parse_command_line(static_cast<int>(argv.size()), argv.data(), parsed.options);
    return parsed;
}

TEST(CommandLine, DiscImagesOpenedAsFilesArePlayedAsTheGameDisc) {
    struct Case {
        const char* file;
        bool image;
    };
    for (const Case& c : {Case{"game.cue", true}, Case{"/media/GAME.CUE", true}, Case{"disc.iso", true},
                          Case{"Disc.IsO", true}, Case{"C001.DAT", false}, Case{"OPENING.cut", false},
                          Case{"cue", false}, Case{"game.cue.DAT", false}}) {
        const Parsed parsed = parse({c.file});
        EXPECT_EQ(parsed.status, -1) << c.file;
        EXPECT_EQ(parsed.options.disc, c.image ? c.file : "") << c.file;
        EXPECT_EQ(parsed.options.file, c.image ? "" : c.file) << c.file;
        EXPECT_EQ(parsed.options.play, c.image) << c.file;
    }
}

TEST(CommandLine, AGivenDiscKeepsTheFileAScene) {
    const Parsed parsed = parse({"--disc", "/dev/cdrom", "odd.iso"});
    EXPECT_EQ(parsed.status, -1);
    EXPECT_EQ(parsed.options.disc, "/dev/cdrom");
    EXPECT_EQ(parsed.options.file, "odd.iso");
    EXPECT_FALSE(parsed.options.play);
}

TEST(CommandLine, DemoGoesWithoutAFile) {
    EXPECT_EQ(parse({"--demo"}).status, -1);
    EXPECT_TRUE(parse({"--demo"}).options.demo);
    EXPECT_EQ(parse({"--demo", "C001.DAT"}).status, 2);
}

TEST(CommandLine, VersionEndsAtOnce) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse({"--version"}).status, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find('\n')), "pelora " PELORA_VERSION);
    EXPECT_NE(out.find("GPL-3.0-or-later"), std::string::npos);
}

}  // namespace
