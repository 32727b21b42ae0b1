// The language of the window's interface: the locale's message language and the gettext catalogue
// "pelora", whose source strings are the system's Japanese texts (so the C and Japanese locales, and any
// language without a catalogue, show them as written).
#pragma once

namespace platform {

// The gettext domain of the interface's texts.
inline constexpr const char* UiDomain = "pelora";

// Takes the message language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and reads the
// catalogue from `locale_folder` (the folder of en/LC_MESSAGES/pelora.mo; empty: the system's). Call
// once, before any thread starts. Returns false when the locale named by the environment is not
// installed, in which case the language is still taken from its name.
bool start_ui_language(const char* locale_folder);

// `text` from the catalogue in the interface's language, UTF-8, or `text` itself when it has none.
const char* catalogue_text(const char* text);

}  // namespace platform
