// pelora-tool extract run as a user runs it: every image of the test disc comes back as the disc folder,
// byte for byte; a broken image is refused with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "authoring/scene_writer.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using disc_fixture::Image;

// Every file under `root` by its relative path, with its bytes.
std::map<std::string, disc_fixture::Bytes> tree(const fs::path& root) {
    std::map<std::string, disc_fixture::Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Keys are relative to the root so that two trees in different places can be compared name
        // by name. Folders are not recorded, so an empty one would go unnoticed.
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = disc_fixture::read_file(entry.path());
    }
    return files;
}

class Extract : public ::testing::TestWithParam<Image> {};

// Packs a generated disc folder into the image kind given by the parameter, runs the tool on it as
// a separate program, and compares the resulting tree with the original folder.
TEST_P(Extract, GivesBackTheDiscFolderByteForByte) {
    test_support::TempDir dir;
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(
        dir.path(), authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}}));
    const fs::path image = disc_fixture::make_image(folder, GetParam(), dir.path() / "image");
    // The output has its own folder beside the image, so the tree read back holds only what the
    // tool wrote.
    const fs::path out = dir.path() / "out";
    const auto run = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Progress is expected on the error stream, while the paths of written files are expected on
    // standard output.
    EXPECT_NE(run.err.find("extract: 100% track03.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find((out / "MENU" / "MSTART.BIN").string()), std::string::npos) << run.out;
    const auto got = tree(out);
    const auto want = tree(folder.folder);
    // The loop below only looks for wanted files; equal counts together with it rule out extra
    // ones. One surplus file would pass the loop but fail here.
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [name, bytes] : want) {
        // Must stop the test when a name is missing, because at() on the next line would throw.
        ASSERT_TRUE(got.count(name)) << name << " missing";
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole contents of both
        // files.
        EXPECT_TRUE(got.at(name) == bytes) << name;
    }
}

// Each image kind becomes a separately named test. FlacTracks is left out because its tracks come
// back as FLAC files, not as the folder's own files; the test below covers it.
INSTANTIATE_TEST_SUITE_P(Images, Extract,
                         ::testing::Values(Image::SingleBin, Image::FilePerTrack, Image::IsoWithWaves, Image::Motorola,
                                           Image::BigEndianUnsaid, Image::Mode2, Image::PlainIso),
                         [](const auto& param) { return std::string(disc_fixture::image_name(param.param)); });

// The progress: none with -q (the list of files on stdout stays), one line rewritten in place on a
// terminal (run under script(1), which gives the tool a pseudo-terminal), a line per percent in a log.
TEST(ExtractProgress, QuietSaysNothingAndATerminalGetsOneLine) {
    test_support::TempDir dir;
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(dir.path(), {1, 2, 3}, 1.0);
    const fs::path image = disc_fixture::make_image(folder, Image::SingleBin, dir.path() / "image");
    const auto quiet = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", (dir.path() / "q").string(), "-q"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("track03.wav"), std::string::npos) << quiet.out;

    const auto logged = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", (dir.path() / "l").string()});
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_GT(std::count(logged.err.begin(), logged.err.end(), '\n'), 5) << "a line per step in a log";
    EXPECT_EQ(logged.err.find('\r'), std::string::npos);

    const fs::path typescript = dir.path() / "terminal.txt";
    const std::string command = "script -q -e -c \"'" + std::string(PELORA_TOOL) + "' extract '" + image.string() + "' --out '" +
                                (dir.path() / "t").string() + "' >/dev/null\" '" + typescript.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const disc_fixture::Bytes bytes = disc_fixture::read_file(typescript);
    std::string seen(bytes.begin(), bytes.end());
    // From the first progress on: carriage returns between the steps, one line ending after the last.
    seen = seen.substr(std::min(seen.size(), seen.find("extract: ")));
    seen = seen.substr(0, seen.find("\nScript done"));  // the trailer script(1) writes into its file
    // (The terminal makes each line's end a carriage return and a line feed.)
    EXPECT_EQ(seen.find('\n'), seen.rfind('\n')) << "one line: " << seen;
    EXPECT_GT(std::count(seen.begin(), seen.end(), '\r'), 5) << seen;
    EXPECT_NE(seen.find("\rextract: 100% track03.wav\033[K\r\n"), std::string::npos) << seen;
}

