// pelora-tool in pipelines, run as a separate program: "-" as standard input and output for every command
// that reads or writes one file (a closed pipe ending it quietly), the one overwrite rule of every command,
// and the messages that say what to do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::TempDir;

const std::string Demo = std::string(PELORA_DEMO_DIR) + "/DEMO.DAT";
const std::string DemoLater = std::string(PELORA_DEMO_DIR) + "/DEMO_R.DAT";
const std::string Disc = std::string(PELORA_DEMO_DIR) + "/disc";

struct ToolRun {
    int status = -1;  // the exit status, -1 when it ended by a signal
    int signal = 0;   // the signal that ended it
    std::string out;
    std::string err;
};

// Runs pelora-tool with ARGS in DIR, standard input from the file INPUT (/dev/null when empty), standard
// output into a file or, with CLOSEDOUTPUT, into a pipe whose reader has gone.
ToolRun tool(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "", bool closedOutput = false) {
    const std::string outPath = (dir.path() / "stdout.bin").string();
    const std::string errPath = (dir.path() / "stderr.txt").string();
    int pipeEnds[2] = {-1, -1};
    if (closedOutput) {
        if (::pipe(pipeEnds) != 0) return {};
        ::close(pipeEnds[0]);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        const int out = closedOutput ? pipeEnds[1] : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) _exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(PELORA_TOOL)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(PELORA_TOOL, argv.data());
        _exit(127);
    }
    if (closedOutput) ::close(pipeEnds[1]);
    int raw = 0;
    ::waitpid(child, &raw, 0);
    ToolRun run;
    if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) run.signal = WTERMSIG(raw);
    run.out = closedOutput ? "" : slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

