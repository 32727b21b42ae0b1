// The disc chooser's rules and the mapping of a chosen disc: one way for the menu item, the command line's
// --disc and the drive found at start, so that all three map and remember a disc alike.
#include "app/disc_choice.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/drives.h"
#include "app/ui_text.h"
#include "app/window.h"
#include "platform/disc_source.h"
#include "platform/drive_map.h"
#include "platform/notices.h"
#include "platform/platform.h"
#include "platform/verbose.h"
#include "scenario/scenario.h"
#include "state/play_state.h"
#include "state/setting_words.h"

namespace app {

namespace {

std::atomic<bool> offerPending{false};

char drive_letter() { return static_cast<char>('A' + state::setting(state::CdDrive)); }

bool is_folder(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_suffix(const char* name, const char* suffix) {
    const size_t n = std::strlen(name), m = std::strlen(suffix);
    if (n <= m) return false;
    for (size_t i = 0; i < m; ++i) {
        if (lower(name[n - m + i]) != suffix[i]) return false;
    }
    return true;
}

// The files the disc source opens as images.
bool is_image_name(const char* name) {
    return has_suffix(name, ".cue") || has_suffix(name, ".iso") || has_suffix(name, ".bin") || has_suffix(name, ".img");
}

platform::ChooserEntry* add_entry(platform::ChooserModel& model, platform::ChooserEntryKind kind, const char* path) {
    if (model.entryCount >= platform::ChooserModel::MaxEntries) return nullptr;
    platform::ChooserEntry& entry = model.entries[model.entryCount++];
    entry.kind = kind;
    std::snprintf(entry.path, sizeof entry.path, "%s", path);
    entry.shown[0] = '\0';
    return &entry;
}

// Folders before images, each in byte order of their names, so the list never depends on the folder's
// order of entries.
int compare_entries(const void* a, const void* b) {
    const auto& x = *static_cast<const platform::ChooserEntry*>(a);
    const auto& y = *static_cast<const platform::ChooserEntry*>(b);
    if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
    return std::strcmp(x.path, y.path);  // "disc" before "disc-remix", as a folder's own name sorts
}

// The folder above `folder` ("/" stays "/").
void parent_of(const char* folder, char* out, size_t size) {
    std::snprintf(out, size, "%s", folder);
    char* slash = std::strrchr(out, '/');
    if (slash == nullptr) return;
    if (slash == out) {
        out[1] = '\0';
    } else {
        *slash = '\0';
    }
}

}  // namespace

formats::Result<> holds_game_files(const char* what, bool drive) {
    static platform::Disc disc;  // large: kept off the stack; the interface thread alone checks discs
    if (formats::Result<> opened = drive ? platform::open_cd_drive(&disc, what) : platform::open_disc(&disc, what); !opened) {
        return opened;
    }
    platform::DiscFile file;
    const bool found = platform::open_disc_file(disc, "SEL_INFO.TXT", &file);
    if (found) platform::close_disc_file(file);
    platform::close_disc(&disc);
    if (!found) return formats::refuse_format("%s holds no SEL_INFO.TXT: it is not the game disc", what);
    return {};
}

formats::Result<> use_disc(const char* what) {
    const char letter = drive_letter();
    if (formats::Result<> mapped = platform::map_drive_disc(letter, what, platform::verbose_logging()); !mapped) {
        return mapped;
    }
    if (!remember_disc(letter, what)) {
        return formats::refuse_format("the game disc %s cannot be used: no such file or folder", what);
    }
    char advice[512];
    if (scenario::edition_advice(letter, state::setting(state::Remix), advice, sizeof advice)) {
        std::fprintf(stderr, "pelora: %s\n", advice);
    }
    return {};
}

bool map_lone_game_drive() {
    const char letter = drive_letter();
    if (platform::drive_source(letter)[0] != '\0') return false;
    platform::CdDriveName drives[platform::MaxCdDrives];
    const int count = platform::list_cd_drives(drives, platform::MaxCdDrives);
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (!holds_game_files(drives[i].device, true)) continue;
        if (found >= 0) return false;  // two game discs: the user chooses
        found = i;
    }
    if (found < 0) return false;
    platform::map_drive(letter, drives[found].device);
    std::fprintf(stderr, "pelora: the game disc in %s is drive %c:\n", drives[found].device, letter);
    return true;
}

bool fill_disc_chooser(platform::ChooserModel& model, const char* folder) {
    char absolute[PATH_MAX];
    if (::realpath(folder, absolute) == nullptr || !is_folder(absolute)) return false;
    DIR* dir = ::opendir(absolute);
    if (dir == nullptr) return false;
    model.title = ui_text("ディスクを選ぶ");
    model.openText = ui_text("開く");
    model.cancelText = ui_text("キャンセル");
    model.open = open_disc_entry;
    model.entryCount = 0;
    model.selected = 0;
    model.note[0] = '\0';
    std::snprintf(model.folder, sizeof model.folder, "%s", absolute);

    using Kind = platform::ChooserEntryKind;
    if (platform::ChooserEntry* entry = add_entry(model, Kind::ThisFolder, absolute)) {
        std::snprintf(entry->shown, sizeof entry->shown, "%s", ui_text("[このフォルダを選ぶ]"));
    }
    if (std::strcmp(absolute, "/") != 0) {
        char parent[PATH_MAX];
        parent_of(absolute, parent, sizeof parent);
        if (platform::ChooserEntry* entry = add_entry(model, Kind::Parent, parent)) {
            std::snprintf(entry->shown, sizeof entry->shown, "%s", ui_text("[上のフォルダへ] .."));
        }
    }
    platform::CdDriveName drives[platform::MaxCdDrives];
    const int driveCount = platform::list_cd_drives(drives, platform::MaxCdDrives);
    for (int i = 0; i < driveCount; ++i) {
        if (platform::ChooserEntry* entry = add_entry(model, Kind::Drive, drives[i].device)) {
            std::snprintf(entry->shown, sizeof entry->shown, "CD-ROM: %s%s%s%s", drives[i].device,
                          drives[i].name[0] != '\0' ? " (" : "", drives[i].name, drives[i].name[0] != '\0' ? ")" : "");
        }
    }
    const int firstListed = model.entryCount;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.') continue;  // itself, its parent and hidden files
        char path[PATH_MAX];
        const int n = std::snprintf(path, sizeof path, "%s%s%s", absolute, std::strcmp(absolute, "/") == 0 ? "" : "/",
                                    item->d_name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path) continue;
        const bool folderEntry = is_folder(path);
        if (!folderEntry && !is_image_name(item->d_name)) continue;
        platform::ChooserEntry* entry = add_entry(model, folderEntry ? Kind::Folder : Kind::Image, path);
        if (entry == nullptr) break;  // a folder of more entries lists the first ones
        std::snprintf(entry->shown, sizeof entry->shown, "%s%s", item->d_name, folderEntry ? "/" : "");
    }
    ::closedir(dir);
    std::qsort(model.entries + firstListed, static_cast<size_t>(model.entryCount - firstListed),
               sizeof model.entries[0], compare_entries);
    return true;
}

