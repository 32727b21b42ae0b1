// The window's input and control words, written by the interface thread and read by the playback thread
// (the choice menu and the saved games). A leaf header at the bottom of the house: it includes nothing of
// the project. Every access is one relaxed access of the word's own width.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace state {

// Values of ClickKind.
enum : int16_t { NoClick = 0, LeftClick = 1, RightClick = 2 };

inline std::atomic<int16_t> PendingKey{0};     // virtual-key code of the last key pressed in a choice; 0 none
inline std::atomic<int16_t> ClickKind{NoClick};  // 0 none, 1 left click, 2 right click (in a choice)
inline std::atomic<int16_t> MouseX{0};         // last mouse position in client pixels (scaled by Large)
inline std::atomic<int16_t> MouseY{0};
inline std::atomic<int32_t> PlaySeconds{0};    // counted once a second by the window's timer
inline std::atomic<int32_t> ClosePending{0};   // 1 once the user closed the window while playback ran

template <typename T>
inline T word(const std::atomic<T>& value) { return value.load(std::memory_order_relaxed); }
template <typename T>
inline void set_word(std::atomic<T>& value, std::type_identity_t<T> v) { value.store(v, std::memory_order_relaxed); }

}  // namespace state
