// The scaled clock: a base pair (real, show) taken at every change of speed, so the show clock never
// jumps when the speed changes; one lock guards the pair and the speed together.
#include "platform/show_clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace platform {

namespace {

std::mutex clockLock;
uint64_t realBaseUs = 0;   // under clockLock: the real time of the last change of speed
uint64_t showBaseUs = 0;   // under clockLock: the show time then
bool based = false;        // under clockLock: the bases are set
std::atomic<int> speed{1};

uint64_t steady_us() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Caller holds clockLock. Until the first change the show clock is the real clock itself.
uint64_t show_at(uint64_t realUs) {
    if (!based) return realUs;
    const uint64_t since = realUs >= realBaseUs ? realUs - realBaseUs : 0;
    return showBaseUs + since * static_cast<uint64_t>(speed.load(std::memory_order_relaxed));
}

}  // namespace

void set_show_speed(int multiple) {
    multiple = std::clamp(multiple, 1, MaxShowSpeed);
    std::lock_guard<std::mutex> guard(clockLock);
    if (multiple == speed.load(std::memory_order_relaxed)) return;
    const uint64_t now = steady_us();
    showBaseUs = show_at(now);
    realBaseUs = now;
    based = true;
    speed.store(multiple, std::memory_order_relaxed);
}

int show_speed() { return speed.load(std::memory_order_relaxed); }

uint64_t show_time_us(uint64_t realUs) {
    std::lock_guard<std::mutex> guard(clockLock);
    return show_at(realUs);
}

uint64_t real_sleep_us(uint32_t ms) { return uint64_t{ms} * 1000 / static_cast<uint64_t>(show_speed()); }

}  // namespace platform
