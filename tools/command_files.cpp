// Standard input spooled to a temporary file, standard output written whole, and the overwrite rule.
#include "tools/command_files.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/tool_io.h"

namespace tools {

namespace {

std::atomic<bool> closedOutput{false};

bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    std::error_code error;
    const std::filesystem::path a = std::filesystem::weakly_canonical(inner, error);
    if (error) return false;
    const std::filesystem::path b = std::filesystem::weakly_canonical(outer, error);
    if (error) return false;
    auto i = a.begin();
    for (auto o = b.begin(); o != b.end(); ++o, ++i) {
        if (o->empty()) continue;  // the empty last part of a path that ends in a separator
        if (i == a.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

bool is_standard(const std::string& path) { return path == "-"; }

bool lies_within(const std::string& inner, const std::string& outer) { return within(inner, outer); }

InputFile::~InputFile() {
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

formats::Result<> InputFile::open(const std::string& given, const char* spoolName) {
    if (!is_standard(given)) {
        path_ = given;
        name_ = given;
        return {};
    }
    name_ = "standard input";
    if (::isatty(STDIN_FILENO) == 1) {
        return formats::refuse_with("- reads standard input, which is a terminal here: give a file, or send one in "
                                    "(pelora-tool ... - < FILE)");
    }
    char folder[] = "/tmp/pelora-stdin-XXXXXX";
    if (mkdtemp(folder) == nullptr) return formats::refuse_with(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    folder_ = folder;
    path_ = folder_ + "/" + spoolName;
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) return formats::refuse_with("cannot write " + path_ + ": " + std::strerror(errno));
    char piece[65536];
    size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            std::fclose(out);
            return formats::refuse_with(std::string("cannot read standard input: ") + std::strerror(error));
        }
        if (got == 0) break;
        total += static_cast<size_t>(got);
        if (total > MostStandardInput) {
            std::fclose(out);
            return formats::refuse_with("standard input holds more than " + std::to_string(MostStandardInput >> 20) +
                                        " MB, more than any scene file or manifest");
        }
        if (std::fwrite(piece, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
            std::fclose(out);
            return formats::refuse_with("cannot write " + path_ + ": " + std::strerror(errno));
        }
    }
    if (std::fclose(out) != 0) return formats::refuse_with("cannot write " + path_ + ": " + std::strerror(errno));
    return {};
}

formats::Result<> check_output_file(const std::string& out, const std::vector<std::string>& inputs, bool force) {
    if (is_standard(out)) return {};
    for (const std::string& input : inputs) {
        if (!input.empty() && !is_standard(input) && same_file(out, input)) {
            return formats::refuse_with("the output " + out + " is the input " + input +
                                        ": nothing written, so the input stays as it is");
        }
    }
    struct stat info;
    if (::stat(out.c_str(), &info) != 0) return {};
    if (S_ISDIR(info.st_mode)) return formats::refuse_with(out + " is a folder: give the name of a file to write");
    if (S_ISREG(info.st_mode) && !force) {
        return formats::refuse_with(out + " exists: give --force to replace it, or another name");
    }
    return {};
}

formats::Result<> check_output_folder(const std::string& dir, const std::vector<std::string>& inputs, bool force) {
    if (is_standard(dir)) {
        return formats::refuse_with("this command writes a folder of files, which cannot go to standard output: give "
                                    "a folder");
    }
    std::error_code error;
    for (const std::string& input : inputs) {
        if (input.empty() || is_standard(input) || !std::filesystem::exists(input, error)) continue;
        if (std::filesystem::is_directory(input, error)) {
            if (within(input, dir)) {
                return formats::refuse_with("the output folder " + dir + " is or holds the input " + input +
                                            ": its files would be replaced; give a folder apart from it");
            }
        } else if (within(input, dir)) {
            return formats::refuse_with("the input " + input + " lies inside the output folder " + dir +
                                        ": give a folder apart from it");
        }
    }
    if (!std::filesystem::exists(dir, error)) return {};
    if (!std::filesystem::is_directory(dir, error)) return formats::refuse_with(dir + " is a file, not a folder to write into");
    if (!force && std::filesystem::directory_iterator(dir, error) != std::filesystem::directory_iterator()) {
        return formats::refuse_with(dir + " is not empty: give a new or empty folder, or --force to write into it "
                                          "(files of the same names are replaced)");
    }
    return {};
}

bool write_standard_output(const void* bytes, size_t count) {
    std::fflush(stdout);
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t wrote = ::write(STDOUT_FILENO, at, count);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote < 0 && errno == EPIPE) note_closed_output();
            return false;
        }
        at += wrote;
        count -= static_cast<size_t>(wrote);
    }
    return true;
}

void note_closed_output() { closedOutput.store(true, std::memory_order_relaxed); }

bool output_closed() { return closedOutput.load(std::memory_order_relaxed); }

void note_if_output_gone() {
    struct stat info;
    if (::fstat(STDOUT_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0) note_closed_output();
}

bool open_or_refuse(InputFile& input, const std::string& given) {
    if (const formats::Result<> opened = input.open(given); !opened) {
        refuse(opened.reason());
        return false;
    }
    return true;
}

}  // namespace tools
