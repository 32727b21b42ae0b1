// The messages on screen of our own, each from one call (the volume, the speed, fullscreen, a disc mapped,
// a track file not found): any part of the program, or any thread, shows one through these, and
// platform::show_notice draws it (the window) or records it (headless).
#pragma once

#include <cstdint>

namespace platform {

// The volume of the voices and the music, 0 to 100 %, or muted.
void notice_volume(int voicesPercent, int musicPercent, bool muted);
// The show's speed as a multiple of real time (1: normal).
void notice_speed(int multiple);
// The disc now in use: its folder, image or drive.
void notice_disc_mapped(const char* where);
// A CD audio track with no file in the track folder (or no such track on the disc).
void notice_track_missing(int track);

}  // namespace platform
