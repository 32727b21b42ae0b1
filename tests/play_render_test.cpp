// End to end: pelora-tool render --play on the demo game disc of each edition. A first run answers the
// choices, saves at the save point and reaches an ending through the expected scene files; a second run
// loads that slot in DIALOG3 and goes on behind the save point; the timeline tells both.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/test_support.h"
#include "formats/png_file.h"

namespace {

using Files = std::vector<std::string>;

struct PlayRun {
    int status;
    std::string err;
    Files files;  // the scene files whose frames were presented, each run of frames once
    std::vector<std::pair<int, int>> choices;  // (history entry, answer)
    std::vector<std::string> dialogs;          // "DIALOG2 save 2"
};

PlayRun play(const test_support::TempDir& dir, const std::string& disc, std::vector<std::string> args) {
    const std::string out = (dir.path() / "frames").string();
    std::filesystem::remove_all(out);
    args.insert(args.begin(), {"render", "--play", "--disc", disc, "--store", (dir.path() / "store.reg").string(), "--out", out});
    const test_support::ToolRun r = test_support::run_program(PELORA_TOOL, dir, args);
    PlayRun run{r.status, r.err, {}, {}, {}};
    const nlohmann::json timeline = nlohmann::json::parse(test_support::slurp(std::filesystem::path(out) / "timeline.json"), nullptr, false);
    if (!timeline.is_array()) return run;
    for (const nlohmann::json& e : timeline) {
        if (e.contains("frame")) {
            const std::string file = e["file"];
            if (run.files.empty() || run.files.back() != file) run.files.push_back(file);
        } else if (e.contains("choice")) {
            run.choices.emplace_back(e["choice"], e["answer"]);
        } else if (e.contains("dialog")) {
            run.dialogs.push_back(e["dialog"].get<std::string>() + " " + e["action"].get<std::string>() + " " +
                                  std::to_string(e["slot"].get<int>()));
        }
    }
    return run;
}

TEST(PlayRender, DemoGameSaveThenLoadInBothEditions) {
    struct Edition {
        std::string disc;
        std::vector<std::string> flags;
        Files opening;
    };
    const std::vector<Edition> editions = {
        {PELORA_DISC, {}, {"C100.CUT", "OP1.DAT", "OP_TOVA.DAT"}},
        {PELORA_DISC_REMIX, {"--remix"}, {"C100.CUT", "OP1.DAT"}},
    };
    for (const Edition& e : editions) {
        test_support::TempDir dir;
        // The forest, whistling (its answer shown on plane A), the inn saved to slot 2, then the door opened.
        std::vector<std::string> first = {"--answers", "0,1,0", "--save-at", "1", "--slot", "2"};
        first.insert(first.end(), e.flags.begin(), e.flags.end());
        const PlayRun a = play(dir, e.disc, first);
        ASSERT_EQ(a.status, 0) << a.err;
        Files expected = e.opening;
        for (const char* f : {"C001.DAT", "C002.DAT", "C021.DAT", "C004.DAT", "C005.DAT"}) expected.push_back(f);
        EXPECT_EQ(a.files, expected) << e.disc;
        EXPECT_EQ(a.choices, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}}));
        EXPECT_EQ(a.dialogs, (std::vector<std::string>{"DIALOG2 save 2"})) << "no slot in use before: no DIALOG3";
        // The second run loads slot 2 and goes on behind the save point: the door, then going home.
        std::vector<std::string> second = {"--answers", "1", "--load", "2"};
        second.insert(second.end(), e.flags.begin(), e.flags.end());
        const PlayRun b = play(dir, e.disc, second);
        ASSERT_EQ(b.status, 0) << b.err;
        expected = e.opening;
        for (const char* f : {"C004.DAT", "C006.DAT"}) expected.push_back(f);
        EXPECT_EQ(b.files, expected) << e.disc;
        EXPECT_EQ(b.choices, (std::vector<std::pair<int, int>>{{2, 1}})) << "recorded behind the restored history";
        EXPECT_EQ(b.dialogs, (std::vector<std::string>{"DIALOG3 load 2"}));
        // A replay of the slot answers every choice itself: the two it recorded, and the door with the
        // entry the save point set to 0; the save point is passed without its dialog.
        std::vector<std::string> third = {"--answers", "1", "--replay", "2"};
        third.insert(third.end(), e.flags.begin(), e.flags.end());
        const PlayRun c = play(dir, e.disc, third);
        ASSERT_EQ(c.status, 0) << c.err;
        expected = e.opening;
        for (const char* f : {"C001.DAT", "C002.DAT", "C021.DAT", "C004.DAT", "C005.DAT"}) expected.push_back(f);
        EXPECT_EQ(c.files, expected) << e.disc;
        EXPECT_TRUE(c.choices.empty());
        EXPECT_EQ(c.dialogs, (std::vector<std::string>{"DIALOG3 replay 2"}));
    }
}

