// extract: the data files first, in the order the disc's file system lists them, then the audio tracks,
// each read in chunks from its own directory record so that no file is ever held whole or looked up again
// by name; progress as a share of all the bytes. Everything is checked before the first byte is written
// (names that cannot live side by side, a total beyond the disc, the free space), and a failure removes
// what this run wrote.
#include "tools/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/wave.h"
#include "platform/disc_source.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

struct Entry {
    std::string path;  // on the disc
    bool folder;
    int64_t size;
    uint32_t extent;
    std::string out;   // relative to the output folder, as written
};

bool collect(const platform::DiscEntry& e, void* context) {
    static_cast<std::vector<Entry>*>(context)->push_back({e.path, e.folder, e.size, e.extent, {}});
    return true;
}

std::string mib(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

struct Progress {
    ProgressLine& line;
    int64_t total;
    int64_t done = 0;
    int shown = -1;
    void add(int64_t bytes, const std::string& what) {
        done += bytes;
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent != shown) {
            line.show("extract: " + std::to_string(percent) + "% " + printable_name(what));
            shown = percent;
        }
    }
};

// The largest audio track a WAVE file holds: its sizes are 32-bit, and the RIFF size counts 36 more bytes.
constexpr int64_t MaxWaveData = 0xFFFFFFFFll - 36;

// A canonical WAVE header of CD audio.
std::string wave_header(uint32_t dataBytes) {
    uint8_t header[formats::WaveHeaderBytes];
    formats::write_wave_header(header, formats::CdAudioChannels, formats::CdAudioRate, formats::CdAudioBits, dataBytes);
    return std::string(reinterpret_cast<const char*>(header), sizeof header);
}

constexpr size_t ChunkBytes = 64 * 1024;

// The output names in use, as the output folder's file system compares them.
struct Names {
    bool foldsCase;  // the output folder's file system takes "data" and "DATA" for one name
    std::unordered_set<std::string> used;

    static std::string fold(const std::string& s) {
        std::string f = s;
        for (char& c : f) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return f;
    }
    std::string key(const std::string& relative) const { return foldsCase ? fold(relative) : relative; }
    // `name` inside `parent`, or, when that is taken, NAME~2 (before the extension), NAME~3, ...
    std::string claim(const std::string& parent, const std::string& name) {
        const std::string prefix = parent.empty() ? "" : parent + "/";
        if (used.insert(key(prefix + name)).second) return prefix + name;
        const size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
        for (int n = 2;; ++n) {
            const std::string candidate = prefix + stem + "~" + std::to_string(n) + extension;
            if (used.insert(key(candidate)).second) return candidate;
        }
    }
};

// Whether the file system of `folder` folds letter case: a probe file made in lower case is looked for in
// upper case.
bool folds_case(const std::string& folder) {
    const std::string lower = folder + "/.pelora-case-probe-" + std::to_string(::getpid());
    std::string upper = lower;
    for (size_t i = folder.size() + 1; i < upper.size(); ++i) {
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    }
    const int fd = ::open(lower.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    struct stat info;
    const bool folds = ::lstat(upper.c_str(), &info) == 0;
    ::unlink(lower.c_str());
    return folds;
}

// What this run made, removed again in reverse order when it fails.
struct Made {
    std::vector<std::string> paths;
    void undo() {
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) ::remove(it->c_str());
        paths.clear();
    }
};