std::string copy_in(const TempDir& dir, const std::string& from, const std::string& name) {
    const fs::path to = dir.path() / name;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to.string();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a command writes to standard output through "-" is what it writes to a file or, for the commands
// that print, what it prints; what it reads through "-" it reads as from the file.
TEST(ToolFiles, DashIsStandardInputAndOutput) {
    TempDir dir;
    const std::string demo = copy_in(dir, Demo, "DEMO.DAT");
    const std::string later = copy_in(dir, DemoLater, "DEMO_R.DAT");
    const ToolRun disasm = tool(dir, {"disasm", demo});
    ASSERT_EQ(disasm.status, 0) << disasm.err;
    const std::string one = (dir.path() / "one.asm").string();
    write_text(one, ".edition 0\n.scene 0\nFrame 5\nEnd\n");
    ASSERT_EQ(tool(dir, {"asm", one, "-o", "one.bin"}).status, 0);
    const std::string manifestDir = (dir.path() / "exported").string();
    ASSERT_EQ(tool(dir, {"export", demo, "-o", manifestDir, "-q"}).status, 0);
    ASSERT_EQ(tool(dir, {"render", demo, "--gif", "show.gif", "--audio", "show.wav", "--seconds", "3", "-q"}).status, 0);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;     // standard input's file
        std::string expected;  // what standard output holds
    };
    const std::vector<Case> cases = {
        {"info from -", {"info", "-"}, demo, tool(dir, {"info", demo}).out},
        {"info to -o -", {"info", demo, "-o", "-"}, "", tool(dir, {"info", demo}).out},
        {"dump from - to -o -", {"dump", "-", "-o", "-"}, demo, tool(dir, {"dump", demo}).out},
        {"disasm from -", {"disasm", "-"}, demo, disasm.out},
        {"voicekey from - to -o -", {"voicekey", "-", "-o", "-"}, later, tool(dir, {"voicekey", later}).out},
        {"asm from - to -o -", {"asm", "-", "-o", "-"}, one, slurp(dir.path() / "one.bin")},
        {"build from - to -o -", {"build", "-", "--folder", manifestDir, "-o", "-"}, manifestDir + "/manifest.toml",
         slurp(demo)},
        {"render from - to --gif -", {"render", "-", "--gif", "-", "--seconds", "3", "-q"}, demo, slurp(dir.path() / "show.gif")},
        {"render to --audio -", {"render", demo, "--audio", "-", "--seconds", "3", "-q"}, "", slurp(dir.path() / "show.wav")},
    };
    for (const Case& c : cases) {
        const ToolRun run = tool(dir, c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_FALSE(c.expected.empty()) << c.name;
        // info names the file it read: "-" for standard input.
        if (std::string(c.name) == "info from -") {
            EXPECT_EQ(run.out.substr(run.out.find(':')), c.expected.substr(c.expected.find(':'))) << c.name;
            EXPECT_EQ(run.out.rfind("-: ", 0), 0u) << run.out;
        } else {
            EXPECT_TRUE(run.out == c.expected) << c.name << ": " << run.out.size() << " bytes, not " << c.expected.size();
        }
    }
    // build --menu reads its picture through "-" too.
    ASSERT_EQ(tool(dir, {"export", "--menu", Disc, "-o", "menu", "-q"}).status, 0);
    const ToolRun menu = tool(dir, {"build", "--menu", "-", "-o", "menu-files"}, (dir.path() / "menu/menu-patterns.png").string());
    EXPECT_EQ(menu.status, 0) << menu.err;
    // The menu's 64 patterns stand at byte 4012 of MSTART.BIN.
    EXPECT_EQ(slurp(dir.path() / "menu-files/MSTART.BIN").substr(4012, 2048), slurp(fs::path(Disc) / "MSTART.BIN").substr(4012, 2048));
    // export reads "-" too; a file named "-" is never written.
    const ToolRun exported = tool(dir, {"export", "-", "-o", "from-stdin", "-q"}, demo);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(slurp(dir.path() / "from-stdin" / "scene-00.asm"), slurp(fs::path(manifestDir) / "scene-00.asm"));
    EXPECT_FALSE(fs::exists(dir.path() / "-"));
    // A terminal is not read as a file, and a folder of files has no standard output.
    const ToolRun folder = tool(dir, {"export", demo, "-o", "-"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("cannot go to standard output"), std::string::npos) << folder.err;
}

// Every command that writes to standard output ends quietly when its reader has gone: by SIGPIPE, as a
// filter does, with nothing on the error stream (a report printed with the standard streams as well).
TEST(ToolFiles, AClosedPipeEndsQuietly) {
    TempDir dir;
    const std::string demo = copy_in(dir, Demo, "DEMO.DAT");
    const std::string later = copy_in(dir, DemoLater, "DEMO_R.DAT");
    const std::string one = (dir.path() / "one.asm").string();
    write_text(one, "Frame 5\nEnd\n");
    ASSERT_EQ(tool(dir, {"export", demo, "-o", "exported", "-q"}).status, 0);
    const std::vector<std::vector<std::string>> cases = {
        {"info", demo},
        {"dump", demo, "-o", "-"},
        {"disasm", demo},
        {"voicekey", later},
        {"asm", one, "-o", "-"},
        {"build", "exported/manifest.toml", "-o", "-"},
        {"render", demo, "--gif", "-", "--seconds", "3"},
        {"render", demo, "--audio", "-", "--seconds", "3"},
        {"disc", Disc},
    };
    for (const auto& args : cases) {
        const ToolRun run = tool(dir, args, "", true);
        EXPECT_EQ(run.signal, SIGPIPE) << args[0] << " " << args.back() << ": status " << run.status << ", " << run.err;
        EXPECT_EQ(run.err, "") << args[0];
    }
}

struct Rule {
    const char* name;
    std::vector<std::string> args;  // refused as they are
    std::string message;            // a part of the refusal
    bool forceHelps;                // whether --force lets it through
    std::string kept;               // a file that must keep its bytes ("" for none)
};

// The overwrite rule for every command: an output file that exists, or a folder that is not empty, is
// refused unless --force is given; an output that is one of the command's inputs, always.
TEST(ToolFiles, OneOverwriteRule) {
    TempDir dir;
    const std::string demo = copy_in(dir, Demo, "DEMO.DAT");
    const std::string later = copy_in(dir, DemoLater, "DEMO_R.DAT");
    copy_in(dir, std::string(PELORA_DEMO_DIR) + "/track02.wav", "track02.wav");
    const std::string source = (dir.path() / "one.asm").string();
    write_text(source, "Frame 5\nEnd\n");
    ASSERT_EQ(tool(dir, {"export", demo, "-o", "exported", "-q"}).status, 0);
    fs::create_directories(dir.path() / "full");
    write_text(dir.path() / "full" / "note.txt", "a translator's notes\n");
    write_text(dir.path() / "old.txt", "an earlier output\n");
    fs::copy(Disc, dir.path() / "disc");
    ASSERT_EQ(tool(dir, {"export", "--menu", "disc", "-o", "menu"}).status, 0);
    const std::string exists = "old.txt exists: give --force to replace it, or another name";
    const std::string notEmpty = "full is not empty: give a new or empty folder, or --force to write into it";
    const std::string isInput = ": nothing written, so the input stays as it is";

    const std::vector<Rule> rules = {
        {"info over a file", {"info", demo, "-o", "old.txt"}, exists, true, ""},
        {"info over its input", {"info", demo, "-o", demo, "--force"}, isInput, false, demo},
        {"dump over a file", {"dump", demo, "-o", "old.txt"}, exists, true, ""},
        {"dump over its input", {"dump", demo, "-o", demo, "--force"}, isInput, false, demo},
        {"disasm over a file", {"disasm", demo, "-o", "old.txt"}, exists, true, ""},
        {"disasm over its input", {"disasm", demo, "-o", demo, "--force"}, isInput, false, demo},
        {"voicekey over a file", {"voicekey", later, "-o", "old.txt"}, exists, true, ""},
        {"voicekey over its input", {"voicekey", later, "-o", later, "--force"}, isInput, false, later},
        {"asm over a file", {"asm", source, "-o", "old.txt"}, exists, true, ""},
        {"asm over its source", {"asm", source, "-o", source, "--force"}, isInput, false, source},
        {"build over a file", {"build", "exported/manifest.toml", "-o", "old.txt"}, exists, true, ""},
        {"build over its manifest", {"build", "exported/manifest.toml", "-o", "exported/manifest.toml", "--force"}, isInput,
         false, (dir.path() / "exported/manifest.toml").string()},
        {"build over a program it reads", {"build", "exported/manifest.toml", "-o", "exported/scene-00.asm", "--force"},
         isInput, false, (dir.path() / "exported/scene-00.asm").string()},
        {"build over a picture it reads", {"build", "exported/manifest.toml", "-o", "exported/scene-02-map-01.png", "--force"},
         isInput, false, (dir.path() / "exported/scene-02-map-01.png").string()},
        {"build over a voice it reads", {"build", "exported/manifest.toml", "-o", "exported/voice-1.wav", "--force"}, isInput,
         false, (dir.path() / "exported/voice-1.wav").string()},
        {"build --menu into a full folder", {"build", "--menu", "menu/menu-patterns.png", "-o", "full"},
         "full is not empty: give --force to write the menu files into it", true, ""},
        {"build --menu over its picture", {"build", "--menu", "disc/MSTART.BIN", "-o", "disc", "--force"}, isInput, false,
         (dir.path() / "disc/MSTART.BIN").string()},
        {"export into an earlier export", {"export", demo, "-o", "exported"},
         "exported is not empty: give a new or empty folder, or --force", true, ""},
        {"export into its input's folder", {"export", demo, "-o", ".", "--force"}, "lies inside the output folder", false, demo},
        {"export --menu into its disc", {"export", "--menu", "disc", "-o", "disc", "--force"}, "is or holds the input disc",
         false, ""},
        {"extract into a full folder", {"extract", "disc", "-o", "full", "-q"}, notEmpty, true, ""},
        {"extract into its disc", {"extract", "disc", "-o", "disc", "--force"}, "is or holds the input disc", false,
         (dir.path() / "disc/C001.DAT").string()},
        {"extract inside its disc", {"extract", "disc", "-o", "disc/copy", "--force"}, "lies inside the disc folder", false, ""},
        {"render over a file", {"render", demo, "--gif", "old.txt", "--frames", "3", "-q"}, exists, true, ""},
        {"render over its input", {"render", demo, "--gif", demo, "--force", "--frames", "3"}, isInput, false, demo},
        {"render over a track it plays", {"render", demo, "--audio", "track02.wav", "--force", "--frames", "3"}, isInput,
         false, (dir.path() / "track02.wav").string()},
        {"render into a full folder", {"render", demo, "-o", "full", "--frames", "3", "-q"}, "full is not empty", true, ""},
    };
    for (const Rule& rule : rules) {
        const std::string before = rule.kept.empty() ? "" : slurp(rule.kept);
        const ToolRun refused = tool(dir, rule.args);
        EXPECT_EQ(refused.status, 1) << rule.name << ": " << refused.err;
        EXPECT_NE(refused.err.find(rule.message), std::string::npos) << rule.name << ": " << refused.err;
        if (!rule.kept.empty()) {
            EXPECT_TRUE(slurp(rule.kept) == before) << rule.name << " changed " << rule.kept;
        }
        if (rule.forceHelps) {
            std::vector<std::string> forced = rule.args;
            forced.push_back("--force");
            const ToolRun run = tool(dir, forced);
            EXPECT_EQ(run.status, 0) << rule.name << " with --force: " << run.err;
        }
    }
    EXPECT_EQ(slurp(dir.path() / "full" / "note.txt"), "a translator's notes\n") << "--force replaces only what it writes";
}

// Messages that say what to do instead.
TEST(ToolFiles, MessagesSayWhatToDo) {
    TempDir dir;
    const std::string demo = copy_in(dir, Demo, "DEMO.DAT");
    ASSERT_EQ(tool(dir, {"export", demo, "-o", "exported", "-q"}).status, 0);
    const ToolRun disasm = tool(dir, {"disasm", demo, "-o", "all.asm"});
    ASSERT_EQ(disasm.status, 0);
    struct Message {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string said;  // on the error stream
    };
    const std::vector<Message> messages = {
        {"build of a folder", {"build", "exported", "-o", "X.DAT"}, 1,
         "PELORA: exported is a folder: give its manifest, exported/manifest.toml\n"},
        {"build of a scene file", {"build", demo, "-o", "X.DAT"}, 1,
         "PELORA: " + demo + " is a scene file, not a manifest: pelora-tool export " + demo +
             " -o DIR writes the manifest and pictures that build it back\n"},
        {"--slot without --save-at", {"render", "--play", "--disc", Disc, "--slot", "1"}, 2,
         "--slot: goes with --save-at K: the K-th save point saves to the slot\n"},
        {"--save-at without --slot", {"render", "--play", "--disc", Disc, "--save-at", "1"}, 2,
         "--save-at: needs --slot S: the slot the save point saves to\n"},
        {"--play without --answers", {"render", "--play", "--disc", Disc, "-o", "frames", "-q"}, 0,
         "pelora-tool: warning: the run stopped at the first choice, which --answers gives no answer for: give an "
         "answer for each choice (0 the first item, e.g. --answers 1,0,2) to play on\n"},
        {"asm of several scenes", {"asm", "all.asm", "-o", "all.bin", "-q"}, 0,
         "pelora-tool: warning: all.asm holds the programs of 3 scenes (0, 2, 3), which are joined into one program: "
         "give --scene N for the program of one scene\n"},
        {"asm of a scene it does not hold", {"asm", "all.asm", "-o", "one.bin", "--scene", "1"}, 1,
         "PELORA: all.asm has no \".scene 1\" line (it holds the scenes 0, 2, 3)\n"},
    };
    for (const Message& m : messages) {
        const ToolRun run = tool(dir, m.args);
        EXPECT_EQ(run.status, m.status) << m.name;
        if (m.status == 2) {
            EXPECT_EQ(run.err.substr(0, m.said.size()), m.said) << m.name;
        } else {
            EXPECT_EQ(run.err, m.said) << m.name;
        }
    }
    // One scene of such a text is that scene's program as disasm --scene gives it.
    ASSERT_EQ(tool(dir, {"disasm", demo, "--scene", "2", "-o", "two.asm"}).status, 0);
    ASSERT_EQ(tool(dir, {"asm", "two.asm", "-o", "two.bin"}).status, 0);
    ASSERT_EQ(tool(dir, {"asm", "all.asm", "--scene", "2", "-o", "picked.bin"}).status, 0);
    EXPECT_EQ(slurp(dir.path() / "picked.bin"), slurp(dir.path() / "two.bin"));

    // disc takes images and drives; every help line that goes on under a long option's name stays under its text.
    const std::string discHelp = tool(dir, {"disc", "--help"}).out;
    for (const char* word : {"CUE sheet", "ISO", "CD drive", "/dev/cdrom"}) {
        EXPECT_NE(discHelp.find(word), std::string::npos) << word << " in\n" << discHelp;
    }
    for (const char* command : {"info", "dump", "voicekey", "export", "disasm", "asm", "build", "render", "disc", "extract"}) {
        const std::string help = tool(dir, {command, "--help"}).out;
        std::istringstream lines(help.substr(help.find("Usage:")));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            EXPECT_LE(line.size(), 80u) << command << ": " << line;
            if (!line.empty() && line.back() != ':') {
                EXPECT_EQ(line[0], ' ') << command << ": " << line;
            }
        }
    }
}

}  // namespace
