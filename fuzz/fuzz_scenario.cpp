// The scenario script readers on arbitrary script text and the saved games on arbitrary stored values:
// the input is the script, then (after a zero byte, when there is one) the bytes of slot 0's five values.
// The script is walked scene by scene from its opening, labels are looked up, and the slot is loaded
// both ways; every reader must stay inside the script.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry.h"
#include "scenario/scenario.h"
#include "state/play_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string storePath = [] {
        fuzz::start_platform();
        const std::string path = fuzz::temp_path("store.reg");
        platform::set_store_path(path.c_str());
        return path;
    }();
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t scriptLength = end != nullptr ? static_cast<size_t>(end - data) : size;
    if (scriptLength >= scenario::ScriptBufferSize) return 0;
    std::memcpy(scenario::ScriptBuffer, data, scriptLength);
    // Bytes past the script are garbage that no reader may see.
    std::memset(scenario::ScriptBuffer + scriptLength, '#', scenario::ScriptBufferSize - scriptLength);
    scenario::Script = {static_cast<int32_t>(scriptLength), 0, 0, 0};
    scenario::reset_history();

    char name[scenario::SceneNameBufferSize];
    char word[scenario::WordBufferSize];
    scenario::skip_to_opening();
    for (int i = 0; i < 200; ++i) {
        const int r = scenario::next_scene_file(name);
        if (scenario::Script.ScriptCursor < 0 || scenario::Script.ScriptCursor > scenario::Script.length) __builtin_trap();
        if (r == 0 && std::strlen(name) >= sizeof name) __builtin_trap();
        if (r != 0) break;
    }
    scenario::rewind_script();
    for (int i = 0; i < 200 && scenario::next_word(word) == 0; ++i) {
        if (std::strlen(word) > static_cast<size_t>(scenario::MaxWordBytes)) __builtin_trap();
    }
    for (size_t i = 0; i + 1 < scriptLength && i < 8; i += 2) scenario::find_label(data[i], data[i + 1]);
    if (scenario::Script.ScriptCursor < 0 || scenario::Script.ScriptCursor > scenario::Script.length) __builtin_trap();

    if (end == nullptr) return 0;
    // The slot's values: each a length byte and that many bytes, in the order of the names, written as
    // the store file's text (writing them one by one through the store would rewrite the file each time).
    const uint8_t* p = end + 1;
    const uint8_t* const last = data + size;
    static const char* const names[] = {"sav_playtm0", "sav_infoadd0", "sav_drcflg0", "sav_histptr0", "sav_hist0"};
    static std::string store;
    store = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\r\n";
    for (const char* value : names) {
        if (p >= last) break;
        size_t count = *p++;
        if (count > static_cast<size_t>(last - p)) count = static_cast<size_t>(last - p);
        store += std::string("\"") + value + "\"=hex:";
        for (size_t i = 0; i < count; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ",%02x", p[i]);
            store += hex;
        }
        store += "\r\n";
        p += count;
    }
    fuzz::write_file(storePath, reinterpret_cast<const uint8_t*>(store.data()), store.size());
    scenario::load_game(scenario::LoadKind, 0);
    scenario::load_game(scenario::ReplayKind, 0);
    if (scenario::Script.ScriptCursor < 0 || scenario::Script.ScriptCursor > scenario::Script.length) __builtin_trap();
    if (scenario::Saves.HistoryIndex < 0 || scenario::Saves.HistoryIndex > scenario::HistoryEntries) __builtin_trap();
    int32_t times[scenario::SlotCount];
    scenario::read_play_times(times);
    return 0;
}
