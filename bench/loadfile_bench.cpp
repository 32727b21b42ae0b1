// loadfile of the largest scene file the stores allow, against reading the same file's bytes (open, read
// whole into a buffer, close) from the page cache.
//
// The file: 50 blocks, 48 scenes and 2 voice blocks. Every scene's data part is 230,000 bytes, the most a
// block may carry; together the scenes decode to 1,200,000 bytes of cell patterns and 97 frame maps
// (993,280 of the MapBuffer's 1,000,000 bytes: a 98th would not fit), and store 18,000 bytes of sprite
// records and 21,000 bytes of programs, each store filled to (or, for maps, near) its end. What a data
// part holds beyond the program is ignored bytes. The two voice blocks fill the 2,600,000-byte PCM bank.
// Each scene's patterns take the shorter code, which for drawn art is the nibble-run code. The same
// decoded data in fewer scenes would make a smaller file and so a higher ratio to its read time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/scene_writer.h"
#include "bench/bench_inputs.h"
#include "bench/benchmarks.h"
#include "scene/scene.h"

namespace bench {

namespace {

constexpr int VoiceBlocks = 2;
constexpr int Scenes = scene::MaxPositions - VoiceBlocks;
constexpr size_t VoiceBytes = scene::PcmBankSize / VoiceBlocks;
constexpr size_t FrameMaps = scene::MapBufferSize / (2 * MapWordCount);
static_assert(VoiceBytes * VoiceBlocks == scene::PcmBankSize);
static_assert(FrameMaps <= static_cast<size_t>(Scenes) * scene::MaxFrameMaps);

// `total` split into `parts` multiples of `unit`, as evenly as they go.
std::vector<size_t> split(size_t total, size_t parts, size_t unit) {
    check(total % unit == 0, "split: the total is no multiple of the unit");
    const size_t units = total / unit;
    std::vector<size_t> out(parts, units / parts * unit);
    for (size_t i = 0; i < units % parts; ++i) out[i] += unit;
    return out;
}

// Sprites whose records take exactly `bytes` (even, at least 10): 4 x 3-cell sprites while another fits
// after them, then one a cell wide and as tall as the rest allows.
std::vector<authoring::SpriteSource> sprites_of(Rng& rng, size_t bytes) {
    constexpr size_t Record = 10 + 2 * 4 * 3;
    std::vector<authoring::SpriteSource> sprites;
    auto add = [&](uint16_t widthCells, uint16_t heightCells) {
        authoring::SpriteSource s;
        s.x = static_cast<uint16_t>(rng.range(0, 4095));
        s.y = static_cast<uint16_t>(rng.range(0, 4095));
        s.widthPixels = static_cast<uint16_t>(widthCells * 8);
        s.heightPixels = static_cast<uint16_t>(heightCells * 8);
        for (int i = 0; i < widthCells * heightCells; ++i) s.cellWords.push_back(static_cast<uint16_t>(rng.range(0, 780)));
        sprites.push_back(std::move(s));
    };
    for (; bytes >= Record + 10; bytes -= Record) add(4, 3);
    add(1, static_cast<uint16_t>((bytes - 10) / 2));
    check(sprites.size() <= static_cast<size_t>(scene::MaxSprites), "too many sprites in a scene");
    return sprites;
}

class LargestFile {
public:
    LargestFile() {
        Rng rng(5);
        const std::vector<size_t> patternBytes = split(scene::PatternBufferSize, Scenes, CellBytes);
        const std::vector<size_t> mapCounts = split(FrameMaps, Scenes, 1);
        const std::vector<size_t> spriteBytes = split(scene::SpriteBufferSize, Scenes, 2);
        const std::vector<size_t> programBytes = split(scene::DirectiveBufferSize, Scenes, 1);

        std::vector<authoring::BlockSource> blocks;
        int sceneIndex = 0;
        for (int p = 0; p < scene::MaxPositions; ++p) {
            authoring::BlockSource block;
            if (p % (scene::MaxPositions / VoiceBlocks) == scene::MaxPositions / VoiceBlocks - 1) {
                // Voice: an 8-bit waveform; the loader copies it unchanged.
                block.kind = 0x8;
                for (size_t i = 0; i < VoiceBytes; ++i) block.bytes.push_back(static_cast<uint8_t>(128 + ((i * 7) % 64) - 32));
                pcm.insert(pcm.end(), block.bytes.begin(), block.bytes.end());
            } else {
                const int s = sceneIndex++;
                authoring::SceneSource source;
                for (uint8_t& c : source.colours) c = static_cast<uint8_t>(rng.range(0, 0x77));
                source.patterns = picture_cells(rng, patternBytes[s] / CellBytes);
                for (size_t m = 0; m < mapCounts[s]; ++m) source.frameMaps.push_back(structured_map(rng, static_cast<uint16_t>(rng.range(0, 200))));
                source.sprites = sprites_of(rng, spriteBytes[s]);
                // Program bytes are copied, not interpreted, by the loader.
                for (size_t i = 0; i < programBytes[s]; ++i) source.program.push_back(static_cast<uint8_t>(rng.range(0, 255)));

                patterns.insert(patterns.end(), source.patterns.begin(), source.patterns.end());
                for (const auto& map : source.frameMaps) maps.insert(maps.end(), map.begin(), map.end());
                block.bytes = authoring::write_scene_block(source);
                check(block.bytes.size() <= scene::BlockHeadBytes + scene::ReadBufferSize, "a scene does not fit its data part");
                block.bytes.resize(scene::BlockHeadBytes + scene::ReadBufferSize, 0xA5);  // ignored trailing bytes
            }
            blocks.push_back(std::move(block));
        }
        const std::vector<uint8_t> bytes = authoring::write_scene_file(blocks);
        size = bytes.size();

        std::string folderTemplate = (std::filesystem::temp_directory_path() / "pelora-bench-XXXXXX").string();
        check(::mkdtemp(folderTemplate.data()) != nullptr, "cannot make a temporary folder");
        folder = folderTemplate;
        path = (folder / "LARGEST.DAT").string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        check(!out.fail(), "cannot write the scene file");
    }
    ~LargestFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    LargestFile(const LargestFile&) = delete;
    LargestFile& operator=(const LargestFile&) = delete;