TEST(ExtractCompressed, ACompressedTrackFileIsCopiedAsItIs) {
    test_support::TempDir dir;
    // Three bytes are enough for the scene file, since this test compares only the track and
    // SEL_INFO.TXT.
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(dir.path(), {1, 2, 3});
    const fs::path image = disc_fixture::make_image(folder, Image::FlacTracks, dir.path() / "image");
    const fs::path out = dir.path() / "out";
    const auto run = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(disc_fixture::read_file(out / "track02.flac") == disc_fixture::read_file(dir.path() / "image" / "track02.flac"));
    EXPECT_TRUE(disc_fixture::read_file(out / "SEL_INFO.TXT") == folder.files.at("SEL_INFO.TXT"));
    // The absence of a WAV shows that the track was not decoded as well as copied.
    EXPECT_FALSE(fs::exists(out / "track02.wav"));
}

// Runs the tool on four bad requests. Status 1 goes with input that cannot be used, status 2 with
// an incomplete command line, and the message is checked for the first three.
TEST(ExtractRefusals, ABrokenImageOrSheetIsRefusedWithItsMessage) {
    test_support::TempDir dir;
    // The sheet itself is well formed, but gone.bin is never written, so the refusal has to come
    // from looking for the file.
    const std::string sheet = "FILE gone.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n";
    disc_fixture::write_file(dir.path() / "bad.cue", disc_fixture::Bytes(sheet.begin(), sheet.end()));
    auto run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "bad.cue").string(), "--out", (dir.path() / "o").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.cue names the file \"gone.bin\", which is not in"), std::string::npos) << run.err;

    const std::string worse = "REM\nTRACK 01 AUDIO\n";
    disc_fixture::write_file(dir.path() / "worse.cue", disc_fixture::Bytes(worse.begin(), worse.end()));
    run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "worse.cue").string(), "--out", (dir.path() / "o").string(), "--verbose"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("worse.cue line 2: TRACK before any FILE"), std::string::npos) << run.err;

    // Nothing exists at this path, so the expected text is the system's own error message.
    run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "nothing").string(), "--out", (dir.path() / "o").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    run = test_support::run_program(PELORA_TOOL, dir, {"extract", (dir.path() / "bad.cue").string()});
    EXPECT_EQ(run.status, 2) << "--out is required";
}

// ---- Hostile images ------------------------------------------------------------------------------------

// A plain ISO 9660 image written record by record, so that a test can give it what no mastering tool
// writes: names that differ only in case or by a ";1" version, names with control codes, records that
// share one extent.
struct IsoNode {
    std::string name;  // as the record spells it
    bool folder = false;
    disc_fixture::Bytes data;
    int sharesWith = -1;  // a file whose extent this one points at (index among its folder's nodes)
    std::vector<IsoNode> children;
};

namespace iso {

constexpr size_t Sector = 2048;

void le_be32(disc_fixture::Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        b[at + 4 + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

disc_fixture::Bytes record(const std::string& name, uint32_t extent, uint32_t size, bool folder) {
    size_t length = 33 + name.size();
    length += length & 1;
    disc_fixture::Bytes r(length, 0);
    r[0] = static_cast<uint8_t>(length);
    le_be32(r, 2, extent);
    le_be32(r, 10, size);
    r[25] = folder ? 2 : 0;
    r[28] = 1;
    r[32] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 33);
    return r;
}

// The records of a folder packed into sectors (a record never crosses one).
size_t folder_sectors(const std::vector<IsoNode>& nodes) {
    size_t sectors = 1, used = 2 * 34;
    for (const IsoNode& n : nodes) {
        const size_t length = record(n.name, 0, 0, false).size();
        if (used + length > Sector) ++sectors, used = 0;
        used += length;
    }
    return sectors;
}

struct Builder {
    disc_fixture::Bytes image = disc_fixture::Bytes(18 * Sector, 0);
    // Lays out a folder at the end of the image: its sectors, then its files' data, then its subfolders.
    std::pair<uint32_t, uint32_t> add_folder(const std::vector<IsoNode>& nodes, uint32_t parent) {
        const uint32_t self = static_cast<uint32_t>(image.size() / Sector);
        const size_t sectors = folder_sectors(nodes);
        image.resize(image.size() + sectors * Sector, 0);
        std::vector<std::pair<uint32_t, uint32_t>> places(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const IsoNode& n = nodes[i];
            if (n.folder || n.sharesWith >= 0) continue;
            places[i] = {static_cast<uint32_t>(image.size() / Sector), static_cast<uint32_t>(n.data.size())};
            image.insert(image.end(), n.data.begin(), n.data.end());
            image.resize((image.size() + Sector - 1) / Sector * Sector, 0);
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].sharesWith >= 0) places[i] = places[static_cast<size_t>(nodes[i].sharesWith)];
            if (nodes[i].folder) places[i] = add_folder(nodes[i].children, self);
        }
        const uint32_t bytes = static_cast<uint32_t>(sectors * Sector);
        std::vector<disc_fixture::Bytes> records = {record(std::string(1, '\0'), self, bytes, true),
                                                   record(std::string(1, '\1'), parent == 0 ? self : parent, bytes, true)};
        for (size_t i = 0; i < nodes.size(); ++i) records.push_back(record(nodes[i].name, places[i].first, places[i].second, nodes[i].folder));
        size_t at = self * Sector, used = 0;
        for (const disc_fixture::Bytes& r : records) {
            if (used + r.size() > Sector) at += Sector - used, used = 0;
            std::copy(r.begin(), r.end(), image.begin() + static_cast<long>(at));
            at += r.size(), used += r.size();
        }
        return {self, bytes};
    }
};

