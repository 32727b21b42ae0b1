// The store: the stand-in for the registry key "Software\Hobrin\Pelora" of the current user, kept as one
// text file in the Windows registry export format, so that the same key exported from Windows reads as it
// is. Platform-neutral: both builds link it; the settings and the saved games reach it downwards.
//
// The file is read again at every access and replaced atomically at every change: a batch of values (one
// saved game, the settings of one "終了") is one replace, so a kill at any moment leaves the file before
// the batch or after it. Every read-change-write holds an advisory lock (flock on "FILE.lock" beside the
// file), so that two programs saving into one store both land. Everything in the file that is not a value
// of the key (other keys, comments, other value kinds) is written back as it was. A file longer than
// MaxStoreBytes is read only as far as that and never rewritten, and a change that would make the file
// longer is refused whole. Temporary files of a writer that was killed are removed at the next start
// (the first access after set_store_path) and by every write. All calls may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/registry_text.h"

namespace platform {

// The longest store path.
constexpr size_t MaxStorePath = 4096;

// Value kinds of write_value: 1 binary (REG_BINARY, any length), 2 a 32-bit number (REG_DWORD, 4 bytes).
enum : int { BinaryValue = 1, NumberValue = 2 };

// The largest store file, in bytes, read or written: a key exported whole from Windows fits many times.
constexpr size_t MaxStoreBytes = 32 * 1024 * 1024;
// The most values of one batch.
constexpr size_t MaxBatchValues = 16;
// Room for the reason of a failed change, including the store's path.
constexpr size_t MaxStoreReason = MaxStorePath + 160;
// The longest value name, in bytes, that write_value stores.
constexpr size_t MaxValueNameBytes = formats::regtext::MaxNameBytes;

// The store's file: `path`, or, for nullptr or "", $XDG_CONFIG_HOME/pelora/pelora.reg (default
// ~/.config/pelora/pelora.reg). Read lazily at the next access. A path too long to keep disables the store
// (every read fails, every write is dropped) rather than using a shortened name.
void set_store_path(const char* path);
// The file in use, as set_store_path resolved it ("" when the store is disabled). Valid until the next
// set_store_path.
const char* store_path();

// One value of a batch: kind 1 stores `size` bytes, kind 2 the 4 bytes at `data` whatever `size` says.
struct StoreValue {
    int kind;
    const char* name;
    const void* data;
    uint32_t size;
};
// Writes every value of the batch (at most MaxBatchValues, distinct names, each a kind above and a name
// of 1 to MaxValueNameBytes bytes without control codes) in one atomic replace of the file, under the
// store's lock; the default folder is created when missing. Returns 0 when all landed; -1 when none did,
// with the plain reason in `why` ("the disk is full", "the store file is read-only", ...) and the store's
// path, also written once on stderr until a write succeeds. A store reached through a dangling symbolic
// link is created at the link's target; a read-only store is refused, not replaced. From the first write
// on, SIGXFSZ is ignored, so that a file-size limit ends a write with its reason rather than the process.
int write_values(const StoreValue* values, size_t count, char* why = nullptr, size_t whySize = 0);
// write_values of one value. Always returns 0: failures are not reported to the caller.
int write_value(int kind, const char* name, const void* data, uint32_t size);

// One value of a batch read: `size` receives its length and `found` whether it could be read.
struct StoreRead {
    const char* name;
    void* buffer;
    uint32_t capacity;
    uint32_t size;
    bool found;
};
// Reads the values from one reading of the file, so that they belong to one state of it, as read_value
// reads each. Returns how many were found.
size_t read_values(StoreRead* reads, size_t count);
// Reads a value's bytes into `buffer`. Returns -1 when the key or the value is missing or the value is
// larger than `capacity`, else 0; the stored kind is not examined. `size`, when given, receives the
// value's length in bytes on success. On failure the buffer is left as it was.
int read_value(const char* name, void* buffer, uint32_t capacity, uint32_t* size = nullptr);
// Deletes a value. Returns -1 when the key does not exist, else 0.
int delete_value(const char* name);

// The name of the store's lock file for a store file `path` ("PATH.lock"); false when it does not fit.
bool store_lock_path(const char* path, char* out, size_t size);
// Whether `name` (a file name without its folder) is a temporary file of the store file named `base`.
bool is_store_temporary(const char* name, const char* base);
// For a process about to end at once (its display gone): waits at most `ms` for a write of the store in
// progress to finish, then keeps every later access out for good, so that nothing is left half-done.
// False when a write was still running after `ms`.
bool hold_store_writes(uint32_t ms);

}  // namespace platform
