// Messages on screen: any thread hands one in under a lock; the interface thread shows it for ShownMs
// over the picture with ImGui's background list (under the menus and boxes), so the picture's texture and the presented frame are
// never touched.
#include "platform/sdl/sdl_overlay.h"

#include <imgui.h>

#include <cstdio>
#include <mutex>

#include "platform/platform.h"

namespace window_detail {
void wake_interface();  // sdl_window.cpp
}

namespace {

constexpr int MaxNoticeBytes = 256;

std::mutex noticeLock;
char incoming[MaxNoticeBytes];  // guarded by noticeLock: the latest message handed in
bool arrived = false;           // guarded by noticeLock
bool noticesOn = true;          // guarded by noticeLock

// Interface thread only: the message on screen and when it goes.
char shown[MaxNoticeBytes];
bool showing = false;
uint32_t untilMs = 0;

// Takes a message handed in since the last look.
void take(uint32_t nowMs) {
    std::lock_guard<std::mutex> guard(noticeLock);
    if (!arrived) return;
    arrived = false;
    std::snprintf(shown, sizeof shown, "%s", incoming);
    showing = true;
    untilMs = nowMs + sdl_overlay::ShownMs;
}

bool expired(uint32_t nowMs) { return static_cast<int32_t>(nowMs - untilMs) >= 0; }

}  // namespace

namespace sdl_overlay {

bool needs_frame(uint32_t nowMs) {
    {
        std::lock_guard<std::mutex> guard(noticeLock);
        if (arrived) return true;
    }
    if (showing && expired(nowMs)) {
        showing = false;  // one frame more draws the picture without it
        return true;
    }
    return false;
}

uint32_t wait_until_change(uint32_t nowMs, uint32_t waitMs) {
    if (!showing || expired(nowMs)) return waitMs;
    const uint32_t left = untilMs - nowMs;
    return left < waitMs ? left : waitMs;
}

void draw(uint32_t nowMs, float pictureX, float pictureY) {
    take(nowMs);
    if (!showing || expired(nowMs)) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();  // under the menus and boxes, over the picture
    const ImVec2 pad(6, 3);
    const ImVec2 at(pictureX + 8, pictureY + 8);
    const ImVec2 size = ImGui::CalcTextSize(shown);
    list->AddRectFilled(at, ImVec2(at.x + size.x + 2 * pad.x, at.y + size.y + 2 * pad.y), IM_COL32(0, 0, 0, 176), 3);
    list->AddText(ImVec2(at.x + pad.x, at.y + pad.y), IM_COL32(255, 255, 255, 255), shown);
}

}  // namespace sdl_overlay

namespace platform {

void show_notice(const char* text) {
    if (text == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(noticeLock);
        if (!noticesOn) return;
        std::snprintf(incoming, sizeof incoming, "%s", text);
        arrived = true;
    }
    window_detail::wake_interface();
}

void set_notices_on(bool on) {
    std::lock_guard<std::mutex> guard(noticeLock);
    noticesOn = on;
}

}  // namespace platform