bool open_disc_entry(platform::ChooserModel& model, int index, void*) {
    if (index < 0 || index >= model.entryCount) return false;
    const platform::ChooserEntry& entry = model.entries[index];
    using Kind = platform::ChooserEntryKind;
    if (entry.kind == Kind::Parent || entry.kind == Kind::Folder) {
        char folder[sizeof entry.path];
        std::snprintf(folder, sizeof folder, "%s", entry.path);
        char from[sizeof model.folder];  // the folder listed now, which refilling replaces
        std::snprintf(from, sizeof from, "%s", model.folder);
        if (!fill_disc_chooser(model, folder)) {
            const int n = std::snprintf(model.note, sizeof model.note, "%s: %s", ui_text("開けません"), folder);
            if (n < 0) model.note[0] = '\0';
            return false;
        }
        // Going up, the folder just left stays highlighted.
        for (int i = 0; entry.kind == Kind::Parent && i < model.entryCount; ++i) {
            if (std::strcmp(model.entries[i].path, from) == 0) model.selected = static_cast<int16_t>(i);
        }
        return false;
    }
    formats::Result<> taken = holds_game_files(entry.path, entry.kind == Kind::Drive);
    if (taken) taken = use_disc(entry.path);
    if (taken) platform::notice_disc_mapped(entry.path);
    if (!taken) {
        // A reason longer than the note is cut at a character's start.
        const char* reason = taken.reason();
        size_t length = std::strlen(reason);
        if (length >= sizeof model.note) {
            length = sizeof model.note - 1;
            while (length > 0 && (static_cast<unsigned char>(reason[length]) & 0xC0) == 0x80) --length;
        }
        std::memcpy(model.note, reason, length);
        model.note[length] = '\0';
        std::fprintf(stderr, "pelora: %s\n", taken.reason());
        return false;
    }
    std::fprintf(stderr, "pelora: the game disc is now %s (drive %c:)\n", entry.path, drive_letter());
    return true;
}

