// The scenario script "SEL_INFO.TXT": its load from the game disc and its readers. Every reader stops at
// the loaded length: the end of the text counts as the end of a list, a failed label search, and the end
// of the word being read.
#include <cstdio>

#include "platform/platform.h"
#include "scenario/scenario.h"
#include "scene/file_reader.h"
#include "state/setting_words.h"

namespace scenario {

namespace {

constexpr const char* NoDiscText = "ぺろらでぃすくCD-ROMがみつかりません";
constexpr const char* ScriptTooLongText = "sel_infoバッファが足りません(load_info)";

bool blank(uint8_t byte) { return byte <= 0x20; }
bool digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The byte at `at`; callers test `at` against the length first.
uint8_t at(int32_t offset) { return ScriptBuffer[offset]; }

// Moves the cursor on by n bytes, never past the end of the text.
void advance(int32_t n) {
    Script.ScriptCursor += n;
    if (Script.ScriptCursor > Script.length) Script.ScriptCursor = Script.length;
}

}  // namespace

int load_info() {
    char gamePath[32];
    std::snprintf(gamePath, sizeof gamePath, "%c:\\SEL_INFO.TXT", 'A' + state::setting(state::CdDrive));
    scene::FileReader file;  // a game path: read from the disc mapped to its drive
    if (!file.open(gamePath)) {
        platform::show_info(NoDiscText);
        if (DiscMissing != nullptr) DiscMissing(gamePath);
        return -1;
    }
    const size_t n = file.read(ScriptBuffer, ScriptBufferSize);
    if (n >= ScriptBufferSize) {
        // A text that does not fit is not read at all.
        Script.length = 0;
        Script.ScriptCursor = 0;
        platform::show_info(ScriptTooLongText);
        return -2;
    }
    Script.length = static_cast<int32_t>(n);
    Script.ScriptCursor = 0;
    return 0;
}

void rewind_script() { Script.ScriptCursor = 0; }

void skip_to_opening() {
    for (int32_t i = 0; i < Script.length; ++i) {
        if (at(i) == '%') {
            Script.ScriptCursor = i + 1;
            return;
        }
    }
    Script.ScriptCursor = Script.length;
}

int find_label(uint8_t a, uint8_t b) {
    const int32_t n = Script.length;
    int32_t i = 0;
    while (i < n) {
        if (at(i) != '#') {
            ++i;
            continue;
        }
        if (i + 1 >= n) return -1;
        const uint8_t x = at(i + 1);
        if (blank(x)) return -1;
        if (x != a) {
            i += 2;
            continue;
        }
        if (i + 2 >= n) return -1;
        if (at(i + 2) == b) {
            Script.ScriptCursor = i + 3;
            return 0;
        }
        i += 3;
    }
    return -1;
}

int next_scene_file(char* name) {
    uint8_t word[WordBufferSize];
    int length = 0;
    bool dot = false;
    // A jump lands behind a label with the word started afresh, so a read that lands on one label twice
    // repeats forever: more jumps than the script has bytes (and so labels) are a loop of jumps.
    int32_t jumps = 0;
    for (;;) {
        if (Script.ScriptCursor >= Script.length) return 1;
        const int32_t offset = Script.ScriptCursor++;
        const uint8_t byte = at(offset);
        if (byte == '$') return 1;
        if (byte == '#') {
            if (Script.ScriptCursor >= Script.length) return 1;
            if (blank(at(Script.ScriptCursor))) return 2;
            if (OnScriptLabel != nullptr && Script.ScriptCursor + 2 <= Script.length)
                OnScriptLabel(at(Script.ScriptCursor), at(Script.ScriptCursor + 1), false);
            advance(2);  // a label definition: its name drops out of the word
            continue;
        }
        if (byte == '>') {
            if (Script.ScriptCursor + 2 > Script.length) return 1;
            const uint8_t a = at(Script.ScriptCursor), b = at(Script.ScriptCursor + 1);
            if (++jumps > Script.length || find_label(a, b) < 0) return -1;
            if (OnScriptLabel != nullptr) OnScriptLabel(a, b, true);
            length = 0;
            dot = false;
            continue;
        }
        if (byte == 0x0D) continue;
        if (byte == '@') {
            advance(1);
            length = 0;
            dot = false;
            continue;
        }
        if (blank(byte)) {
            if (dot) break;
            length = 0;
            continue;
        }
        if (byte == '.') dot = true;
        if (length == 0) {
            Script.SceneMark = offset;
            Script.SceneMarkHistoryIndex = Saves.HistoryIndex;
        }
        word[length++] = byte;
        if (length > MaxWordBytes) return -1;
    }
    int out = 0;
    if (digit(word[0])) name[out++] = 'C';
    for (int i = 0; i < length; ++i) name[out++] = static_cast<char>(word[i]);
    if (word[length - 1] == '.') {
        name[out++] = 'D';
        name[out++] = 'A';
        name[out++] = 'T';
    }
    name[out] = '\0';
    return 0;
}

int next_word(char* word) {
    while (Script.ScriptCursor < Script.length && blank(at(Script.ScriptCursor))) ++Script.ScriptCursor;
    if (Script.ScriptCursor >= Script.length) return -1;
    int length = 0;
    // The end of the text ends the last word as a blank would.
    while (Script.ScriptCursor < Script.length) {
        const uint8_t byte = at(Script.ScriptCursor++);
        if (blank(byte)) break;
        if (length == MaxWordBytes) return -1;
        word[length++] = static_cast<char>(byte);
    }
    word[length] = '\0';
    return 0;
}

}  // namespace scenario
