// pelora-tool's command table: one row per command, each in a file of its own that owns its options and
// their checks; and what the commands share on the command line (-o, -q, number checks, text output).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace tools {

constexpr int Refused = 1;     // the input was refused, the reason on stderr
constexpr int UsageError = 2;  // the command line was wrong

// One command of pelora-tool.
struct Command {
    const char* name;
    const char* summary;                      // the first lines of its --help
    void (*add_options)(CLI::App& command);   // declares its options on its subcommand
    // Runs it after a parse that chose it: first its checks of the options together (throwing a
    // CLI::ParseError, reported as a usage error), then the work. Returns the exit status.
    int (*run)();
};

// The rows, in the order --help lists them.
extern const Command InfoCommand;
extern const Command DumpCommand;
extern const Command VoicekeyCommand;
extern const Command ExportCommand;
extern const Command DisasmCommand;
extern const Command AsmCommand;
extern const Command BuildCommand;
extern const Command RenderCommand;
extern const Command DiscCommand;
extern const Command ExtractCommand;

// -o, -q and --force, as every command that writes has them.
struct OutputOptions {
    std::string out;
    bool quiet = false;
    bool force = false;
};
void add_output_options(CLI::App& command, OutputOptions& options, const char* outHelp,
                        const char* forceHelp = "Replace an output file that exists, or write into a folder that is "
                                                "not empty");

// Throws the usage error of a missing -o when OPTIONS names no output.
void require_output(const OutputOptions& options);

// A whole number from LOW to HIGH, said in words when it is not one.
CLI::Validator whole(long low, long high);

// A number of seconds above 0 and at most a million (well inside the millisecond clock's 49 days).
CLI::Validator seconds_check();

// Prints TEXT on stdout (no -o, or -o -), or writes it to the -o file under the overwrite rule, INPUTS being
// the command's inputs; false (after saying why) when it could not be written.
bool emit(const std::string& text, const OutputOptions& output, const std::vector<std::string>& inputs);

}  // namespace tools