disc_fixture::Bytes image(const std::vector<IsoNode>& root) {
    Builder b;
    const auto [extent, bytes] = b.add_folder(root, 0);
    disc_fixture::Bytes& img = b.image;
    uint8_t* pvd = img.data() + 16 * Sector;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    const disc_fixture::Bytes rootRecord = record(std::string(1, '\0'), extent, bytes, true);
    std::copy(rootRecord.begin(), rootRecord.end(), pvd + 156);
    uint8_t* end = img.data() + 17 * Sector;
    end[0] = 255;
    std::memcpy(end + 1, "CD001", 5);
    end[6] = 1;
    disc_fixture::Bytes total(8, 0);
    le_be32(total, 0, static_cast<uint32_t>(img.size() / Sector));
    std::copy(total.begin(), total.end(), pvd + 80);
    return img;
}

}  // namespace iso

disc_fixture::Bytes text(const std::string& s) { return disc_fixture::Bytes(s.begin(), s.end()); }

// Every path under `root` (links not followed), to show that nothing appeared outside the output folder.
std::set<std::string> paths_under(const fs::path& root, const fs::path& skip) {
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = fs::relative(it->path(), root).string();
        if (name != "stdout.txt" && name != "stderr.txt") found.insert(name);  // the tool's own output
    }
    return found;
}

struct Hostile {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;  // the disc to extract
    std::vector<std::string> args;                      // beyond DISC --out OUT
    int status;
    std::vector<const char*> said;                      // in stderr
    std::map<std::string, std::string> files;           // expected under OUT, with their bytes; empty: nothing
    std::function<void(const fs::path& out)> prepare = nullptr;
};

