// Our own interface texts, which sit beside the system's: each goes through the gettext catalogue "pelora"
// (xgettext --keyword=ui_text), whose source strings are the Japanese texts themselves, so the C and
// Japanese locales show them as written and an English catalogue can take them later.
#pragma once

#include <libintl.h>

namespace app {

inline const char* ui_text(const char* text) { return dgettext("pelora", text); }

}  // namespace app