bool make_folder(const std::string& path, Made& made, std::string& why) {
    if (::mkdir(path.c_str(), 0755) == 0) {
        made.paths.push_back(path);
        return true;
    }
    struct stat info;
    // An existing link is never followed: it could lead out of the output folder.
    if (errno == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    why = "cannot make the folder " + printable_name(path) + ": " +
          (errno == EEXIST ? std::string("something else is there") : std::strerror(errno));
    return false;
}

bool write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace

std::string printable_name(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // C1 controls arrive in UTF-8 as C2 80 to C2 9F; a terminal obeys them as it obeys ESC.
        const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || c1) {
            char hex[16];
            if (c1) {
                std::snprintf(hex, sizeof hex, "\\xc2\\x%02x", static_cast<unsigned char>(name[++i]));
            } else {
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
            }
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int extract_disc(const std::string& discPath, const std::string& outDir, bool verbose, std::ostream& log,
                 std::ostream& progress, ProgressStyle style, bool force) {
    auto disc = std::make_unique<platform::Disc>();
    if (const formats::Result<> opened = platform::open_disc(disc.get(), discPath.c_str(), verbose); !opened) {
        refuse(printable_name(opened.reason()));
        return 1;
    }
    struct Closer {
        platform::Disc* disc;
        ~Closer() { platform::close_disc(disc); }
    } closer{disc.get()};

    std::vector<Entry> entries;
    if (disc->kind == platform::DiscKind::Folder || disc->volume.present) {
        if (const formats::Result<> walked = platform::walk_disc_entries(*disc, collect, &entries); !walked) {
            refuse(printable_name(walked.reason()));
            return 1;
        }
    }
    // A folder's track files are among its files already; every other disc's tracks are written as files.
    std::vector<const platform::DiscTrack*> tracks;
    if (disc->kind != platform::DiscKind::Folder) {
        for (int i = 0; i < disc->trackCount; ++i) {
            if (disc->tracks[i].kind == platform::TrackKind::Audio) tracks.push_back(&disc->tracks[i]);
        }
    }
    int64_t filesTotal = 0;
    for (const Entry& e : entries) filesTotal += e.size;
    int64_t total = filesTotal;
    for (const platform::DiscTrack* t : tracks) {
        const bool encoded = t->store == platform::TrackStore::Encoded;
        if (!encoded && t->bytes > MaxWaveData) {
            refuse("track " + std::to_string(t->number) + " holds " + mib(t->bytes) +
                   " of audio, more than a WAVE file can hold (4 GiB): nothing was written");
            return 1;
        }
        total += encoded ? disc->files[t->file].size : t->bytes;
    }
    // Each byte of a data track belongs to one file: files that add up to more share their bytes (directory
    // records over one extent), and writing them all could fill the disk.
    if (disc->kind != platform::DiscKind::Folder && disc->volume.present) {
        const int64_t trackBytes = static_cast<int64_t>(disc->volume.sectors) * platform::DataSectorBytes;
        if (filesTotal > 2 * trackBytes + (1 << 20) && !force) {
            refuse("the disc's files add up to " + mib(filesTotal) + ", more than twice its data track (" + mib(trackBytes) +
                   "): their directory records share their bytes. Nothing was written; --force writes them all");
            return 1;
        }
    }

    Made made;
    std::string why;
    // The output folder and the folders above it that are missing.
    for (size_t slash = outDir.find('/', 1);; slash = outDir.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? outDir : outDir.substr(0, slash);
        struct stat info;
        if (!part.empty() && ::stat(part.c_str(), &info) != 0 && !make_folder(part, made, why)) {
            refuse(why);
            made.undo();
            return 1;
        }
        if (slash == std::string::npos) break;
    }
    struct stat outInfo;
    if (::stat(outDir.c_str(), &outInfo) != 0 || !S_ISDIR(outInfo.st_mode)) {
        refuse("cannot make the folder " + printable_name(outDir) + ": something else is there");
        made.undo();
        return 1;
    }
    struct statvfs space;
    if (::statvfs(outDir.c_str(), &space) == 0) {
        const int64_t free = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
        if (free < total + static_cast<int64_t>(tracks.size() * formats::WaveHeaderBytes) + (1 << 20)) {
            refuse("the disc needs " + mib(total) + ", but " + printable_name(outDir) + " has " + mib(free) +
                   " free: nothing was written");
            made.undo();
            return 1;
        }
    }

    // Every output name before the first byte: names equal on the output's file system (after the version
    // ";1" is dropped, or in another letter case where it folds case) get "~2", "~3", ..., and are told.
    ProgressLine line(progress, style);
    Names names{folds_case(outDir), {}};
    std::unordered_map<std::string, std::string> folderOut;  // a disc folder: where it is written
    folderOut[""] = "";
    for (Entry& e : entries) {
        const size_t slash = e.path.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : e.path.substr(0, slash);
        const std::string name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
        const auto found = folderOut.find(parent);
        const std::string parentOut = found != folderOut.end() ? found->second : parent;
        e.out = names.claim(parentOut, name);
        if (e.out != (parentOut.empty() ? name : parentOut + "/" + name)) {
            line.done();
            progress << "extract: /" << printable_name(e.path) << " is written as " << printable_name(e.out)
                     << ": its name is taken by another file of the disc, as this folder compares names\n";
        }
        if (e.folder) folderOut[e.path] = e.out;
    }
    std::vector<std::string> trackOut;
    for (const platform::DiscTrack* t : tracks) {
        char name[64];
        platform::disc_track_file_name(t->number, name, sizeof name);
        std::string file = name;
        if (t->store == platform::TrackStore::Encoded) {
            // Copied as it is: the track lookup finds .flac, .ogg and .mp3 files as well.
            static constexpr const char* Extensions[] = {".wav", ".flac", ".ogg", ".mp3", ".wav"};
            const uint8_t encoding = disc->files[t->file].encoding;
            file = file.substr(0, file.rfind('.')) + Extensions[encoding < 5 ? encoding : 0];
        }
        trackOut.push_back(names.claim("", file));
        if (trackOut.back() != file) {
            line.done();
            progress << "extract: track " << static_cast<int>(t->number) << " is written as " << trackOut.back()
                     << ": a file of the data track has its name\n";
        }
    }

    Progress shown{line, total};
    std::vector<char> buffer(ChunkBytes);
    auto write_out = [&](const std::string& relative, auto&& fill, int64_t bytes, const std::string& head) {
        const std::string path = outDir + "/" + relative;
        // A link already there is never followed: the file is written in the output folder or not at all.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            why = "cannot write " + printable_name(path) + ": " + std::strerror(errno);
            return false;
        }
        made.paths.push_back(path);
        bool ok = write_all(fd, head.data(), head.size());
        for (int64_t at = 0; ok && at < bytes;) {
            const size_t want = static_cast<size_t>(bytes - at < static_cast<int64_t>(ChunkBytes) ? bytes - at : ChunkBytes);
            const size_t got = fill(at, buffer.data(), want);
            if (got != want) {
                ::close(fd);
                why = "cannot read " + printable_name(relative) + " off the disc at byte " + std::to_string(at);
                return false;
            }
            ok = write_all(fd, buffer.data(), got);
            at += static_cast<int64_t>(got);
            shown.add(static_cast<int64_t>(got), relative);
        }
        const int writeError = ok ? 0 : errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            why = "cannot write " + printable_name(path) + ": " + std::strerror(errno);
        } else if (!ok) {
            why = "cannot write " + printable_name(path) + ": " + std::strerror(writeError);
        }
        if (ok) log << printable_name(path) << '\n';
        return ok;
    };
    auto failed = [&]() {
        line.done();
        made.undo();
        refuse(why + "; what this run wrote is removed");
        return 1;
    };

    for (const Entry& e : entries) {
        if (e.folder) {
            if (!make_folder(outDir + "/" + e.out, made, why)) return failed();
            continue;
        }
        platform::DiscFile file;
        const platform::DiscEntry record{e.path.c_str(), false, e.size, e.extent};
        if (!platform::open_disc_entry(*disc, record, &file)) {
            why = "cannot open /" + printable_name(e.path) + " on the disc";
            return failed();
        }
        const bool ok = write_out(
            e.out,
            [&](int64_t at, char* into, size_t count) {
                platform::seek_disc_file(file, at);
                return platform::read_disc_file(file, into, count);
            },
            file.size, {});
        platform::close_disc_file(file);
        if (!ok) return failed();
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        const platform::DiscTrack* t = tracks[i];
        if (t->store == platform::TrackStore::Encoded) {
            const platform::DiscImageFile& source = disc->files[t->file];
            const int fd = source.fd;
            const bool ok = write_out(
                trackOut[i],
                [fd](int64_t at, char* into, size_t count) {
                    const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(at));
                    return got < 0 ? size_t{0} : static_cast<size_t>(got);
                },
                source.size, {});
            if (!ok) return failed();
            continue;
        }
        const uint8_t number = t->number;
        const bool ok = write_out(
            trackOut[i],
            [&](int64_t at, char* into, size_t count) {
                return platform::read_audio_bytes(*disc, number, at, reinterpret_cast<uint8_t*>(into), count);
            },
            t->bytes, wave_header(static_cast<uint32_t>(t->bytes)));
        if (!ok) return failed();
    }
    if (total == 0) line.show("extract: 100% (the disc holds no files)");
    return 0;
}

}  // namespace tools
