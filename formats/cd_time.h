// CD time: minutes, seconds and frames of 1/75 s, and the packing the CD service speaks: MSF (minutes,
// seconds, frames from the lowest byte up), and TMSF (a track number in the lowest byte, then the same).
#pragma once

#include <cstdint>

namespace formats {

constexpr uint32_t CdFramesPerSecond = 75;

struct CdTime {
    uint32_t minutes;
    uint32_t seconds;  // 0 to 59
    uint32_t frames;   // 0 to 74
};

// The time of `frames` frames; minutes are held to 255, the most their byte packs.
CdTime cd_time_of_frames(uint32_t frames);
// The time of `ms` milliseconds, the frames rounded down; minutes held to 255.
CdTime cd_time_of_ms(uint32_t ms);
// The time in milliseconds (frames rounded down) and in seconds.
uint32_t cd_time_ms(const CdTime& time);
double cd_time_seconds(const CdTime& time);

// Packs a time as MSF (each field's low byte) and unpacks one.
uint32_t pack_cd_time(const CdTime& time);
CdTime unpack_cd_time(uint32_t msf);
// The same with the track in the lowest byte (TMSF); the track of a TMSF word is its lowest byte.
inline uint32_t pack_tmsf(uint8_t track, const CdTime& time) { return track | pack_cd_time(time) << 8; }
inline CdTime unpack_tmsf(uint32_t tmsf) { return unpack_cd_time(tmsf >> 8); }

}  // namespace formats
