// The six setting words (Remix, FrameSkip, PcmOff, LoopPlay, CdDrive, Large), read directly by everything
// that obeys them; their place in the store and their dialog are app/settings_dialog.h's. A leaf header
// at the bottom of the house: it includes nothing of the project. The interface thread writes them (settings dialog,
// command line); the playback thread reads them; every access is one relaxed 16-bit access.
#pragma once

#include <atomic>
#include <cstdint>

namespace state {

inline std::atomic<int16_t> Remix{0};      // 1 selects the later data edition
inline std::atomic<int16_t> FrameSkip{1};  // 1 lets the frame step drop frames to keep time
inline std::atomic<int16_t> PcmOff{0};     // 1 keeps voices silent
inline std::atomic<int16_t> LoopPlay{0};   // 1 makes file mode repeat the file
inline std::atomic<int16_t> CdDrive{16};   // drive letter of the game disc: 'A' + CdDrive
inline std::atomic<int16_t> Large{1};      // display scale, 1 or 2

inline int16_t setting(const std::atomic<int16_t>& value) { return value.load(std::memory_order_relaxed); }
inline void set_setting(std::atomic<int16_t>& value, int16_t v) { value.store(v, std::memory_order_relaxed); }

}  // namespace state
