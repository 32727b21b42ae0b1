// Fast-forward: while its key is held, or after its toggle key, the show runs at a multiple of real time
// (the store's value "FastForwardSpeed", 2 to 16, 4 by default) through the platform's show clock, so
// frames, waits, voices and tracks keep in step and the sound is muted meanwhile. A choice waiting for
// the player always runs at real time, so that nothing of it is rushed. Interface thread only.
#pragma once

namespace app {

constexpr int DefaultFastForwardSpeed = 4;
constexpr const char* FastForwardSpeedValue = "FastForwardSpeed";

// Reads the speed from the store (a missing value or one outside 2 to 16 gives the default) and sets
// real time.
void load_fast_forward();
// The fast-forward key went down (held) or up.
void fast_forward_hold(bool down);
// The toggle key: on until pressed again.
void fast_forward_toggle();
// Sets the show's speed from the keys and the play state: the multiple while fast-forward is wanted and
// no choice waits, else real time. The window's loop calls it after every event and while it waits.
void update_fast_forward();
// Whether fast-forward is wanted (held or toggled on), and the multiple it runs at.
bool fast_forward_wanted();
int fast_forward_speed();

}  // namespace app
