// CD audio: one track at a time, played once from its first frame to its end through the platform's CD
// device; the end notice closes the device. Every failure is silent.
#include "formats/cd_time.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace sound {

namespace {

// The device is taken out of CdDevice in one exchange before it is stopped or closed, so that the
// playback thread and the interface thread's notice never both close one device, and a notice can never
// clear the identifier of a device opened after the one it names.
uint32_t take_device() { return CdDevice.exchange(0, std::memory_order_relaxed); }
void set_device(uint32_t device) { CdDevice.store(device, std::memory_order_relaxed); }

}  // namespace

int play_track(uint8_t track) {
    if (const uint32_t old = take_device(); old != 0) {
        platform::cd_stop(old, true);
        platform::cd_close(old);
    }
    const uint32_t device = platform::cd_open();
    if (device == 0) return 0;
    set_device(device);
    uint32_t length = 0;
    // The length comes back packed as MSF; the play takes TMSF from the start to that length.
    const bool playing = platform::cd_set_tmsf_format(device) && platform::cd_track_length(device, track, &length) &&
                         platform::cd_play(device, formats::pack_tmsf(track, {0, 0, 0}),
                                           formats::pack_tmsf(track, formats::unpack_cd_time(length)));
    if (!playing) {
        // Unless the device's own notice came first and closed it already.
        uint32_t expected = device;
        if (CdDevice.compare_exchange_strong(expected, 0, std::memory_order_relaxed)) platform::cd_close(device);
    }
    return 0;
}

int stop_cd() {
    if (const uint32_t device = take_device(); device != 0) {
        platform::cd_stop(device, false);
        platform::cd_close(device);
    }
    return 0;
}

void cd_notice(uint32_t device) {
    // A notice of a play that play_track or stop_cd has already stopped may arrive after the next device
    // was opened; every open has a fresh identifier, so only the current device's own notice closes it.
    uint32_t expected = device;
    if (device == 0 || !CdDevice.compare_exchange_strong(expected, 0, std::memory_order_relaxed)) return;
    platform::cd_close(device);
}

}  // namespace sound
