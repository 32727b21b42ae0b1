// Where the CD audio tracks come from: the game disc's own tracks when it is an image or a drive, its
// folder's track files when it is a folder, or in file mode without a mapped disc the folder of the scene
// file.
#pragma once

namespace app {

// Play mode: the disc mapped to the drive of CdDrive (none when unmapped).
void use_disc_track_folder();
// File mode: the disc when one is mapped, else the folder of `scenePath`.
void use_file_track_folder(const char* scenePath);

}  // namespace app