TEST(PlayRender, RunsOutOfAnswersAndRefusesBadDiscs) {
    test_support::TempDir dir;
    // No answer for the first choice: the run ends there as a stop would, with success.
    const PlayRun a = play(dir, PELORA_DISC, {});
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.files.back(), "C001.DAT");
    EXPECT_TRUE(a.choices.empty());
    // A folder that is no game disc.
    const PlayRun b = play(dir, dir.path().string(), {});
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.err.find("ぺろらでぃすくCD-ROMがみつかりません"), std::string::npos) << b.err;
    // Usage errors.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "--play"}, {"render", "--answers", "1"}, {"render", "--play", "--disc", ".", "--save-at", "1"},
          {"render", "--play", "--disc", ".", "--load", "1", "--replay", "2"}, {"render", "--play", "--disc", ".", "--answers", "1,x"}}) {
        EXPECT_EQ(test_support::run_program(PELORA_TOOL, dir, args).status, 2) << args.back();
    }
}

// A script whose walk comes back through its scene files without a choice: `disc` names the loop with
// its files and labels; `render --play` stops at the bound of show time and says so, and --seconds moves
// the bound.
TEST(PlayRender, AScenarioThatLoopsWithoutAChoiceIsBounded) {
    test_support::TempDir dir;
    const std::filesystem::path copy = dir.path() / "loop";
    std::filesystem::copy(PELORA_DISC, copy);
    struct Case {
        const char* script;
        const char* loop;
    };
    const Case cases[] = {
        // The smallest: a jump back to a label before the scene's own name.
        {"#LP 005. >LP\r\n# %OP1.DAT $", "LOOP from the start: C005.DAT, then C005.DAT again, with no choice between; passing jump >LP"},
        // Behind a choice, two files and a jump.
        {"001. FORI\r\n#FO #LP 005. 006. >LP\r\n#RI 003. N0N1 >FO\r\n# %OP1.DAT $",
         "LOOP from #FO: C005.DAT, C006.DAT, then C005.DAT again, with no choice between; passing jump >LP"},
    };
    for (const Case& c : cases) {
        const std::string script = c.script;
        dir.write("loop/SEL_INFO.TXT", std::vector<uint8_t>(script.begin(), script.end()));
        const test_support::ToolRun check = test_support::run_program(PELORA_TOOL, dir, {"disc", copy.string()});
        EXPECT_EQ(check.status, 1) << check.out;
        EXPECT_NE(check.out.find(c.loop), std::string::npos) << check.out;
        EXPECT_NE(check.out.find("the scenario loops without a choice"), std::string::npos) << check.out;
        EXPECT_EQ(check.out.find("everything is there"), std::string::npos) << check.out;
    }
    // The first script: no choice at all, so the render runs until the bound.
    const std::string script = cases[0].script;
    dir.write("loop/SEL_INFO.TXT", std::vector<uint8_t>(script.begin(), script.end()));
    const PlayRun bounded = play(dir, copy.string(), {});
    EXPECT_EQ(bounded.status, 1);
    EXPECT_NE(bounded.err.find("stopped at 1800.0 s of show time, the bound of a render without --seconds"), std::string::npos)
        << bounded.err;
    EXPECT_NE(bounded.err.find("loop through its scene files without a choice"), std::string::npos) << bounded.err;
    EXPECT_EQ(bounded.files.back(), "C005.DAT") << "the frames and the timeline stay";
    const PlayRun shorter = play(dir, copy.string(), {"--seconds", "20"});
    EXPECT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(shorter.err.find("stopped at"), std::string::npos) << shorter.err;
    // The demo disc itself has no loop.
    const test_support::ToolRun demo = test_support::run_program(PELORA_TOOL, dir, {"disc", PELORA_DISC});
    EXPECT_NE(demo.out.find("loops\n  none: every walk ends or reaches a choice"), std::string::npos) << demo.out;
}

