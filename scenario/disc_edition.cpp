// Which edition's menu files a game disc holds, and the advice when the setting reads the other one: the
// window, `disc`, `render --play` and `export --menu` all say it in the same words.
#include <cstdio>

#include "scenario/scenario.h"
#include "scene/file_reader.h"

namespace scenario {

namespace {

bool has_file(char letter, const char* name) {
    char gamePath[32];
    std::snprintf(gamePath, sizeof gamePath, "%c:\\%s", letter, name);
    scene::FileReader file;
    return file.open(gamePath);
}

}  // namespace

int disc_menu_edition(char letter) {
    const bool earlier = has_file(letter, "MSTART.BIN"), later = has_file(letter, "KOTANIME.BIN");
    if (earlier == later) return -1;  // neither, or both: either setting finds its files
    return earlier ? 0 : 1;
}

bool edition_advice(char letter, int remix, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    const int edition = disc_menu_edition(letter);
    if (edition < 0 || edition == (remix == 1 ? 1 : 0)) return false;
    if (edition == 1) {
        std::snprintf(out, size,
                      "the disc in drive %c: is the later edition (KOTANIME.BIN without MSTART.BIN): turn on "
                      "\"REMIXデータ\" in the settings, or give --remix",
                      letter);
    } else {
        std::snprintf(out, size,
                      "the disc in drive %c: is the earlier edition (MSTART.BIN, no KOTANIME.BIN): turn off "
                      "\"REMIXデータ\" in the settings, or leave out --remix",
                      letter);
    }
    return true;
}

}  // namespace scenario
