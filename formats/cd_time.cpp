// CD time in its fields and its packed words.
#include "formats/cd_time.h"

namespace formats {

CdTime cd_time_of_frames(uint32_t frames) {
    const uint32_t minutes = frames / (60 * CdFramesPerSecond);
    return {minutes > 255 ? 255 : minutes, frames / CdFramesPerSecond % 60, frames % CdFramesPerSecond};
}

CdTime cd_time_of_ms(uint32_t ms) {
    const uint32_t minutes = ms / 60000;
    return {minutes > 255 ? 255 : minutes, ms / 1000 % 60, ms % 1000 * CdFramesPerSecond / 1000};
}

uint32_t cd_time_ms(const CdTime& time) {
    return time.minutes * 60000u + time.seconds * 1000u + time.frames * 1000u / CdFramesPerSecond;
}

double cd_time_seconds(const CdTime& time) {
    return time.minutes * 60.0 + time.seconds + time.frames / static_cast<double>(CdFramesPerSecond);
}

uint32_t pack_cd_time(const CdTime& time) {
    return (time.minutes & 0xFF) | (time.seconds & 0xFF) << 8 | (time.frames & 0xFF) << 16;
}

CdTime unpack_cd_time(uint32_t msf) { return {msf & 0xFF, (msf >> 8) & 0xFF, (msf >> 16) & 0xFF}; }

}  // namespace formats