// A save the store refuses ends the render with status 1 and the reason on stderr; the store is kept.
TEST(PlayRender, ARefusedSaveFailsTheRender) {
    test_support::TempDir dir;
    const std::string store = (dir.path() / "store.reg").string();
    const std::string before = "Windows Registry Editor Version 5.00\r\n";
    dir.write("store.reg", std::vector<uint8_t>(before.begin(), before.end()));
    ::chmod(store.c_str(), 0444);
    const PlayRun run = play(dir, PELORA_DISC, {"--answers", "0,1,0", "--save-at", "1", "--slot", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No.3 was not saved: the store file is read-only"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the save into slot 2 was refused"), std::string::npos) << run.err;
    EXPECT_EQ(test_support::slurp(store), before);
}

}  // namespace

namespace {

// A disc of the other edition than the one asked for: disc, render --play and export --menu say which
// edition it is and how to pick it; the right edition says nothing of it.
TEST(DiscCheck, TheOtherEditionsDiscIsToldWithTheWayToPickIt) {
    test_support::TempDir dir;
    const std::string later = "is the later edition (KOTANIME.BIN without MSTART.BIN): turn on \"REMIXデータ\" in the "
                              "settings, or give --remix";
    const std::string earlier = "is the earlier edition (MSTART.BIN, no KOTANIME.BIN): turn off \"REMIXデータ\" in the "
                                "settings, or leave out --remix";
    struct Case {
        std::vector<std::string> args;
        std::string told;  // "": nothing told
    };
    const std::string out = (dir.path() / "out").string();
    const std::vector<Case> cases = {
        {{"disc", PELORA_DISC_REMIX}, later},
        {{"disc", PELORA_DISC, "--remix"}, earlier},
        {{"disc", PELORA_DISC}, ""},
        {{"render", "--play", "--disc", PELORA_DISC_REMIX, "--answers", "0", "--out", out + "1"}, later},
        {{"render", "--play", "--disc", PELORA_DISC_REMIX, "--remix", "--answers", "0", "--frames", "3", "--out", out + "2"}, ""},
        {{"export", "--menu", PELORA_DISC_REMIX, "--out", out + "3"}, later},
        {{"export", "--menu", PELORA_DISC, "--remix", "--out", out + "4"}, earlier},
    };
    for (const Case& c : cases) {
        const test_support::ToolRun r = test_support::run_program(PELORA_TOOL, dir, c.args);
        if (c.told.empty()) {
            EXPECT_EQ(r.err.find("edition ("), std::string::npos) << c.args[0] << " " << c.args[1] << ": " << r.err;
        } else {
            EXPECT_NE(r.err.find(c.told), std::string::npos) << c.args[0] << " " << c.args[1] << ": " << r.err;
        }
    }
}

TEST(DiscCheck, WalksTheDemoDiscAndNamesWhatIsMissing) {
    test_support::TempDir dir;
    const test_support::ToolRun ok = test_support::run_program(PELORA_TOOL, dir, {"disc", PELORA_DISC});
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    for (const char* line : {"menu patterns  MSTART.BIN  ok", "  C001.DAT  loads, 1 choice", "    target FORI: item 0 >FO item 1 >RI",
                             "  C005.DAT  loads, track 3", "  C021.DAT  loads", "  OP_TOVA.DAT  loads", "  track 2  track02.wav",
                             "everything is there"}) {
        EXPECT_NE(ok.out.find(line), std::string::npos) << line << "\n" << ok.out;
    }
    // The earlier edition's disc checked as the later one's: no KOTANIME.BIN.
    const test_support::ToolRun wrong = test_support::run_program(PELORA_TOOL, dir, {"disc", PELORA_DISC, "--remix"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("menu patterns  KOTANIME.BIN  MISSING"), std::string::npos) << wrong.out;
    // A copy with a jump to a missing label, a target naming a missing label and a scene file missing.
    const std::filesystem::path copy = dir.path() / "copy";
    std::filesystem::copy(PELORA_DISC, copy);
    std::filesystem::remove(copy / "C003.DAT");
    const std::string script = "001. FOZZ >QQ\r\n#FO 004. $ # %OP1.DAT $";
    dir.write("copy/SEL_INFO.TXT", std::vector<uint8_t>(script.begin(), script.end()));
    std::filesystem::remove(copy / "track03.wav");
    std::filesystem::copy_file(copy / "C004.DAT", copy / "C003.DAT");
    const test_support::ToolRun bad = test_support::run_program(PELORA_TOOL, dir, {"disc", copy.string()});
    EXPECT_EQ(bad.status, 1);
    for (const char* line : {"item 1 >ZZ MISSING", "jump >QQ  MISSING", "something is missing"}) {
        EXPECT_NE(bad.out.find(line), std::string::npos) << line << "\n" << bad.out;
    }
    std::filesystem::remove(copy / "C004.DAT");
    const test_support::ToolRun gone = test_support::run_program(PELORA_TOOL, dir, {"disc", copy.string()});
    EXPECT_NE(gone.out.find("C004.DAT  MISSING: ファイルオープンエラー"), std::string::npos) << gone.out;
    EXPECT_EQ(test_support::run_program(PELORA_TOOL, dir, {"disc", (dir.path() / "none").string()}).status, 1);
}

}  // namespace

namespace {

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
    const std::string s = test_support::slurp(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}
std::vector<uint8_t> tail(const std::vector<uint8_t>& v, size_t n) { return std::vector<uint8_t>(v.end() - static_cast<long>(n), v.end()); }

TEST(MenuFiles, ExportedPictureBuildsTheSameMenuFiles) {
    test_support::TempDir dir;
    const std::string out = (dir.path() / "menu").string();
    ASSERT_EQ(test_support::run_program(PELORA_TOOL, dir, {"export", "--menu", PELORA_DISC, "--out", out}).status, 0);
    const std::string picture = out + "/menu-patterns.png";
    formats::IndexedImage image;
    ASSERT_EQ(formats::read_png(picture, image), "");
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 64);
    // Pattern 14's second pixel row (the cursor's outline), top half and bottom half, and palette 0's
    // entry 4 (the cursor's yellow).
    EXPECT_EQ(image.pixels[1 * 128 + 8 * 14 + 2], 5);
    EXPECT_EQ(image.pixels[33 * 128 + 8 * 14 + 2], 16 + 5);
    EXPECT_EQ((std::vector<uint8_t>(image.palette.begin() + 12, image.palette.begin() + 15)), (std::vector<uint8_t>{255, 218, 0}));
    // Both editions' files from the picture hold the disc's own menu bytes at their offsets.
    for (const auto& [edition, files] : std::vector<std::pair<std::string, std::vector<std::pair<std::string, size_t>>>>{
             {"0", {{"MSTART.BIN", 2048}, {"SSTART.BIN", 64}}}, {"1", {{"KOTANIME.BIN", 2112}}}}) {
        const std::string built = (dir.path() / ("built" + edition)).string();
        const test_support::ToolRun r = test_support::run_program(PELORA_TOOL, dir, {"build", "--menu", picture, "-o", built, "--edition", edition});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [name, size] : files) {
            const std::string disc = edition == "0" ? PELORA_DISC : PELORA_DISC_REMIX;
            EXPECT_EQ(tail(bytes_of(std::filesystem::path(built) / name), size), tail(bytes_of(std::filesystem::path(disc) / name), size)) << name;
        }
    }
    // Into an existing file: every other byte is kept.
    const std::filesystem::path copy = dir.path() / "copy";
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(std::filesystem::path(PELORA_DISC) / "MSTART.BIN", copy / "MSTART.BIN");
    EXPECT_EQ(test_support::run_program(PELORA_TOOL, dir, {"build", "--menu", picture, "-o", copy.string()}).err,
              "PELORA: " + copy.string() + " is not empty: give --force to write the menu files into it (every byte "
              "of the files there but the menu's is kept)\n");
    ASSERT_EQ(test_support::run_program(PELORA_TOOL, dir, {"build", "--menu", picture, "-o", copy.string(), "--force"}).status, 0);
    EXPECT_EQ(bytes_of(copy / "MSTART.BIN"), bytes_of(std::filesystem::path(PELORA_DISC) / "MSTART.BIN"));
    // A redrawn pixel outside palette 0, or one half edited alone, is refused with its place.
    struct Bad {
        int x, y;
        uint8_t value;
        const char* text;
    };
    for (const Bad& b : std::vector<Bad>{{3, 2, 20, "pixel (3, 2) is entry 20"}, {5, 40, 31, "pixel (5, 40) is entry 31, not"}}) {
        formats::IndexedImage edited = image;
        edited.pixels[b.y * 128 + b.x] = b.value;
        ASSERT_EQ(formats::write_png((dir.path() / "bad.png").string(), edited), "");
        const test_support::ToolRun r = test_support::run_program(PELORA_TOOL, dir, {"build", "--menu", (dir.path() / "bad.png").string(), "-o", (dir.path() / "x").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(b.text), std::string::npos) << r.err;
    }
    EXPECT_EQ(test_support::run_program(PELORA_TOOL, dir, {"export", "--menu", PELORA_DISC, "--remix", "--out", out}).status, 1);
    EXPECT_EQ(test_support::run_program(PELORA_TOOL, dir, {"build", "x.toml", "--menu", picture, "-o", out}).status, 2);
}

}  // namespace
