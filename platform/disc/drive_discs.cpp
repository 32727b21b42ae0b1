// The discs behind drive letters: a few disc records, each opened once for its letter, so that a game path
// "X:\NAME" reads the file NAME of the image or drive the letter stands for (a folder's files the drive map
// reads name by name), and the CD audio finds the letter's tracks.
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/disc/disc_internal.h"

namespace platform {

namespace {

struct MappedDiscs {
    std::mutex lock;
    char letter[MaxMappedDiscs];  // 0: the record is free
    Disc discs[MaxMappedDiscs];
};

MappedDiscs mapped;

char upper(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

// Caller holds the lock. The record of `letter`, or -1.
int slot_of(char letter) {
    for (int i = 0; i < MaxMappedDiscs; ++i) {
        if (mapped.letter[i] == letter) return i;
    }
    return -1;
}

}  // namespace

formats::Result<> map_drive_disc(char letter, const char* what, bool verbose) {
    formats::Refusal refusal;
    char* message = refusal.reason;
    const size_t messageSize = sizeof refusal.reason;
    letter = upper(letter);
    if (letter < 'A' || letter > 'Z') {
        disc::Message text{message, messageSize, false};
        disc::fail(text, "%c is no drive letter", letter);
        return refusal;
    }
    std::lock_guard<std::mutex> guard(mapped.lock);
    int slot = slot_of(letter);
    // The same image again (the drive map's own call after a check) keeps the disc that is open.
    if (slot >= 0 && what != nullptr && std::strcmp(mapped.discs[slot].path, what) == 0) return {};
    if (slot >= 0) {
        close_disc(&mapped.discs[slot]);
        mapped.letter[slot] = 0;
    }
    if (what == nullptr || what[0] == '\0') return {};
    slot = slot_of(0);
    if (slot < 0) {
        disc::Message text{message, messageSize, false};
        disc::fail(text, "no more than %d drive letters may have a disc", MaxMappedDiscs);
        return refusal;
    }
    if (!disc::open_disc_with(&mapped.discs[slot], what, message, messageSize, verbose)) return refusal;
    mapped.letter[slot] = letter;
    return {};
}

const Disc* drive_disc(char letter) {
    letter = upper(letter);
    std::lock_guard<std::mutex> guard(mapped.lock);
    const int slot = letter == 0 ? -1 : slot_of(letter);
    return slot < 0 ? nullptr : &mapped.discs[slot];
}

const Disc* game_path_disc(const char* path, const char** name) {
    if (path == nullptr || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\') {
        return nullptr;
    }
    const Disc* disc = drive_disc(path[0]);
    if (disc == nullptr || disc->kind == DiscKind::Folder) return nullptr;
    *name = path + 3;
    return disc;
}

}  // namespace platform
