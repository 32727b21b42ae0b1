// The loader's refusals explained from scene::LastFailure, which it fills beside the texts it shows (the
// texts themselves stay the system's own), and the tool's writes of whole files.
#include "tools/tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/headless/headless.h"
#include "platform/verbose.h"
#include "tools/command_files.h"
#include "formats/bytes.h"
#include "scene/scene.h"
#include "sound/sound.h"

namespace tools {

void refuse(const std::string& text) {
    if (!output_closed()) platform::print_message(text.c_str());
}

void warn(const std::string& text) { std::fprintf(stderr, "pelora-tool: warning: %s\n", text.c_str()); }

std::string load_reason(const std::string& path) {
    char reason[1024];
    scene::describe_load_failure(path.c_str(), reason, sizeof reason);
    return reason;
}

bool load_explained(const std::string& path, const std::string& name) {
    headless::clear_records();
    headless::set_quiet(true);
    const bool loaded = scene::loadfile(path.c_str()) == 0;
    headless::set_quiet(false);
    const int shown = headless::info_count() < headless::MaxTexts ? headless::info_count() : headless::MaxTexts;
    for (int i = 0; i < shown; ++i) {
        std::string text = headless::info_text(i);
        if (!loaded && i == shown - 1) {
            const std::string reason = load_reason(name.empty() ? path : name);
            if (!reason.empty()) text += " — " + reason;
        }
        refuse(text);
    }
    return loaded;
}

formats::Result<> write_file(const std::string& path, const void* bytes, size_t count) {
    if (is_standard(path)) {
        if (write_standard_output(bytes, count) || output_closed()) return {};
        return formats::refuse_with(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    struct stat info;
    const bool device = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    if (device && S_ISDIR(info.st_mode)) return formats::refuse_with(path + " is a folder");
    const std::string target = device ? path : path + ".part";
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return formats::refuse_with("cannot write " + path + ": " + std::strerror(errno));
    const auto* at = static_cast<const unsigned char*>(bytes);
    size_t done = 0;
    int error = 0;
    while (done < count) {
        const ssize_t wrote = ::write(fd, at + done, count - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    if (error == 0 && !device && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && !device && std::rename(target.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        if (!device) std::remove(target.c_str());
        return formats::refuse_with("cannot write " + path + ": " + std::strerror(error));
    }
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

formats::Result<std::string> read_limited(const std::string& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return formats::refuse_with("cannot open " + path + ": " + std::strerror(errno));
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const bool folder = known && S_ISDIR(info.st_mode);
        ::close(fd);
        return formats::refuse_with(path + (folder ? " is a folder" : " is not a regular file (a device or a pipe)"));
    }
    // In pieces, so that the text takes what the file holds rather than the limit.
    std::string text;
    char piece[65536];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return formats::refuse_with("cannot read " + path + ": " + std::strerror(error));
        }
        if (got == 0) break;
        if (text.size() + static_cast<size_t>(got) > limit) {
            ::close(fd);
            return formats::refuse_with(path + " is larger than " + std::to_string(limit) + " bytes");
        }
        text.append(piece, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

int voice_edition() {
    int fits[2] = {0, 0};
    for (int p = 0; p < scene::MaxPositions && p < scene::Load.entryCount; ++p) {
        if (scene::Load.EntryKind[p] != scene::VoiceEntry) continue;
        const uint32_t stored = scene::Load.pcmLength[p];
        for (int remix = 0; remix < 2; ++remix) {
            const sound::VoiceLayout& layout = sound::voice_layout(static_cast<int16_t>(remix));
            if (stored < layout.samplesAt) continue;
            // A voice of this edition declares the samples it stores (a block may be padded by a few bytes).
            const uint64_t declared = formats::be32(scene::Load.PcmStart[p] + layout.sampleCountAt) * layout.sampleBytes;
            const uint64_t held = stored - layout.samplesAt;
            if (declared <= held && held - declared < 4) ++fits[remix];
        }
    }
    if (fits[0] > fits[1]) return 0;
    if (fits[1] > fits[0]) return 1;
    return -1;
}

void warn_edition(int remix) {
    const int edition = voice_edition();
    if (edition == 1 && remix != 1) warn("looks like the later edition's data: try --remix");
    if (edition == 0 && remix == 1) warn("looks like the earlier edition's data: try without --remix");
}

}  // namespace tools
