// Frame pacing: waits in 16 ms slices on the platform's clock, answering a stop or skip request within
// one tick, and the synchronous presentation of the frame that follows a wait.
#include "state/setting_words.h"
#include "state/play_state.h"
#include "platform/platform.h"
#include "video/video.h"

namespace video {

int wait_ticks(int16_t n) {
    const uint32_t start = platform::now_ms();
    for (;;) {
        const int16_t state = state::play_state();
        if (state < 0) return state;
        // The clock wraps like the system's 32-bit millisecond counter: the difference is what counts.
        const int32_t elapsed = static_cast<int32_t>(platform::now_ms() - start);
        const int32_t remaining = TickMs * static_cast<int32_t>(n) - elapsed;
        if (remaining > TickMs) {
            platform::sleep_ms(TickMs);
            continue;
        }
        if (remaining > 0) platform::sleep_ms(static_cast<uint32_t>(remaining));
        return 0;
    }
}

void present_now() {
    int scale = state::setting(state::Large);
    if (scale != 2) scale = 1;
    const formats::FrameSource frame{frame_pixels(), colour_table(), Layers.NarrowScreen == 1, scale};
    platform::present_frame(frame);
}

int wait_and_present(int16_t n) {
    const int r = wait_ticks(n);
    if (r < 0) return r;
    present_now();
    return 0;
}

}  // namespace video
