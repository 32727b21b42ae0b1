// Our own interface texts and the system's, as the window shows them: each goes through the gettext
// catalogue "pelora" (po/pelora.pot, made by xgettext with the keywords ui_text and ui_mark), whose
// source strings are the Japanese texts themselves, so the C and Japanese locales show them as written
// and an English locale shows po/en.po's. The headless platform (tests, pelora-tool) shows them as written.
#pragma once

#include "platform/platform.h"

namespace app {

inline const char* ui_text(const char* text) { return platform::ui_text(text); }
using platform::ui_mark;

}  // namespace app
