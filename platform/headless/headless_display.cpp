// The headless display mode and messages on screen: recorded for the tests, never drawn.
#include <cstdio>
#include <mutex>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

std::mutex displayLock;
platform::DisplayMode mode;  // guarded by displayLock
int windowW = 0, windowH = 0;
char notice[headless::MaxNoticeBytes];
int noticeCount = 0;
bool noticesOn = true;

}  // namespace

namespace platform {

void set_display_mode(const DisplayMode& chosen, int width, int height) {
    std::lock_guard<std::mutex> guard(displayLock);
    mode = chosen;
    if (chosen.fit != DisplayFit::Fixed && width > 0 && height > 0) {
        windowW = width;
        windowH = height;
    }
}

void window_size(int* width, int* height) {
    std::lock_guard<std::mutex> guard(displayLock);
    *width = windowW;
    *height = windowH;
}

void show_notice(const char* text) {
    std::lock_guard<std::mutex> guard(displayLock);
    if (!noticesOn || text == nullptr) return;
    std::snprintf(notice, sizeof notice, "%s", text);
    ++noticeCount;
}

void set_notices_on(bool on) {
    std::lock_guard<std::mutex> guard(displayLock);
    noticesOn = on;
}

}  // namespace platform

namespace headless {

platform::DisplayMode display_mode() {
    std::lock_guard<std::mutex> guard(displayLock);
    return mode;
}

void set_window_size(int width, int height) {
    std::lock_guard<std::mutex> guard(displayLock);
    windowW = width;
    windowH = height;
}

const char* last_notice() {
    thread_local char copy[MaxNoticeBytes];
    std::lock_guard<std::mutex> guard(displayLock);
    std::snprintf(copy, sizeof copy, "%s", noticeCount > 0 ? notice : "");
    return copy;
}

int notice_count() {
    std::lock_guard<std::mutex> guard(displayLock);
    return noticeCount;
}

void clear_display_records() {
    std::lock_guard<std::mutex> guard(displayLock);
    mode = platform::DisplayMode{};
    windowW = windowH = 0;
    notice[0] = '\0';
    noticeCount = 0;
    noticesOn = true;
}

bool notices_on() {
    std::lock_guard<std::mutex> guard(displayLock);
    return noticesOn;
}

}  // namespace headless
