// The interface's language through the C library's gettext, over the built catalogue: the C and Japanese
// locales, and a language without a catalogue, give every marked text as written; an English one gives
// po/en.po's translation of each, also when its locale is not installed; the headless platform shows the
// texts as written whatever the language.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/ui_language.h"

namespace {

using Entry = std::pair<std::string, std::string>;  // source text, English text

// The body of a quoted PO string, with its escapes undone.
std::string unquote(const std::string& line) {
    const size_t first = line.find('"'), last = line.rfind('"');
    std::string out;
    for (size_t i = first + 1; i < last; ++i) {
        if (line[i] == '\\' && i + 1 < last) {
            const char c = line[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += line[i];
        }
    }
    return out;
}

// The translated entries of a PO file (its header left out).
std::vector<Entry> read_catalogue(const char* path) {
    std::ifstream in(path);
    std::vector<Entry> entries;
    std::string line, id, text;
    std::string* field = nullptr;
    auto finish = [&] {
        if (!id.empty()) entries.emplace_back(id, text);
        id.clear();
        text.clear();
        field = nullptr;
    };
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            finish();
            id = unquote(line);
            field = &id;
        } else if (line.rfind("msgstr ", 0) == 0) {
            text = unquote(line);
            field = &text;
        } else if (!line.empty() && line[0] == '"' && field != nullptr) {
            *field += unquote(line);
        } else if (line.empty() || line[0] == '#') {
            field = nullptr;
        }
    }
    finish();
    return entries;
}

struct Environment {
    const char* name;
    const char* lang;      // LANG; nullptr: unset
    const char* language;  // LANGUAGE; nullptr: unset
    bool english;          // the English texts are expected, else the source texts
};

// Runs the language's start and every lookup in a child process, so that each environment starts from a
// fresh locale; returns the number of texts that came out wrong (each is named on stderr).
int wrong_texts(const Environment& environment, const std::vector<Entry>& entries) {
    const pid_t child = fork();
    if (child == 0) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(name);
        if (environment.lang != nullptr) setenv("LANG", environment.lang, 1);
        if (environment.language != nullptr) setenv("LANGUAGE", environment.language, 1);
        platform::start_ui_language(PELORA_LOCALE_DIR);
        int wrong = 0;
        for (const auto& [source, english] : entries) {
            const std::string& expected = environment.english ? english : source;
            const char* got = platform::catalogue_text(source.c_str());
            if (expected != got) {
                std::fprintf(stderr, "%s: \"%s\" gave \"%s\", not \"%s\"\n", environment.name, source.c_str(), got,
                             expected.c_str());
                ++wrong;
            }
            if (std::strcmp(platform::ui_text(source.c_str()), source.c_str()) != 0) {
                std::fprintf(stderr, "%s: the headless platform translated \"%s\"\n", environment.name, source.c_str());
                ++wrong;
            }
        }
        std::fflush(stderr);
        _exit(wrong > 100 ? 100 : wrong);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UiLanguage, EachLocaleGivesItsTextsForEveryEntryOfTheCatalogue) {
    const std::vector<Entry> entries = read_catalogue(PELORA_EN_PO);
    ASSERT_GT(entries.size(), 40u) << PELORA_EN_PO << " was not read";
    for (const auto& [source, english] : entries) ASSERT_NE(source, english) << "an English text that is its source";
    const Environment environments[] = {
        {"the C locale, which gettext reads no LANGUAGE under", "C", "en", false},
        {"no locale at all", nullptr, nullptr, false},
        {"Japanese by LANGUAGE", "C.UTF-8", "ja", false},
        {"a Japanese locale that is not installed", "ja_JP.UTF-8", nullptr, false},
        {"a language without a catalogue", "C.UTF-8", "fr", false},
        {"English by LANGUAGE", "C.UTF-8", "en", true},
        {"English after a language without a catalogue", "C.UTF-8", "fr:en", true},
        {"an English locale that is not installed", "en_US.UTF-8", nullptr, true},
        {"LANGUAGE=en under an English locale that is not installed", "en_US.UTF-8", "en", true},
    };
    for (const Environment& environment : environments) {
        EXPECT_EQ(wrong_texts(environment, entries), 0) << environment.name << " (see the lines above)";
    }
}

}  // namespace
