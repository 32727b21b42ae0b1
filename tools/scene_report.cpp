// The reports of a loaded scene file, read from the loader's state after a successful loadfile.
#include "tools/scene_report.h"

#include <cstdio>
#include <fstream>

#include "scene/scene.h"
#include "sound/sound.h"
#include "tools/scene_walk.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

// Turns the loader's global tables into JSON objects, and turns one of those objects into the
// plain-text listing. Nothing here loads a file: scene::Load must already describe the file named
// by the path argument, because pattern_code opens that path again and seeks with the loaded
// offsets. The two JSON builders share entries_json, voice_json and pattern_code, while the text
// report formats the result of scene_info_json, so both forms of the info report show the same
// values. Positions are walked up to last_position(), except in the entry table, which runs over
// entryCount.
const char* kind_name(int16_t kind) {
    switch (kind) {
        case scene::SceneEntry: return "scene";
        case scene::VoiceEntry: return "voice";
        case scene::EndEntry: return "end";
        default: return "inert";
    }
}

// Lists the entries up to entryCount, whatever their kind, so the end entry and inert ones appear
// too. The raw kind byte goes beside the name because different unknown bytes all read as "inert".
nlohmann::json entries_json() {
    nlohmann::json entries = nlohmann::json::array();
    for (int p = 0; p < scene::Load.entryCount; ++p) {
        entries.push_back({{"position", p},
                           {"kind", kind_name(scene::Load.EntryKind[p])},
                           {"kindByte", scene::Load.EntryKind[p]},
                           {"offset", scene::Load.blockOffset[p]},
                           {"length", scene::Load.blockLength[p]}});
    }
    return entries;
}

// The voices' fields as the edition `remix` reads them.
nlohmann::json voice_json(int p, int remix) {
    sound::VoiceFields fields;
    // A null JSON value stands for fields that could not be read. Both callers test for it before
    // they merge or index the result.
    if (!sound::voice_fields(static_cast<int16_t>(p), static_cast<int16_t>(remix), &fields)) return nullptr;
    return {{"sampleCount", fields.sampleCount},
            {"storedSamples", fields.storedSamples},
            {"lengthWord", fields.lengthWord},
            {"allowanceWord", fields.allowanceWord}};
}

}  // namespace

std::string pattern_code(const std::string& path, int position) {
    std::ifstream in(path, std::ios::binary);
    // The offset counts from the start of the file, and the block's head is skipped to reach the
    // pattern section. If the open or the seek failed, the stream stays in its failed state and
    // the read below returns "".
    in.seekg(static_cast<std::streamoff>(scene::Load.blockOffset[position]) + scene::BlockHeadBytes);
    char first = 0;
    if (!in.get(first)) return "";
    // The pattern section's first byte: 0x80 opens the nibble-run code, anything else is a byte run.
    return static_cast<uint8_t>(first) == 0x80 ? "nibble-runs" : "byte-runs";
}

std::string hex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    // Two digits for each byte, high half first: 0x3A gives "3a". A count of 0 gives an empty
    // string and touches no byte.
    std::string text(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return text;
}

nlohmann::json scene_info_json(const std::string& path, const std::string& name) {
    nlohmann::json scenes = nlohmann::json::array();
    for_each_scene([&](int p, const scene::Scene& s) {
        scenes.push_back({{"position", p},
                          {"frameMaps", s.lastFrame < 0 ? 0 : s.lastFrame + 1},
                          {"spriteCount", s.spriteCount < 0 ? 0 : s.spriteCount},
                          {"patternCode", pattern_code(path, p)},
                          {"patternBytes", s.patternBytes},
                          {"patternCells", s.patternBytes / scene::PatternBytes},
                          {"programLength", s.programLength}});
    });
    // A voice's fields in the edition its block fits (the earlier one when it cannot be told).
    const int edition = voice_edition();
    nlohmann::json voices = nlohmann::json::array();
    for (int p = 0; p <= last_position(); ++p) {
        if (scene::Load.EntryKind[p] != scene::VoiceEntry) continue;
        nlohmann::json v = voice_json(p, edition == 1 ? 1 : 0);
        if (v.is_null()) v = nlohmann::json::object();
        v["position"] = p;
        v["edition"] = edition;
        voices.push_back(v);
    }
    return {{"file", name}, {"lastPosition", scene::Load.LastPosition}, {"entries", entries_json()}, {"scenes", scenes},
            {"voices", voices}};
}