    // A load, checked: every store holds what the file carries, to its end.
    void check_load() const {
        const char* const what = "loadfile did not load the largest scene file whole";
        check(scene::loadfile(path.c_str()) == 0, what);
        check(scene::Load.LastPosition == scene::MaxPositions, what);
        check(scene::Load.PatternCursor == scene::stores.PatternBuffer + scene::PatternBufferSize, what);
        check(scene::Load.MapCursor == scene::stores.MapBuffer + maps.size(), what);
        check(scene::Load.SpriteCursor == scene::stores.SpriteBuffer + scene::SpriteBufferSize, what);
        check(scene::Load.ProgramEnd[scene::MaxPositions] == scene::stores.DirectiveBuffer + scene::DirectiveBufferSize, what);
        check(scene::Load.PcmCursor == scene::stores.PcmBank + scene::PcmBankSize, what);
        check(std::memcmp(scene::stores.PatternBuffer, patterns.data(), patterns.size()) == 0, what);
        check(std::memcmp(scene::stores.MapBuffer, maps.data(), 2 * maps.size()) == 0, what);
        check(std::memcmp(scene::stores.PcmBank, pcm.data(), pcm.size()) == 0, what);
    }

    std::filesystem::path folder;
    std::string path;
    size_t size = 0;
    std::vector<uint8_t> patterns;  // what the load must leave in the stores
    std::vector<uint16_t> maps;
    std::vector<uint8_t> pcm;
};

// Made on first use and removed at exit.
const LargestFile& largest_file() {
    static const LargestFile file;
    return file;
}

void report(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetLabel("file " + std::to_string(bytes) + " B");
}

void read_file(benchmark::State& state) {
    const LargestFile& file = largest_file();
    static std::vector<uint8_t> buffer(file.size);  // allocated and touched once, outside the timing
    for (auto _ : state) {
        const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        check(fd >= 0, "cannot open the scene file");
        size_t done = 0;
        while (done < file.size) {
            const ssize_t got = ::read(fd, buffer.data() + done, file.size - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        ::close(fd);
        check(done == file.size, "the scene file was not read whole");
        benchmark::ClobberMemory();
    }
    report(state, file.size);
}

void load_file(benchmark::State& state) {
    const LargestFile& file = largest_file();
    file.check_load();
    bool ok = true;
    for (auto _ : state) ok &= scene::loadfile(file.path.c_str()) == 0;
    check(ok, "a timed loadfile failed");
    report(state, file.size);
}

}  // namespace

void register_loadfile_benchmarks() {
    timed(benchmark::RegisterBenchmark("read_file/largest", read_file), benchmark::kMillisecond);
    timed(benchmark::RegisterBenchmark("loadfile/largest", load_file), benchmark::kMillisecond);
}

}  // namespace bench
