// The interface's language through gettext: the message category of the locale, the catalogue's folder,
// and UTF-8 output whatever the character type of the locale.
#include "platform/ui_language.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

// The first of the variables that name the message language, as the C library reads them.
const char* message_locale_name() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

bool start_ui_language(const char* locale_folder) {
    // Only the message category: numbers, time and character classes stay those of the C locale, which
    // the rest of the program reads and writes.
    bool installed = std::setlocale(LC_MESSAGES, "") != nullptr;
    if (!installed) {
        // A locale that is named but not generated (en_US.UTF-8 on a machine with only C.UTF-8) still
        // says the language: gettext reads LANGUAGE under any locale but "C", so the name goes there.
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        const char* language = std::getenv("LANGUAGE");
        const char* name = message_locale_name();
        if ((language == nullptr || language[0] == '\0') && name != nullptr && std::strcmp(name, "C") != 0 &&
            std::strcmp(name, "POSIX") != 0) {
            setenv("LANGUAGE", name, 1);
        }
    }
    // Without a folder of our own, the system's (PREFIX/share/locale of the C library).
    if (locale_folder != nullptr && locale_folder[0] != '\0') bindtextdomain(UiDomain, locale_folder);
    bind_textdomain_codeset(UiDomain, "UTF-8");
    return installed;
}

const char* catalogue_text(const char* text) { return dgettext(UiDomain, text); }

}  // namespace platform
