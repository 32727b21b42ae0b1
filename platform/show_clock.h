// The show's clock at a multiple of real time (fast-forward): the platforms' now_ms and sleep_ms read it,
// so frames, waits, voices and tracks all run faster alike and every waiting loop of the program behaves
// as at normal speed, only sooner. Platform-neutral; both builds link it.
#pragma once

#include <cstdint>

namespace platform {

// The fastest multiple of real time the show runs at.
constexpr int MaxShowSpeed = 16;

// Sets the show's speed, a whole multiple of real time from 1 to MaxShowSpeed (clamped). The clock stays
// continuous: from now on it advances `multiple` show milliseconds per real one. Any thread.
void set_show_speed(int multiple);
// The speed now set (1: real time).
int show_speed();

// The show clock in microseconds at the real time `realUs` (of a steady clock, microseconds).
uint64_t show_time_us(uint64_t realUs);
// How long, in real microseconds, a sleep of `ms` show milliseconds lasts at the speed now set.
uint64_t real_sleep_us(uint32_t ms);

}  // namespace platform
