// pelora-tool disc: checks a game disc folder the way play mode reads it, and prints the walk of its
// script: the menu files, the opening, every scene file named and whether it loads (with its choices and
// CD tracks), every label and jump and whether the target exists, the choices' target words, and the CD
// track files found. Anything missing makes the status 1.
#include "tools/disc_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    std::map<std::string, int> choicesOf;  // each scene file loaded: its choices (-1: it does not load)
    bool loops = false;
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

// The choices of a scene file's programs and the CD tracks they play, or -1 when it does not load.
int load_and_count(Check& c, const std::string& name, std::set<int>* tracks) {
    headless::clear_records();
    if (scene::loadfile(game_path(c, name).c_str()) != 0) return -1;
    int choices = 0;
    for_each_scene([&](int p, const scene::Scene& s) {
        const std::string text = authoring::disassemble(scene::program_start(p), s.programLength, c.remix);
        for (size_t at = text.find(" Choice "); at != std::string::npos; at = text.find(" Choice ", at + 1)) ++choices;
        const std::string playTrack = "PlayTrack ";
        for (size_t at = text.find(playTrack); tracks != nullptr && at != std::string::npos; at = text.find(playTrack, at + 1)) {
            tracks->insert(std::atoi(text.c_str() + at + playTrack.size()));
        }
    });
    // The save point's file shows no menu: its choices take no target word.
    if (name == std::string(scenario::SavePointBase) + ".DAT") choices = 0;
    c.choicesOf[name] = choices;
    return choices;
}

// Loads the scene file as play mode would and tells its choices and tracks.
void scene_file(Check& c, const std::string& name) {
    std::set<int> tracks;
    const int choices = load_and_count(c, name, &tracks);
    if (choices < 0) {
        c.out << "  " << name << "  MISSING: " << headless::last_info() << '\n';
        c.missing = true;
        c.choicesLeft = 0;
        c.choicesOf[name] = -1;
        return;
    }
    c.out << "  " << name << "  loads";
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

// ---- Loops ------------------------------------------------------------------------------------------

std::vector<std::string>* passedLabels = nullptr;

void on_label(uint8_t a, uint8_t b, bool jump) {
    if (passedLabels != nullptr) passedLabels->push_back((jump ? "jump >" : "label #") + printable(a, b));
}

// Where the walk stands after a scene file, with the labels passed on the way to it.
struct Step {
    int32_t cursor;
    std::string file;
    size_t labelsBefore;
};

// Follows play mode's walk from `start` as next_scene_file reads it, with no choice answered: it ends at
// the end of the list or the scenario, at a file that does not load, or at a file with a choice (the
// player decides from there). Coming back to where it stood after an earlier file, it loops for ever:
// told with the files and the labels of one round.
void follow(Check& c, int32_t start, const std::string& from, std::set<int32_t>& reported) {
    std::vector<std::string> labels;
    passedLabels = &labels;
    scenario::OnScriptLabel = on_label;
    scenario::Script.ScriptCursor = start;
    std::vector<Step> steps;
    std::map<int32_t, size_t> seen;  // cursor after a file: its step
    char name[scenario::SceneNameBufferSize];
    // No walk without a loop takes more files than the script has bytes.
    for (int32_t count = 0; count <= scenario::Script.length && scenario::next_scene_file(name) == 0; ++count) {
        const auto known = c.choicesOf.find(name);
        const int choices = known != c.choicesOf.end() ? known->second : load_and_count(c, name, nullptr);
        if (choices != 0) break;
        const int32_t cursor = scenario::Script.ScriptCursor;
        const auto again = seen.find(cursor);
        if (again == seen.end()) {
            seen[cursor] = steps.size();
            steps.push_back({cursor, name, labels.size()});
            continue;
        }
        // One round: the files after the first visit up to this one, and the labels passed meanwhile.
        int32_t lowest = cursor;
        for (size_t i = again->second; i < steps.size(); ++i) lowest = std::min(lowest, steps[i].cursor);
        if (reported.insert(lowest).second) {
            c.out << "  LOOP from " << from << ": ";
            for (size_t i = again->second; i < steps.size(); ++i) c.out << steps[i].file << ", ";
            c.out << "then " << name << " again, with no choice between";
            const size_t first = steps[again->second].labelsBefore;
            for (size_t i = first; i < labels.size(); ++i) c.out << (i == first ? "; passing " : ", ") << labels[i];
            c.out << '\n';
            c.loops = true;
        }
        break;
    }
    scenario::OnScriptLabel = nullptr;
    passedLabels = nullptr;
}

// Follows the walk from the start of the script and from behind every label (where jumps and choices
// lead).
void find_loops(Check& c) {
    std::set<int32_t> reported;
    c.out << "loops\n";
    follow(c, 0, "the start", reported);
    const uint8_t* t = scenario::ScriptBuffer;
    const int32_t n = scenario::Script.length;
    for (int32_t i = 0; i + 2 < n; ++i) {
        if (t[i] != '#' || blank(t[i + 1])) continue;
        if (t[i + 1] == '#') continue;
        follow(c, i + 3, "#" + printable(t[i + 1], t[i + 2]), reported);
        i += 2;
    }
    if (reported.empty()) c.out << "  none: every walk ends or reaches a choice\n";
}

}  // namespace

int disc_command(const std::string& folder, bool remix, std::ostream& out) {
    state::set_setting(state::Remix, remix ? 1 : 0);
    Check c{out, remix ? 1 : 0, static_cast<char>('A' + state::setting(state::CdDrive)), false, {}, 0, {}, false};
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
        find_loops(c);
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
    if (c.missing) out << "something is missing\n";
    if (c.loops) out << "the scenario loops without a choice: play mode would play it for ever\n";
    if (!c.missing && !c.loops) out << "everything is there\n";
    return c.missing || c.loops ? 1 : 0;
}

}  // namespace tools