std::string scene_info_text(const std::string& path, const std::string& name) {
    const nlohmann::json info = scene_info_json(path, name);
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %d %s, last position %d\n", name.c_str(), scene::Load.entryCount,
                  scene::Load.entryCount == 1 ? "entry (a single scene block)" : "entries", scene::Load.LastPosition);
    text += line;
    text += "position  kind   kind byte      offset      length\n";
    for (const auto& e : info["entries"]) {
        // The end entry's offset means nothing; an inert entry's only ends the block before it.
        const std::string kind = e["kind"].get<std::string>();
        if (kind == "end") {
            std::snprintf(line, sizeof line, "%8d  %-5s  0x%02X                -           -\n", e["position"].get<int>(),
                          kind.c_str(), e["kindByte"].get<int>());
        } else if (kind == "inert") {
            std::snprintf(line, sizeof line, "%8d  %-5s  0x%02X       %10u           -\n", e["position"].get<int>(),
                          kind.c_str(), e["kindByte"].get<int>(), e["offset"].get<unsigned>());
        } else {
            std::snprintf(line, sizeof line, "%8d  %-5s  0x%02X       %10u  %10lld\n", e["position"].get<int>(),
                          kind.c_str(), e["kindByte"].get<int>(), e["offset"].get<unsigned>(), e["length"].get<long long>());
        }
        text += line;
    }
    if (!info["scenes"].empty()) {
        text += "\nscene  frame maps  sprites  pattern code  pattern bytes (cells)  program bytes\n";
        for (const auto& s : info["scenes"]) {
            std::snprintf(line, sizeof line, "%5d  %10d  %7d  %-12s  %13u (%5u)  %13u\n", s["position"].get<int>(),
                          s["frameMaps"].get<int>(), s["spriteCount"].get<int>(),
                          s["patternCode"].get<std::string>().c_str(), s["patternBytes"].get<unsigned>(),
                          s["patternCells"].get<unsigned>(), s["programLength"].get<unsigned>());
            text += line;
        }
    }
    if (!info["voices"].empty()) {
        const int edition = info["voices"][0]["edition"].get<int>();
        text += edition == 1   ? "\nvoices of the later edition (16-bit samples):\n"
                : edition == 0 ? "\nvoices of the earlier edition (8-bit samples):\n"
                               : "\nvoices (edition not told: read as the earlier one):\n";
        text += "voice  samples  length word (ms)  allowance word\n";
        for (const auto& v : info["voices"]) {
            if (!v.contains("sampleCount")) {
                std::snprintf(line, sizeof line, "%5d  too short for a voice head\n", v["position"].get<int>());
            } else {
                const unsigned length = v["lengthWord"].get<unsigned>();
                std::snprintf(line, sizeof line, "%5d  %7u  %5u (%7u)  %14u\n", v["position"].get<int>(),
                              v["sampleCount"].get<unsigned>(), length, length * 17, v["allowanceWord"].get<unsigned>());
            }
            text += line;
        }
    }
    return text;
}

// Unlike the info report, this takes the edition from the caller instead of working it out from
// the voice blocks, so the voice fields follow `remix` even when the file looks like the other
// edition.
nlohmann::json scene_dump_json(const std::string& path, int remix) {
    nlohmann::json scenes = nlohmann::json::array();
    nlohmann::json voices = nlohmann::json::array();
    for (int p = 0; p <= last_position(); ++p) {
        if (scene::Load.EntryKind[p] == scene::VoiceEntry) {
            // The voice's bytes are dumped even when its fields cannot be read. In that case the
            // object holds just the position and the bytes.
            nlohmann::json v = {{"position", p}, {"bytes", hex(scene::Load.PcmStart[p], scene::Load.pcmLength[p])}};
            if (const nlohmann::json fields = voice_json(p, remix); !fields.is_null()) v.update(fields);
            voices.push_back(v);
        }
        if (!holds_scene(p)) continue;
        const scene::Scene& s = scene::Load.scenes[p];
        nlohmann::json maps = nlohmann::json::array();
        // A lastFrame of -1 skips the loop and leaves an empty array. Each map has its own word
        // count, so the inner arrays can differ in length.
        for (int i = 0; i <= s.lastFrame; ++i) {
            maps.push_back(std::vector<uint16_t>(s.frameMaps[i], s.frameMaps[i] + s.frameMapWords[i]));
        }
        nlohmann::json sprites = nlohmann::json::array();
        for (int j = 0; j < s.spriteCount; ++j) {
            const scene::Sprite& sprite = *s.sprites[j];
            // A cell word takes two bytes, so a sprite of 4 by 3 cells gives 24 bytes, or 48 hex
            // digits. The bytes stay in memory order and are not regrouped into 16-bit numbers.
            sprites.push_back({{"homeX", sprite.homeX},
                               {"homeY", sprite.homeY},
                               {"widthCells", sprite.widthCells},
                               {"heightCells", sprite.heightCells},
                               {"cellWords", hex(sprite.cellWords(), 2u * sprite.widthCells * sprite.heightCells)}});
        }
        // The patterns and the program come from the loader's memory, but patternCode is read from
        // the file again, so it can be "" while the rest of the scene is complete.
        scenes.push_back({{"position", p},
                          {"colours", hex(s.colours, scene::ColourBytes)},
                          {"lastFrame", s.lastFrame},
                          {"spriteCount", s.spriteCount},
                          {"patternCode", pattern_code(path, p)},
                          {"patterns", hex(s.patternStart, s.patternBytes)},
                          {"frameMaps", maps},
                          {"sprites", sprites},
                          {"programLength", s.programLength},
                          {"program", hex(scene::program_start(p), s.programLength)}});
    }
    return {{"lastPosition", scene::Load.LastPosition}, {"entries", entries_json()}, {"scenes", scenes}, {"voices", voices}};
}

}  // namespace tools
