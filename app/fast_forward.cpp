// The fast-forward keys' state and the one place that sets the show's speed.
#include "app/fast_forward.h"

#include "formats/bytes.h"
#include "platform/notices.h"
#include "platform/registry.h"
#include "platform/show_clock.h"
#include "state/play_state.h"

namespace app {

namespace {

bool held = false;
bool toggled = false;
int speed = DefaultFastForwardSpeed;

}  // namespace

void load_fast_forward() {
    speed = DefaultFastForwardSpeed;
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (platform::read_value(FastForwardSpeedValue, bytes, sizeof bytes) == 0) {
        const uint32_t stored = formats::le32(bytes);
        if (stored >= 2 && stored <= static_cast<uint32_t>(platform::MaxShowSpeed)) speed = static_cast<int>(stored);
    }
    held = toggled = false;
    platform::set_show_speed(1);
}

namespace {

// A message on screen when the speed the user asks for changes (not at every repeat of a held key).
void tell_speed(bool wantedBefore) {
    if (fast_forward_wanted() != wantedBefore) platform::notice_speed(fast_forward_wanted() ? speed : 1);
}

}  // namespace

void fast_forward_hold(bool down) {
    const bool before = fast_forward_wanted();
    held = down;
    update_fast_forward();
    tell_speed(before);
}

void fast_forward_toggle() {
    const bool before = fast_forward_wanted();
    toggled = !toggled;
    update_fast_forward();
    tell_speed(before);
}

void update_fast_forward() {
    const bool fast = fast_forward_wanted() && state::play_state() != state::AwaitingChoice;
    platform::set_show_speed(fast ? speed : 1);
}

bool fast_forward_wanted() { return held || toggled; }
int fast_forward_speed() { return speed; }

}  // namespace app
