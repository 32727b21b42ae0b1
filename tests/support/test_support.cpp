// Shared helpers of the tests.
#include "tests/support/test_support.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <stdexcept>
#include <unistd.h>

#include "app/buffers.h"
#include "platform/headless/headless.h"

namespace test_support {

// The records are cleared last, so anything recorded while the buffers are allocated is forgotten
// too.
void fresh_platform() {
    headless::set_quiet(true);
    if (app::allocate_shared_buffers() != 0) throw std::runtime_error("the shared buffers could not be allocated");
    headless::clear_records();
}

TempDir::TempDir() {
    static std::atomic<int> serial{0};
    // The process id keeps test programs running side by side apart, and the serial keeps apart
    // the folders of one process.
    path_ = std::filesystem::temp_directory_path() /
            ("pelora-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // A folder left by an ended process that had the same id would otherwise bring its old files
    // into this test.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports a failure there instead of throwing; a throw out of a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The name may lead into a subfolder, as "busy/notes.txt" does, but that subfolder must exist
// already: an ofstream creates none.
std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ToolRun run_program(const std::string& program, const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = "'" + program + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    // Both files are read back at once, because the next run in the same folder overwrites them.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

int replaces_of(const std::filesystem::path& file, const std::function<void()>& action) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The moves away are watched too, so that two moves onto the name are never adjacent events, which
    // the kernel would merge into one.
    if (watch < 0 || ::inotify_add_watch(watch, file.parent_path().c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        throw std::runtime_error("cannot watch " + file.parent_path().string());
    }
    action();
    int count = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && file.filename() == e->name) ++count;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    ::close(watch);
    return count;
}

// Loudness cancels out: source {1, 2} against left samples {2, 4} gives both = 10, a = 20, b = 5,
// and 10 / sqrt(100) = 1.
double correlation(const std::vector<int16_t>& stereo, size_t at, const std::vector<int16_t>& source, size_t count) {
    double both = 0, a = 0, b = 0;
    for (size_t i = 0; i < count && i < source.size() && 2 * (at + i) < stereo.size(); ++i) {
        const double m = stereo[2 * (at + i)], s = source[i];
        both += m * s;
        a += m * m;
        b += s * s;
    }
    return a > 0 && b > 0 ? both / std::sqrt(a * b) : 0;
}

std::vector<std::string> info_texts() {
    std::vector<std::string> texts;
    const int count = headless::info_count();
    // The count may exceed the number of texts kept, so reading stops at MaxTexts.
    const int kept = count < headless::MaxTexts ? count : headless::MaxTexts;
    for (int i = 0; i < kept; ++i) texts.emplace_back(headless::info_text(i));
    return texts;
}

}  // namespace test_support

namespace test_support {

authoring::SceneSource small_scene() {
    authoring::SceneSource scene;
    for (int i = 0; i < 64; ++i) scene.colours[2 * i + 1] = static_cast<uint8_t>(i);
    scene.patterns.assign(64, 0);
    // Cell 0 stays blank, and cell 1 gets the bytes 0x32 to 0x51.
    for (int i = 32; i < 64; ++i) scene.patterns[i] = static_cast<uint8_t>(0x12 + i);
    std::vector<uint16_t> map(80 * 64);
    // Even words name cell 0 and odd words cell 1.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i % 2);
    scene.frameMaps = {map};
    scene.program = {0x80, 0x00};
    return scene;
}

std::string write_scene_file(const TempDir& dir, const std::string& name, const std::vector<authoring::BlockSource>& blocks) {
    return dir.write(name, authoring::write_scene_file(blocks));
}

}  // namespace test_support
