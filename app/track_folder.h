// Which folder's track files stand in for the CD audio tracks: the game disc's, or in file mode without
// a mapped disc the folder of the scene file.
#pragma once

namespace app {

// Play mode: the folder mapped to the drive of CdDrive (none when unmapped).
void use_disc_track_folder();
// File mode: the disc's folder when one is mapped, else the folder of `scenePath`.
void use_file_track_folder(const char* scenePath);

}  // namespace app
