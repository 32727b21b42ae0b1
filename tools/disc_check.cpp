// pelora-tool disc: checks a game disc folder the way play mode reads it, and prints the walk of its
// script: the menu files, the opening, every scene file named and whether it loads (with its choices and
// CD tracks), every label and jump and whether the target exists, the choices' target words, and the CD
// track files found. Anything missing makes the status 1.
#include "tools/disc_check.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "authoring/directive_text.h"
#include "platform/disc_source.h"
#include "platform/drive_map.h"
#include "platform/headless/headless.h"
#include "platform/track_files.h"
#include "scenario/scenario.h"
#include "scene/scene.h"
#include "state/setting_words.h"
#include "tools/scene_walk.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

struct Check {
    std::ostream& out;
    int remix;
    char drive;
    bool missing = false;
    std::set<int> tracks;       // tracks the programs play
    int choicesLeft = 0;        // choices of the last scene file whose target words are still to come
};

bool blank(uint8_t b) { return b <= 0x20; }

std::string game_path(const Check& c, const std::string& name) { return std::string(1, c.drive) + ":\\" + name; }

// The label "#ab" as find_label sees it.
bool label_exists(uint8_t a, uint8_t b) {
    const int32_t cursor = scenario::Script.ScriptCursor;
    const bool found = scenario::find_label(a, b) == 0;
    scenario::Script.ScriptCursor = cursor;
    return found;
}

std::string printable(uint8_t a, uint8_t b) { return std::string{static_cast<char>(a), static_cast<char>(b)}; }

// Loads the scene file as play mode would and tells its choices and tracks.
void scene_file(Check& c, const std::string& name) {
    const std::string path = game_path(c, name);
    headless::clear_records();
    if (scene::loadfile(path.c_str()) != 0) {
        c.out << "  " << name << "  MISSING: " << headless::last_info() << '\n';
        c.missing = true;
        c.choicesLeft = 0;
        return;
    }
    int choices = 0;
    std::set<int> tracks;
    for_each_scene([&](int p, const scene::Scene& s) {
        const std::string text = authoring::disassemble(scene::program_start(p), s.programLength, c.remix);
        for (size_t at = text.find(" Choice "); at != std::string::npos; at = text.find(" Choice ", at + 1)) ++choices;
        const std::string playTrack = "PlayTrack ";
        for (size_t at = text.find(playTrack); at != std::string::npos; at = text.find(playTrack, at + 1)) {
            tracks.insert(std::atoi(text.c_str() + at + playTrack.size()));
        }
    });
    c.out << "  " << name << "  loads";
    // The save point's file shows no menu: its choices take no target word.
    if (name == std::string(scenario::SavePointBase) + ".DAT") choices = 0;
    if (choices > 0) c.out << ", " << choices << (choices == 1 ? " choice" : " choices");
    for (int t : tracks) c.out << ", track " << t;
    c.out << '\n';
    c.tracks.insert(tracks.begin(), tracks.end());
    c.choicesLeft = choices;
}

// A word without a dot: the next choice's target word, or a remark.
void other_word(Check& c, const std::string& word) {
    if (c.choicesLeft == 0) {
        c.out << "    remark " << word << '\n';
        return;
    }
    --c.choicesLeft;
    c.out << "    target " << word << ':';
    for (size_t i = 0; i < word.size(); i += 2) {
        const uint8_t a = static_cast<uint8_t>(word[i]);
        if (a == 'N' || a == 'n') {
            c.out << " item " << i / 2 << " N";
            continue;
        }
        if (i + 1 >= word.size()) {
            c.out << " item " << i / 2 << " cut short";
            continue;
        }
        const uint8_t b = static_cast<uint8_t>(word[i + 1]);
        const bool found = label_exists(a, b);
        c.out << " item " << i / 2 << " >" << printable(a, b) << (found ? "" : " MISSING");
        c.missing = c.missing || !found;
    }
    c.out << '\n';
}