void chooser_start_folder(char* out, size_t size) {
    const char* mapped = platform::drive_source(drive_letter());
    if (mapped[0] != '\0' && mapped[0] == '/') {
        char parent[PATH_MAX];
        parent_of(mapped, parent, sizeof parent);
        if (is_folder(parent)) {
            std::snprintf(out, size, "%s", parent);
            return;
        }
    }
    const char* home = std::getenv("HOME");
    std::snprintf(out, size, "%s", home != nullptr && is_folder(home) ? home : "/");
}

bool run_disc_chooser() {
    static platform::ChooserModel model;  // large: kept out of the interface thread's stack
    // The disc is about to change under whatever plays: it stops first, as File > Play stops it.
    state::new_playback_ticket();
    state::request_end(state::EndStop);
    char folder[PATH_MAX];
    chooser_start_folder(folder, sizeof folder);
    if (!fill_disc_chooser(model, folder) && !fill_disc_chooser(model, "/")) return false;
    return platform::run_chooser(model);
}

void missing_disc_reason(const char* gamePath, char* out, size_t size) {
    const char letter = gamePath != nullptr && gamePath[0] != '\0' ? gamePath[0] : drive_letter();
    const char* name = gamePath != nullptr && std::strlen(gamePath) > 3 ? gamePath + 3 : "SEL_INFO.TXT";
    const char* mapped = platform::drive_source(letter);
    if (mapped[0] == '\0') {
        // The reason goes to stderr, in English, naming the system's menu as it is written.
        std::snprintf(out, size,
                      "drive %c: (the CD-ROM drive of the settings) has no game disc: choose one with "
                      "ファイル > ディスクを選ぶ…, or start with --disc FOLDER|IMAGE|DEVICE",  // not an interface text
                      letter);
        return;
    }
    static platform::Disc disc;
    if (const formats::Result<> opened = platform::open_disc(&disc, mapped); !opened) {
        std::snprintf(out, size, "drive %c: is %s, which cannot be read: %s", letter, mapped, opened.reason());
        return;
    }
    platform::close_disc(&disc);
    char advice[512];
    if (scenario::edition_advice(letter, state::setting(state::Remix), advice, sizeof advice)) {
        std::snprintf(out, size, "drive %c: is %s, which has no %s: %s", letter, mapped, name, advice);
        return;
    }
    std::snprintf(out, size, "drive %c: is %s, which has no %s: it is not the game disc", letter, mapped, name);
}

void on_disc_missing(const char* gamePath) {
    char reason[1024];
    missing_disc_reason(gamePath, reason, sizeof reason);
    std::fprintf(stderr, "pelora: %s\n", reason);
    offerPending.store(true, std::memory_order_relaxed);
}

bool disc_offer_pending() { return offerPending.load(std::memory_order_relaxed); }

bool offer_disc_choice() {
    if (!offerPending.exchange(false, std::memory_order_relaxed)) return false;
    if (Window.destroyed || state::play_state() != state::Idle) return false;
    // The disc is there but of the other edition: the window says which, and offers to read it so.
    const int edition = scenario::disc_menu_edition(drive_letter());
    if (edition >= 0 && edition != (state::setting(state::Remix) == 1 ? 1 : 0)) {
        const char* question =
            edition == 1 ? ui_text("このディスクはREMIXデータ（後の版）です。「REMIXデータ」をオンにしてプレイしますか？")
                         : ui_text("このディスクは前の版のデータです。「REMIXデータ」をオフにしてプレイしますか？");
        if (platform::ask_yes_no(question)) {
            // For this run, as the settings' check box does; "終了" of the settings stores it.
            state::set_setting(state::Remix, static_cast<int16_t>(edition));
            on_command(PlayCommand);
        }
        return true;
    }
    if (!platform::ask_yes_no(ui_text("ゲームディスクが見つかりません。ディスクを選びますか？"))) return true;
    if (run_disc_chooser() && !Window.destroyed) on_command(PlayCommand);
    return true;
}

}  // namespace app
