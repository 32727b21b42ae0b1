// pelora-tool build over the files a manifest names, made by the target in a fresh folder: the input's
// first part says what each of up to eight files f0 to f7 (.wav, .png, .asm or .bin) is — bytes given,
// a well-formed WAVE or indexed PNG with some of its bytes changed (short and odd ones), a folder, a
// FIFO, a link to /dev/zero, a missing file, or a file larger than the bound — and the rest is the
// manifest's text. The build must refuse what it cannot read with its reason, never hang, and write
// nothing but its output file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/file_read.h"
#include "authoring/wave_file.h"
#include "fuzz/fuzz_support.h"
#include "formats/png_file.h"
#include "tools/command.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    const uint8_t* at;
    const uint8_t* end;
    uint8_t byte() { return at < end ? *at++ : 0; }
};

std::vector<uint8_t> slurp(const std::string& path) {
    std::string bytes;
    authoring::read_regular_file(path, authoring::NamedFileLimit, bytes, path);
    return {bytes.begin(), bytes.end()};
}

// A well-formed file of each kind the builder reads, to be damaged.
const std::vector<uint8_t>& wave_template() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<int16_t> samples(400);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 40) * 800 - 16000);
        const std::string path = fuzz::temp_path("template.wav");
        (void)authoring::write_wave(path, 16000, samples);
        return slurp(path);
    }();
    return bytes;
}

const std::vector<uint8_t>& picture_template(bool map) {
    static std::vector<uint8_t> made[2];
    std::vector<uint8_t>& bytes = made[map ? 1 : 0];
    if (bytes.empty()) {
        formats::IndexedImage image;
        image.width = map ? 640 : 16;
        image.height = map ? 512 : 16;
        image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>((map ? 32 : 16) + (i / 8) % 16);
        image.palette.assign(3 * 64, 0x80);
        const std::string path = fuzz::temp_path(map ? "template-map.png" : "template-sprite.png");
        formats::write_png(path, image);
        bytes = slurp(path);
    }
    return bytes;
}

void put(const fs::path& path, const std::vector<uint8_t>& bytes) { fuzz::write_file(path.string(), bytes.data(), bytes.size()); }

// A template with the input's changes: a length to cut it to, then pairs of (offset, byte).
std::vector<uint8_t> damaged(std::vector<uint8_t> bytes, Input& in) {
    const uint8_t cut = in.byte();
    if (cut != 0 && cut < 200) bytes.resize(bytes.size() * cut / 200);
    const int changes = in.byte() % 8;
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const size_t at = (static_cast<size_t>(in.byte()) * 256 + in.byte()) % (bytes.size() < 64 ? bytes.size() : 64 + bytes.size() / 64);
        bytes[at % bytes.size()] = in.byte();
    }
    return bytes;
}

void make(const fs::path& path, uint8_t kind, Input& in) {
    switch (kind % 8) {
        case 0: {  // the bytes given
            const size_t length = in.byte();
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < length && in.at < in.end; ++i) bytes.push_back(in.byte());
            put(path, bytes);
            break;
        }
        case 1: put(path, damaged(wave_template(), in)); break;
        case 2: put(path, damaged(picture_template(in.byte() % 2 == 0), in)); break;
        case 3: fs::create_directories(path); break;
        case 4: ::mkfifo(path.c_str(), 0600); break;
        case 5: ::symlink("/dev/zero", path.c_str()); break;
        case 6: break;  // missing
        case 7: {       // one byte over the bound, sparse
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                if (::ftruncate(fd, static_cast<off_t>(authoring::NamedFileLimit + 1)) != 0) {
                }
                ::close(fd);
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The shared buffers, as pelora-tool allocates them at its start (pictures are read against the
    // colour table the scene's colours make).
    fuzz::start_platform();
    static const fs::path base = fuzz::temp_path("files");
    static const char* const extensions[] = {".wav", ".png", ".asm", ".bin"};
    wave_template();
    picture_template(false);
    picture_template(true);
    std::error_code error;
    fs::remove_all(base, error);
    const fs::path folder = base / "in";
    const fs::path outFolder = base / "out";
    fs::create_directories(folder);
    fs::create_directories(outFolder);
    Input in{data, data + size};
    const int files = in.byte() % 9;
    for (int i = 0; i < files; ++i) {
        const uint8_t kind = in.byte();
        make(folder / ("f" + std::to_string(i) + extensions[(kind / 8) % 4]), kind, in);
    }
    const fs::path manifest = folder / "m.toml";
    put(manifest, std::vector<uint8_t>(in.at, in.end));
    const fs::path out = outFolder / "OUT.DAT";
    // pelora-tool build MANIFEST -o OUT -q, parsed and run as the tool does.
    CLI::App app;
    tools::BuildCommand.add_options(*app.add_subcommand("build"));
    const std::string manifestArg = manifest.string(), outArg = out.string();
    const char* argv[] = {"pelora-tool", "build", manifestArg.c_str(), "-o", outArg.c_str(), "-q"};
    try {
        app.parse(6, argv);
    } catch (const CLI::ParseError&) {
        __builtin_trap();
    }
    const int status = tools::BuildCommand.run();
    if (status != 0 && status != 1) __builtin_trap();
    // A refusal writes nothing; a build writes its file and nothing else.
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(outFolder)) {
        if (entry.path() != out) __builtin_trap();
        ++written;
    }
    if (written != (status == 0 ? 1u : 0u)) __builtin_trap();
    return 0;
}
