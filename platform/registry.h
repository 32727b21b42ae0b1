// The store: the stand-in for the registry key "Software\Hobrin\Pelora" of the current user, kept as one
// text file in the Windows registry export format, so that the same key exported from Windows reads as it
// is. Platform-neutral: both builds link it; the settings and the saved games reach it downwards.
//
// The file is read again at every access and replaced atomically at every change; everything in it that
// is not a value of the key (other keys, comments, other value kinds) is written back as it was. Its size
// is fixed: a file longer than MaxStoreBytes is read only as far as that and never rewritten, and a
// change that would make the file longer is not made. All calls may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/registry_text.h"

namespace platform {

// Value kinds of write_value: 1 binary (REG_BINARY, any length), 2 a 32-bit number (REG_DWORD, 4 bytes).
enum : int { BinaryValue = 1, NumberValue = 2 };

// The largest store file, in bytes, read or written.
constexpr size_t MaxStoreBytes = 256 * 1024;
// The longest value name, in bytes, that write_value stores: the longest the store's text reads back.
constexpr size_t MaxValueNameBytes = formats::regtext::MaxNameBytes;
// The longest store path.
constexpr size_t MaxStorePath = 4096;

// The store's file: `path`, or, for nullptr or "", $XDG_CONFIG_HOME/pelora/pelora.reg (default
// ~/.config/pelora/pelora.reg). Read lazily at the next access. A path too long to keep disables the store
// (every read fails, every write is dropped) rather than using a shortened name.
void set_store_path(const char* path);
// The file in use, as set_store_path resolved it ("" when the store is disabled). Valid until the next
// set_store_path.
const char* store_path();

// Writes a value: kind 1 stores `size` bytes, kind 2 stores the 4 bytes at `data` whatever `size` says,
// any other kind nothing. The file is replaced atomically; the default folder is created when missing.
// Always returns 0: failures are not reported to the caller (a line on stderr names the first of them).
int write_value(int kind, const char* name, const void* data, uint32_t size);
// Reads a value's bytes into `buffer`. Returns -1 when the key or the value is missing or the value is
// larger than `capacity`, else 0; the stored kind is not examined. `size`, when given, receives the
// value's length in bytes on success. On failure the buffer is left as it was.
int read_value(const char* name, void* buffer, uint32_t capacity, uint32_t* size = nullptr);
// Deletes a value. Returns -1 when the key does not exist, else 0.
int delete_value(const char* name);

// For a process about to end at once (its display gone): waits at most `ms` for a write of the store in
// progress to finish, then keeps every later access out for good, so that nothing is left half-done.
// False when a write was still running after `ms`.
bool hold_store_writes(uint32_t ms);

}  // namespace platform