TEST(ExtractHostile, EachImageIsRefusedWithItsReasonOrExtractedRight) {
    auto iso_file = [](const fs::path& dir, const std::vector<IsoNode>& root) {
        const fs::path path = dir / "disc.iso";
        disc_fixture::write_file(path, iso::image(root));
        return path;
    };
    std::vector<IsoNode> shared = {{"ONE.BIN;1", false, disc_fixture::Bytes(256 << 10, 7), -1, {}}};
    for (int i = 0; i < 40; ++i) shared.push_back({"COPY" + std::to_string(i) + ".BIN;1", false, {}, 0, {}});
    const Hostile cases[] = {
        {"names that differ only in case",
         [&](const fs::path& d) { return iso_file(d, {{"data", false, text("lower"), -1, {}}, {"DATA", false, text("UPPER"), -1, {}}}); },
         {}, 0, {}, {{"data", "lower"}, {"DATA", "UPPER"}}},
        {"a version beside a name without one",
         [&](const fs::path& d) { return iso_file(d, {{"DATA;1", false, text("first"), -1, {}}, {"DATA", false, text("second"), -1, {}}}); },
         {}, 0, {"/DATA is written as DATA~2: its name is taken"}, {{"DATA", "first"}, {"DATA~2", "second"}}},
        {"names with a newline and a terminal escape",
         [&](const fs::path& d) { return iso_file(d, {{"A\nB", false, text("n"), -1, {}}, {"\x1b[2J\x07", false, text("e"), -1, {}}}); },
         {}, 0, {"A\\nB", "\\x1b[2J\\x07"}, {{"A\nB", "n"}, {"\x1b[2J\x07", "e"}}},
        {"records sharing one extent",
         [&](const fs::path& d) { return iso_file(d, shared); }, {}, 1,
         {"more than twice its data track", "--force writes them all"}, {}},
        {"records sharing one extent, with --force",
         [&](const fs::path& d) { return iso_file(d, shared); }, {"--force"}, 0, {}, {}},
        {"a folder of the output that is a link out of it",
         [&](const fs::path& d) {
             return iso_file(d, {{"A", false, text("a"), -1, {}}, {"SUB", true, {}, -1, {{"F", false, text("f"), -1, {}}}}});
         },
         {"--force"}, 1, {"cannot make the folder", "what this run wrote is removed"}, {{"SUB", ""}},
         [](const fs::path& out) {
             fs::create_directories(out);
             fs::create_directories(out.parent_path() / "elsewhere");
             fs::create_directory_symlink(out.parent_path() / "elsewhere", out / "SUB");
         }},
        {"a file that cannot be written removes what came before",
         [&](const fs::path& d) { return iso_file(d, {{"A", false, text("a"), -1, {}}, {"B", false, text("b"), -1, {}}}); },
         {"--force"}, 1, {"cannot write", "what this run wrote is removed"}, {{"B", ""}},
         [](const fs::path& out) { fs::create_directories(out / "B"); }},
        {"an audio track longer than a WAVE file holds",
         [](const fs::path& d) {
             const std::string sheet = "FILE big.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
             disc_fixture::write_file(d / "big.cue", text(sheet));
             const int fd = ::open((d / "big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
             EXPECT_EQ(::ftruncate(fd, off_t{2352} * 1826700), 0);  // over 4 GiB, sparse: nothing is stored
             ::close(fd);
             return d / "big.cue";
         },
         {}, 1, {"more than a WAVE file can hold (4 GiB)", "nothing was written"}, {}},
        {"a sheet's file that is a link out of its folder",
         [](const fs::path& d) {
             const std::string sheet = "FILE track.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
             disc_fixture::write_file(d / "link.cue", text(sheet));
             fs::create_symlink("/etc/passwd", d / "track.bin");
             return d / "link.cue";
         },
         {}, 1, {"leads out of"}, {}},
        {"a sheet's file in the folder above",
         [](const fs::path& d) {
             fs::create_directories(d / "sheet");
             disc_fixture::write_file(d / "above.bin", disc_fixture::Bytes(2352 * 10, 0));
             const std::string sheet = "FILE ../above.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
             disc_fixture::write_file(d / "sheet" / "above.cue", text(sheet));
             return d / "sheet" / "above.cue";
         },
         {}, 1, {"which is not in"}, {}},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const fs::path disc = c.make(dir.path());
        const fs::path out = dir.path() / "out";
        if (c.prepare) c.prepare(out);
        const std::set<std::string> before = paths_under(dir.path(), out);
        std::vector<std::string> args = {"extract", disc.string(), "--out", out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = test_support::run_program(PELORA_TOOL, dir, args);
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const char* text : c.said) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        EXPECT_EQ(paths_under(dir.path(), out), before) << "nothing is written outside the output folder";
        for (const char ch : run.out + run.err) {
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << "a control code printed: " << int(ch);
        }
        size_t lines = 0;
        for (const char ch : run.out) lines += ch == '\n';
        if (c.status == 0 && !c.files.empty()) {
            EXPECT_EQ(lines, c.files.size()) << "one line a file: " << run.out;
        }
        if (c.status != 0) {
            // Refused: what is there is only what the test put there.
            std::set<std::string> left;
            if (fs::exists(out)) {
                for (const auto& e : fs::directory_iterator(out)) left.insert(e.path().filename().string());
            }
            std::set<std::string> want;
            for (const auto& [name, bytes] : c.files) want.insert(name);
            EXPECT_EQ(left, want);
            continue;
        }
        for (const auto& [name, bytes] : c.files) {
            EXPECT_EQ(test_support::slurp(out / name), bytes) << name.size() << "-byte name";
        }
    }
}

// The extraction's time grows with the count of files, not its square: 8,000 and 16,000 files.
TEST(ExtractHostile, TimeGrowsInLineWithTheFiles) {
    test_support::TempDir dir;
    double seconds[2];
    for (int round = 0; round < 2; ++round) {
        std::vector<IsoNode> files;
        const int count = 8000 << round;
        for (int i = 0; i < count; ++i) files.push_back({"F" + std::to_string(100000 + i) + ".DAT;1", false, text("x"), -1, {}});
        const fs::path image = dir.path() / ("many" + std::to_string(round) + ".iso");
        disc_fixture::write_file(image, iso::image(files));
        const auto start = std::chrono::steady_clock::now();
        const auto run = test_support::run_program(PELORA_TOOL, dir, {"extract", image.string(), "--out", (dir.path() / ("o" + std::to_string(round))).string()});
        seconds[round] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(test_support::slurp(dir.path() / ("o" + std::to_string(round)) / "F100123.DAT"), "x");
    }
    // Twice the files: about twice the time; the square would be four times. Loose for a loaded machine.
    EXPECT_LT(seconds[1], seconds[0] * 3.5 + 0.5) << seconds[0] << " s, then " << seconds[1] << " s";
}

}  // namespace
