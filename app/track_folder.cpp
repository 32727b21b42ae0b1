// use_disc_track_folder and use_file_track_folder over the drive map.
#include "app/track_folder.h"

#include <cstdio>
#include <cstring>

#include "platform/disc_source.h"
#include "platform/drive_map.h"
#include "platform/platform.h"
#include "state/setting_words.h"

namespace app {

namespace {

// Picks the source of the audio tracks for a playback: first the disc mapped to the CdDrive
// letter, then that drive's folder, and in file mode the scene file's own folder. Each step is
// tried only when the one before gives nothing.
char folder[4096];

char disc_letter() {
    const int16_t drive = state::setting(state::CdDrive);
    // A setting outside 0 to 25 falls back to 16, drive Q.
    return static_cast<char>('A' + (drive >= 0 && drive < 26 ? drive : 16));
}

const char* disc_folder() { return platform::drive_source(disc_letter()); }

// A disc image or a drive plays its own audio tracks; a folder its track files.
bool use_disc_tracks() {
    const platform::Disc* disc = platform::drive_disc(disc_letter());
    platform::set_cd_disc(disc);
    return disc != nullptr;
}

}  // namespace

void use_disc_track_folder() {
    if (!use_disc_tracks()) platform::set_track_folder(disc_folder());
}

void use_file_track_folder(const char* scenePath) {
    if (use_disc_tracks()) return;
    const char* disc = disc_folder();
    if (disc[0] != '\0') {
        platform::set_track_folder(disc);
        return;
    }
    const char* slash = std::strrchr(scenePath, '/');
    if (slash == nullptr) {
        platform::set_track_folder(".");
        return;
    }
    const size_t length = static_cast<size_t>(slash - scenePath);
    // /cd/A.DAT gives length 3 and "/cd"; /A.DAT gives 0, raised to 1 to keep the root "/".
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length == 0 ? 1 : length), scenePath);
    platform::set_track_folder(folder);
}

}  // namespace app
