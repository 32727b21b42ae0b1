// Shared helpers of the tests.
#include "tests/support/test_support.h"

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "app/buffers.h"
#include "platform/headless/headless.h"

namespace test_support {

void fresh_platform() {
    headless::set_quiet(true);
    if (app::allocate_shared_buffers() != 0) throw std::runtime_error("the shared buffers could not be allocated");
    headless::clear_records();
}

TempDir::TempDir() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pelora-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

std::vector<std::string> info_texts() {
    std::vector<std::string> texts;
    const int count = headless::info_count();
    const int kept = count < headless::MaxTexts ? count : headless::MaxTexts;
    for (int i = 0; i < kept; ++i) texts.emplace_back(headless::info_text(i));
    return texts;
}

}  // namespace test_support
