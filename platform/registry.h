// The store: the stand-in for the registry key "Software\Hobrin\Pelora" of the current user, kept as one
// text file in the Windows registry export format, so that the same key exported from Windows reads as it
// is. Platform-neutral: both builds link it; the settings and the saved games reach it downwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Value kinds of write_value: 1 binary (REG_BINARY, any length), 2 a 32-bit number (REG_DWORD, 4 bytes).
enum : int { BinaryValue = 1, NumberValue = 2 };

// The store's file: `path`, or, for nullptr or "", $XDG_CONFIG_HOME/pelora/pelora.reg (default
// ~/.config/pelora/pelora.reg). Read lazily at the next access.
void set_store_path(const char* path);
// The file in use, as set_store_path resolved it.
const char* store_path();

// Writes a value: kind 1 stores `size` bytes, kind 2 stores 4 bytes whatever `size` says, any other kind
// nothing. The file is replaced atomically. Always returns 0: failures are not reported.
int write_value(int kind, const char* name, const void* data, uint32_t size);
// Reads a value's bytes into `buffer`. Returns -1 when the key or the value is missing or the value is
// larger than `capacity`, else 0; the stored kind is not examined. `size`, when given, receives the
// value's length in bytes on success.
int read_value(const char* name, void* buffer, uint32_t capacity, uint32_t* size = nullptr);
// Deletes a value. Returns -1 when the key does not exist, else 0.
int delete_value(const char* name);

}  // namespace platform
