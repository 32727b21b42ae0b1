// What pelora-tool's commands share on the command line.
#include "tools/command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/command_files.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr double MostSeconds = 1000000;

}  // namespace

void add_output_options(CLI::App& command, OutputOptions& options, const char* outHelp, const char* forceHelp) {
    command.add_option("-o,--out", options.out, outHelp);
    command.add_flag("-q,--quiet", options.quiet, "No progress lines and no closing line saying what was written");
    command.add_flag("--force", options.force, forceHelp);
}

void require_output(const OutputOptions& options) {
    if (options.out.empty()) throw CLI::RequiredError("-o,--out");
}

CLI::Validator whole(long low, long high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high) {
                // CLI11 puts the option's name before it.
                return "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                       text + "'";
            }
            return "";
        },
        "");
}

CLI::Validator seconds_check() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > MostSeconds) {
                return "must be a number of seconds above 0 and at most 1000000, not '" + text + "'";
            }
            return "";
        },
        "");
}

bool emit(const std::string& text, const OutputOptions& output, const std::vector<std::string>& inputs) {
    const std::string& out = output.out;
    if (out.empty() || is_standard(out)) {
        return write_standard_output(text.data(), text.size()) || output_closed();
    }
    if (const formats::Result<> allowed = check_output_file(out, inputs, output.force); !allowed) {
        refuse(allowed.reason());
        return false;
    }
    if (const formats::Result<> written = write_file(out, text.data(), text.size()); !written) {
        refuse(written.reason());
        return false;
    }
    if (!output.quiet) std::fprintf(stdout, "pelora-tool: wrote %s (%zu bytes)\n", out.c_str(), text.size());
    return true;
}

}  // namespace tools
