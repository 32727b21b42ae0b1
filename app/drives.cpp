// The drive map's place in the store: "Drive_A" to "Drive_Z", each the path bytes of a folder.
#include "app/drives.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/drive_map.h"
#include "platform/registry.h"

namespace app {

namespace {

// "Drive_" and the upper-case letter; false for no letter.
bool value_name(char letter, char (&name)[8]) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return false;
    std::memcpy(name, "Drive_", 6);
    name[6] = letter;
    name[7] = '\0';
    return true;
}

}  // namespace

void load_drive_map() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        char name[8];
        value_name(letter, name);
        char path[platform::MaxHostPath];
        uint32_t size = 0;
        if (platform::read_value(name, path, sizeof path - 1, &size) != 0) continue;
        // A value written as a string by hand ends in zeros; a zero inside would make another path.
        while (size > 0 && path[size - 1] == '\0') --size;
        if (size == 0 || std::memchr(path, '\0', size) != nullptr) continue;
        path[size] = '\0';
        platform::map_drive(letter, path);
    }
}

bool remember_disc(char letter, const char* path) {
    char name[8];
    if (!value_name(letter, name)) return false;
    if (path == nullptr || path[0] == '\0') {
        platform::map_drive(letter, nullptr);
        platform::delete_value(name);
        return true;
    }
    // Absolute, so that the next start finds the disc from any working folder.
    char absolute[PATH_MAX];
    if (::realpath(path, absolute) == nullptr) return false;
    platform::map_drive(letter, absolute);
    platform::write_value(platform::BinaryValue, name, absolute, static_cast<uint32_t>(std::strlen(absolute)));
    return true;
}

}  // namespace app
