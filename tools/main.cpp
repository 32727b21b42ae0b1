// pelora-tool: the toolkit's commands, on the headless platform with the virtual clock. Each command is a
// row of the table below, its options and work in a file of its own (tools/command.h).
// Exit status: 0 success, 1 the input was refused (the system's own message on stderr), 2 usage error.
#include <CLI/CLI.hpp>
#include <climits>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "app/buffers.h"
#include "platform/headless/headless.h"
#include "tools/command.h"
#include "tools/command_files.h"

namespace {

using tools::Refused;
using tools::UsageError;
constexpr size_t HelpColumns = 80;

const tools::Command* const Commands[] = {
    &tools::InfoCommand,  &tools::DumpCommand,  &tools::VoicekeyCommand, &tools::ExportCommand, &tools::DisasmCommand,
    &tools::AsmCommand,   &tools::BuildCommand, &tools::RenderCommand,   &tools::DiscCommand,   &tools::ExtractCommand,
};

// Edit distance kept in a single row: after round i, row[j] is the cost of turning the first i
// letters of a into the first j of b. For "dupm" against "dump", "dup" to "dum" costs 1, and the
// swap rule lets the last letter in free, so the result is 1 and not 2.
size_t distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // The cell up and to the left must be saved before row[0] is overwritten, as the row of
        // the round before exists nowhere else.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Kept because row[j] is about to be replaced, while the next column needs the old
            // value as its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two letters swapped count as one slip.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], diagonal);
            // Reached after the swap test, which still needs the diagonal of this column: the
            // first letter of a swapped pair has already been paid for there.
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A first word that names no command: the nearest command, when one is near enough to be meant.
int unknown_command(const std::string& word) {
    const char* nearest = nullptr;
    size_t best = SIZE_MAX;
    for (const tools::Command* command : Commands) {
        if (word == command->name) return 0;
        const size_t d = distance(word, command->name);
        if (d < best) {
            best = d;
            nearest = command->name;
        }
    }
    std::fprintf(stderr, "pelora-tool: there is no command '%s'", word.c_str());
    if (best <= 2 && best < word.size()) std::fprintf(stderr, ": did you mean %s?", nearest);
    std::fprintf(stderr, "\nRun pelora-tool --help for the commands.\n");
    return UsageError;
}

// CLI11's help with every line longer than HelpColumns broken at a space, continued under the start of
// its description.
std::string wrapped(const std::string& help) {
    std::istringstream in(help);
    std::string out, line;
    while (std::getline(in, line)) {
        size_t indent = 0;
        if (line.rfind("  ", 0) == 0) {
            // An option's line: its description starts after the run of spaces behind the name.
            const size_t name = line.find_first_not_of(' ');
            const size_t gap = line.find("  ", name);
            // A description on a line of its own (under a long option's name) starts where its text does.
            indent = gap != std::string::npos ? line.find_first_not_of(' ', gap) : name;
            if (indent == std::string::npos || indent > HelpColumns / 2) indent = 4;
        }
        while (line.size() > HelpColumns) {
            size_t cut = line.rfind(' ', HelpColumns);
            if (cut == std::string::npos || cut <= indent) cut = line.find(' ', HelpColumns);
            if (cut == std::string::npos) break;
            out += line.substr(0, cut) + '\n';
            line = std::string(indent, ' ') + line.substr(line.find_first_not_of(' ', cut));
        }
        out += line + '\n';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe is seen as EPIPE, so that the command can leave nothing of its own behind; it then ends
    // as a filter on a closed pipe does, by the signal, without a word.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && argv[1][0] != '-') {
        if (const int status = unknown_command(argv[1]); status != 0) return status;
    }
    CLI::App app{"pelora-tool: study and author the scene data of the game, without a window. Exit status: 0 "
                 "done, 1 the input was refused (the reason on stderr as 'PELORA: TEXT'), 2 a usage error."};
    app.set_help_all_flag("--help-all", "Show the help of every command");
    // The version alone on the first line, for scripts; the licence after it.
    app.set_version_flag("--version", "pelora-tool " PELORA_VERSION "\n"
                                      "Licence: GPL-3.0-or-later (GNU GPL version 3 or later, "
                                      "https://gnu.org/licenses/gpl.html).\n"
                                      "This is free software: you are free to change and redistribute it. There is "
                                      "NO WARRANTY.");
    app.require_subcommand(1);
    app.get_formatter()->column_width(24);
    for (const tools::Command* command : Commands) command->add_options(*app.add_subcommand(command->name, command->summary));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        CLI::App* shown = &app;
        for (CLI::App* command : app.get_subcommands()) shown = command;
        std::cout << wrapped(shown->help());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << wrapped(app.help("", CLI::AppFormatMode::All));
        return 0;
    } catch (const CLI::ExtrasError& e) {
        // An option the command does not have: the nearest one it has, when one is near enough.
        for (CLI::App* command : app.get_subcommands()) {
            for (const std::string& word : command->remaining()) {
                if (word.rfind("--", 0) != 0) continue;
                const std::string given = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
                std::string nearest;
                size_t best = SIZE_MAX;
                for (const CLI::Option* option : command->get_options()) {
                    for (const std::string& name : option->get_lnames()) {
                        if (const size_t d = distance(given, name); d < best) {
                            best = d;
                            nearest = name;
                        }
                    }
                }
                if (best <= 2 && best < given.size()) {
                    std::fprintf(stderr, "pelora-tool: %s has no option %s: did you mean --%s?\n", command->get_name().c_str(),
                                 word.c_str(), nearest.c_str());
                    return UsageError;
                }
            }
        }
        app.exit(e);
        return UsageError;
    } catch (const CLI::ParseError& e) {
        // The version is a parse "error" of exit code 0.
        const int code = app.exit(e);
        return code == 0 ? 0 : UsageError;
    }

    headless::use_virtual_clock(true);
    if (app::allocate_shared_buffers() != 0) return Refused;
    int status = UsageError;
    for (const tools::Command* command : Commands) {
        if (!app.got_subcommand(command->name)) continue;
        try {
            status = command->run();
        } catch (const CLI::ParseError& e) {
            status = app.exit(e) == 0 ? 0 : UsageError;
        }
    }
    app::release_shared_buffers();
    // A report printed to a reader that went away (disc's walk, export's list of files) ends the same way.
    std::cout.flush();
    std::fflush(stdout);
    if (std::cout.fail() || std::ferror(stdout) != 0) tools::note_if_output_gone();
    if (tools::output_closed()) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    return status;
}
