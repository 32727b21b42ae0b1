// The game discs the user has named, kept in the store as the kind-1 value "Drive_" plus the drive letter
// (the folder's path bytes), and mapped at start-up.
#pragma once

namespace app {

// Maps every drive letter A to Z whose "Drive_" value the store holds; letters without one keep their
// mapping.
void load_drive_map();
// Maps drive `letter` to the folder `path` (made absolute) and remembers it in the store, as --disc DIR
// does; nullptr or "" forgets the letter. False, with nothing changed, when the letter is no drive letter
// or the path does not exist.
bool remember_disc(char letter, const char* path);

}  // namespace app