// Walks the text from `from` to the end marker ("#" and a blank) or, for a list, its "$", without
// following jumps, telling every word, label and jump. What follows a jump or a "$" is reached only
// through a label, so it is passed over up to the next label definition.
void walk(Check& c, int32_t from, bool list) {
    const uint8_t* t = scenario::ScriptBuffer;
    const int32_t n = scenario::Script.length;
    std::string word;
    bool reached = true;
    auto finish = [&](bool atBlank) {
        if (!reached) word.clear();
        if (word.empty()) return;
        if (word.find('.') != std::string::npos && atBlank) {
            std::string name = word;
            if (name.back() == '.') name += "DAT";
            if (name[0] >= '0' && name[0] <= '9') name = "C" + name;
            scene_file(c, name);
        } else {
            other_word(c, word);
        }
        word.clear();
    };
    for (int32_t i = from; i < n; ++i) {
        const uint8_t b = t[i];
        if (b == '$') {
            word.clear();
            if (reached) c.out << "  $ end of the list\n";
            if (list) return;
            reached = false;
            continue;
        }
        if (b == '#') {
            if (i + 1 >= n || blank(t[i + 1])) {
                c.out << "  # end of the scenario\n";
                return;
            }
            if (i + 2 < n) c.out << "  label #" << printable(t[i + 1], t[i + 2]) << '\n';
            if (!reached) word.clear();
            reached = true;
            i += 2;
            continue;
        }
        if (b == '>') {
            word.clear();
            if (i + 2 >= n) break;
            const bool found = label_exists(t[i + 1], t[i + 2]);
            c.out << "  jump >" << printable(t[i + 1], t[i + 2]) << (found ? "" : "  MISSING") << (reached ? "" : "  (after a jump: reached from a saved game)") << '\n';
            c.missing = c.missing || !found;
            reached = false;
            i += 2;
            continue;
        }
        if (b == 0x0D) continue;
        if (b == '@') {
            word.clear();
            ++i;
            continue;
        }
        if (blank(b)) {
            finish(true);
            continue;
        }
        word += static_cast<char>(b);
    }
    if (!word.empty()) c.out << "  (the text ends inside the word " << word << ")\n";
}

}  // namespace

int disc_command(const std::string& folder, bool remix, std::ostream& out) {
    state::set_setting(state::Remix, remix ? 1 : 0);
    Check c{out, remix ? 1 : 0, static_cast<char>('A' + state::setting(state::CdDrive)), false, {}, 0};
    // A folder, a disc image or a CD drive.
    if (const formats::Result<> mapped = platform::map_drive_disc(c.drive, folder.c_str()); !mapped) {
        refuse(mapped.reason());
        return 1;
    }
    platform::map_drive(c.drive, folder.c_str());
    const platform::Disc* mapped = platform::drive_disc(c.drive);
    const platform::Disc* image = mapped != nullptr && mapped->kind != platform::DiscKind::Folder ? mapped : nullptr;
    out << "disc " << folder << " (" << (remix ? "later" : "earlier") << " edition)\n";
    char advice[512];
    if (scenario::edition_advice(c.drive, remix ? 1 : 0, advice, sizeof advice)) warn(advice);
    headless::set_quiet(true);
    auto step = [&](const char* what, const char* files, int result) {
        out << what << "  " << files << "  " << (result == 0 ? "ok" : std::string("MISSING: ") + headless::last_info()) << '\n';
        c.missing = c.missing || result != 0;
    };
    headless::clear_records();
    step("menu patterns", remix ? "KOTANIME.BIN" : "MSTART.BIN", scenario::load_mchr());
    headless::clear_records();
    step("menu palettes", remix ? "KOTANIME.BIN" : "SSTART.BIN", scenario::load_mpalette());
    headless::clear_records();
    const int script = scenario::load_info();
    step("script", "SEL_INFO.TXT", script);
    if (script == 0) {
        out << "opening\n";
        scene_file(c, "C100.CUT");
        int32_t opening = -1;
        for (int32_t i = 0; i < scenario::Script.length; ++i) {
            if (scenario::ScriptBuffer[i] == '%') {
                opening = i + 1;
                break;
            }
        }
        if (opening < 0) {
            out << "  (no opening list: the script has no \"%\")\n";
        } else {
            walk(c, opening, true);
        }
        if (!remix) scene_file(c, "OP_TOVA.DAT");
        out << "scenario\n";
        c.choicesLeft = 0;
        walk(c, 0, false);
    }
    out << "tracks\n";
    for (int t = 1; t <= 99; ++t) {
        char path[platform::MaxTrackPath];
        // An image's or a drive's own audio tracks, or a folder's track files.
        const platform::DiscTrack* track = image != nullptr ? platform::disc_track(*image, static_cast<uint8_t>(t)) : nullptr;
        if (track != nullptr) {
            if (track->kind != platform::TrackKind::Audio) track = nullptr;
            else if (track->file >= 0) std::snprintf(path, sizeof path, "%s", image->files[track->file].name);
            else std::snprintf(path, sizeof path, "audio track %d of the drive", t);
        }
        const bool found = image != nullptr ? track != nullptr
                                            : platform::find_track_file(folder.c_str(), static_cast<uint8_t>(t), path, sizeof path);
        const bool played = c.tracks.count(t) > 0;
        if (found) out << "  track " << t << "  " << std::filesystem::path(path).filename().string() << (played ? "" : "  (not played)") << '\n';
        if (!found && played) {
            out << "  track " << t << "  MISSING (played by a program)\n";
            c.missing = true;
        }
    }
    out << (c.missing ? "something is missing\n" : "everything is there\n");
    return c.missing ? 1 : 0;
}

}  // namespace tools
