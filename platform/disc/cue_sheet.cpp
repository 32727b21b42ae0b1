// CUE sheets: FILE, TRACK, INDEX, PREGAP and POSTGAP read line by line into the disc's track list; one file
// for every track or one for all, raw (BINARY, MOTOROLA), WAVE or compressed. Every number and position is
// checked against the files before it is used, so a broken sheet gives a message, never a bad read.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "platform/disc/disc_internal.h"

namespace platform::disc {

namespace {

// Turns the text of a CUE sheet into the disc's files and tracks. open_cue_sheet reads the whole
// sheet into one buffer and cuts it into lines in place; sheet_line hands each to the function for
// its keyword. FILE lines add to the disc at once, while TRACK, INDEX and gap lines only fill the
// tracks of the Sheet, because a track's end depends on indexes further down. After the last line
// place_tracks turns those positions into disc addresses and byte ranges. The first failure stops
// the reading and leaves in the disc what was added so far.
constexpr size_t MaxSheetBytes = 64 * 1024;
// Counted without the line ending: a line of exactly 1024 bytes passes, one of 1025 is refused.
constexpr size_t MaxLineBytes = 1024;

// A track as the sheet gives it, before any address is worked out. Its two indexes may lie in
// different files, as when INDEX 00 is at the end of one file and INDEX 01 at the start of the
// next.
struct CueTrack {
    uint8_t number;
    TrackKind kind;
    uint16_t sectorBytes;
    int16_t index0File, index1File;  // -1: no such index
    uint32_t index0, index1;         // positions in frames from the start of their file
    uint32_t pregap, postgap;        // frames of silence that no file holds
    // The line of the TRACK command, kept so that a message after the reading can still point at
    // it.
    int line;
};

// The state carried from line to line. It must start zeroed; the track being filled is the last
// one counted, and the file in use is the last one in the disc.
struct Sheet {
    const char* name;  // the sheet's file name, for messages
    bool verbose;
    int line;
    // Points into the text buffer of open_cue_sheet, so it is good only while that runs; nullptr
    // leaves the text out of a message.
    const char* lineText;
    int trackCount;
    CueTrack tracks[MaxDiscTracks];
    // Runs parallel to disc.files, with the same index.
    bool motorola[MaxDiscFiles];
};

// Callers return its result as their own, so one broken line ends the whole sheet. Without verbose
// the line number is held back and the message says how to get it; with it, at most 200 bytes of
// the line are quoted.
bool broken(Sheet& sheet, Message& message, const char* what) {
    if (sheet.verbose && sheet.lineText == nullptr) return fail(message, "%s line %d: %s", sheet.name, sheet.line, what);
    if (sheet.verbose) {
        return fail(message, "%s line %d: %s: \"%.200s\"", sheet.name, sheet.line, what, sheet.lineText);
    }
    return fail(message, "%s: %s (--verbose names the line)", sheet.name, what);
}

// The next blank-separated word, or a quoted one; false at the line's end.
bool next_word(const char*& at, char* word, size_t size) {
    while (*at == ' ' || *at == '\t') ++at;
    // The buffer is left unwritten here, so a caller must not look at the word after false.
    if (*at == '\0') return false;
    size_t n = 0;
    if (*at == '"') {
        ++at;
        while (*at != '\0' && *at != '"') {
            // A word too long for the buffer is cut, but its remaining characters are still passed
            // over, so they are not taken for the next word.
            if (n + 1 < size) word[n++] = *at;
            ++at;
        }
        // A missing closing quote is accepted: the word then runs to the end of the line.
        if (*at == '"') ++at;
    } else {
        while (*at != '\0' && *at != ' ' && *at != '\t') {
            if (n + 1 < size) word[n++] = *at;
            ++at;
        }
    }
    word[n] = '\0';
    return true;
}

// Takes decimal digits only, so an empty word, a sign or a blank fails; leading zeros are fine. On
// failure the value is left untouched.
bool parse_number(const char* word, uint32_t limit, uint32_t* value) {
    if (*word == '\0') return false;
    uint32_t v = 0;
    for (const char* p = word; *p != '\0'; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        v = v * 10 + static_cast<uint32_t>(*p - '0');
        // Tested after each digit, so the number cannot overflow however many digits follow: with
        // a limit of 999 it never gets above 9999.
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

// "mm:ss:ff" in frames.
bool parse_time(const char* word, uint32_t* frames) {
    char parts[3][8];
    int count = 0;
    size_t n = 0;
    for (const char* p = word;; ++p) {
        if (*p == ':' || *p == '\0') {
            if (count == 3) return false;
            parts[count++][n] = '\0';
            n = 0;
            if (*p == '\0') break;
        } else {
            if (n + 1 >= sizeof parts[0]) return false;
            parts[count < 3 ? count : 2][n++] = *p;
        }
    }
    uint32_t m, s, f;
    if (count != 3 || !parse_number(parts[0], 999, &m) || !parse_number(parts[1], 59, &s) || !parse_number(parts[2], 74, &f)) {
        return false;
    }
    *frames = (m * 60 + s) * formats::CdFramesPerSecond + f;
    return true;
}

// Matches the mode in any letter case and sets both results only on a match.
bool track_mode(const char* word, TrackKind* kind, uint16_t* sectorBytes) {
    struct Mode {
        const char* name;
        TrackKind kind;
        uint16_t bytes;
    };
    // The sizes are what one sector takes up in the image file, which byte_offset needs to turn
    // positions into bytes.
    static constexpr Mode Modes[] = {{"AUDIO", TrackKind::Audio, 2352},     {"MODE1/2048", TrackKind::Data, 2048},
                                     {"MODE1/2352", TrackKind::Data, 2352}, {"MODE2/2336", TrackKind::Data, 2336},
                                     {"MODE2/2352", TrackKind::Data, 2352}, {"MODE2/2048", TrackKind::Data, 2048}};
    for (const Mode& mode : Modes) {
        if (::strcasecmp(word, mode.name) == 0) {
            *kind = mode.kind;
            *sectorBytes = mode.bytes;
            return true;
        }
    }
    return false;
}

bool file_line(Disc& disc, Sheet& sheet, const char* at, Message& message) {
    char name[MaxDiscName];
    char type[32];
    if (!next_word(at, name, sizeof name) || !next_word(at, type, sizeof type)) {
        return broken(sheet, message, "FILE needs a name and a type");
    }
    TrackStore store;
    bool motorola = false;
    if (::strcasecmp(type, "BINARY") == 0) {
        store = TrackStore::Raw;
    } else if (::strcasecmp(type, "MOTOROLA") == 0) {
        store = TrackStore::Raw;
        motorola = true;
    } else if (::strcasecmp(type, "WAVE") == 0) {
        store = TrackStore::Wave;
    } else if (::strcasecmp(type, "FLAC") == 0 || ::strcasecmp(type, "OGG") == 0 || ::strcasecmp(type, "MP3") == 0) {
        store = TrackStore::Encoded;
    } else {
        return broken(sheet, message, "unknown file type (BINARY, MOTOROLA, WAVE, FLAC, OGG or MP3)");
    }
    // Beside the sheet, in any letter case; a name with the folders of another machine by its last part.
    char found[MaxDiscPath];
    if (!find_in_folder(disc.folder, name, found, sizeof found, false) &&
        !find_in_folder(disc.folder, base_name(name, true), found, sizeof found, false)) {
        return fail(message, "%s names the file \"%s\", which is not in %s", sheet.name, name, disc.folder);
    }
    if (std::strlen(found) >= MaxDiscName) return broken(sheet, message, "file name too long");
    // A sheet's files are the sheet's: a name that climbs out of its folder, or a link that leads out of
    // it, would read any file of the machine as a track.
    char where[MaxDiscPath];
    const int n = std::snprintf(where, sizeof where, "%s/%s", disc.folder, found);
    if (n < 0 || static_cast<size_t>(n) >= sizeof where || !path_inside(disc.folder, where)) {
        return fail(message, "%s names the file \"%s\", which leads out of %s (a symbolic link or a folder above it)",
                    sheet.name, name, disc.folder);
    }
    if (disc.fileCount >= MaxDiscFiles) return broken(sheet, message, "too many files");
    sheet.motorola[disc.fileCount] = motorola;
    const int16_t before = disc.fileCount;
    if (add_image_file(disc, found, store, message)) return true;
    // A WAVE file of another format than CD audio is left to the window's decoder, as a compressed file is.
    DiscImageFile& file = disc.files[before];
    if (store != TrackStore::Wave || disc.fileCount == before || !file.otherFormat) return false;
    file.store = TrackStore::Encoded;
    file.encoding = 4;
    message.set = false;
    if (message.text != nullptr && message.size > 0) message.text[0] = '\0';
    return true;
}

// Starts a new track, which the INDEX and gap lines after it fill in.
bool track_line(Disc& disc, Sheet& sheet, const char* at, Message& message) {
    char number[8], mode[32];
    uint32_t n;
    if (disc.fileCount == 0) return broken(sheet, message, "TRACK before any FILE");
    // parse_number lets 0 through, so it is refused separately.
    if (!next_word(at, number, sizeof number) || !next_word(at, mode, sizeof mode) || !parse_number(number, 99, &n) || n == 0) {
        return broken(sheet, message, "TRACK needs a number from 1 to 99 and a mode");
    }
    if (sheet.trackCount > 0) {
        const CueTrack& last = sheet.tracks[sheet.trackCount - 1];
        // The first track may have any number from 1 to 99; each later one must be exactly one
        // higher.
        if (n != last.number + 1u) return broken(sheet, message, "the track list is out of order");
        // Checked when the next track begins, so place_tracks has only the last track left to
        // check.
        if (last.index1File < 0) return broken(sheet, message, "the track before has no INDEX 01");
    }
    if (sheet.trackCount >= MaxDiscTracks) return broken(sheet, message, "more than 99 tracks");
    CueTrack& track = sheet.tracks[sheet.trackCount];
    std::memset(&track, 0, sizeof track);
    track.number = static_cast<uint8_t>(n);
    // File index 0 is a real file, so zeroed memory would not mean "no such index".
    track.index0File = track.index1File = -1;
    track.line = sheet.line;
    if (!track_mode(mode, &track.kind, &track.sectorBytes)) return broken(sheet, message, "unknown track mode");
    // Counted only once the mode is known, so a refused line leaves no half-filled track in the
    // count.
    ++sheet.trackCount;
    return true;
}

// The position of the latest index of the current file, for the order check.
bool index_in_order(const Sheet& sheet, int16_t file, uint32_t position) {
    // Walks back to the nearest track with an index in this file, and asks for INDEX 01 first
    // because it is the later of the two. Equal positions pass, and so does the first index of a
    // file.
    for (int i = sheet.trackCount - 1; i >= 0; --i) {
        const CueTrack& t = sheet.tracks[i];
        if (t.index1File == file) return position >= t.index1;
        if (t.index0File == file) return position >= t.index0;
    }
    return true;
}

// Sets a position in the track begun last. INDEX 02 and above are checked but not kept, so they do
// not divide a track.
bool index_line(Disc& disc, Sheet& sheet, const char* at, Message& message) {
    char number[8], time[24];
    uint32_t n, position;
    if (sheet.trackCount == 0) return broken(sheet, message, "INDEX before any TRACK");
    if (!next_word(at, number, sizeof number) || !next_word(at, time, sizeof time) || !parse_number(number, 99, &n) ||
        !parse_time(time, &position)) {
        return broken(sheet, message, "INDEX needs a number and a time mm:ss:ff");
    }
    CueTrack& track = sheet.tracks[sheet.trackCount - 1];
    // A track exists only after a FILE line, so this is never -1. It is the file named last, not
    // the one in use when the track began.
    const auto file = static_cast<int16_t>(disc.fileCount - 1);
    if (!index_in_order(sheet, file, position)) return broken(sheet, message, "an index before the one above it");
    if (n == 0) {
        // INDEX 00 may come once, and only before INDEX 01.
        if (track.index0File >= 0 || track.index1File >= 0) return broken(sheet, message, "INDEX 00 out of place");
        track.index0File = file;
        track.index0 = position;
    } else if (n == 1) {
        if (track.index1File >= 0) return broken(sheet, message, "a second INDEX 01");
        track.index1File = file;
        track.index1 = position;
    } else if (track.index1File < 0) {
        return broken(sheet, message, "an index above 01 before INDEX 01");
    }
    return true;
}

// Silence that takes up disc addresses but no bytes in a file. PREGAP must come before INDEX 01; a
// repeated line replaces the earlier value.
bool gap_line(Sheet& sheet, const char* at, bool pre, Message& message) {
    char time[24];
    uint32_t frames;
    if (sheet.trackCount == 0) return broken(sheet, message, "a gap before any TRACK");
    if (!next_word(at, time, sizeof time) || !parse_time(time, &frames)) return broken(sheet, message, "a gap needs a time mm:ss:ff");
    CueTrack& track = sheet.tracks[sheet.trackCount - 1];
    if (pre) {
        if (track.index1File >= 0) return broken(sheet, message, "PREGAP after INDEX 01");
        track.pregap = frames;
    } else {
        track.postgap = frames;
    }
    return true;
}

// Picks the function by the first word, in any letter case. next_word moves the pointer on, so
// each function starts at the words after the keyword.
bool sheet_line(Disc& disc, Sheet& sheet, const char* line, Message& message) {
    const char* at = line;
    char keyword[32];
    // An empty line, or one of blanks only, is accepted.
    if (!next_word(at, keyword, sizeof keyword)) return true;
    if (::strcasecmp(keyword, "FILE") == 0) return file_line(disc, sheet, at, message);
    if (::strcasecmp(keyword, "TRACK") == 0) return track_line(disc, sheet, at, message);
    if (::strcasecmp(keyword, "INDEX") == 0) return index_line(disc, sheet, at, message);
    if (::strcasecmp(keyword, "PREGAP") == 0) return gap_line(sheet, at, true, message);
    if (::strcasecmp(keyword, "POSTGAP") == 0) return gap_line(sheet, at, false, message);
    // Known commands whose contents are not read; any other word stops the sheet.
    static constexpr const char* Ignored[] = {"REM", "TITLE", "PERFORMER", "SONGWRITER", "CATALOG", "CDTEXTFILE", "FLAGS", "ISRC"};
    for (const char* word : Ignored) {
        if (::strcasecmp(keyword, word) == 0) return true;
    }
    return broken(sheet, message, "unknown command");
}

// One place where a track's bytes begin in a file: the byte offset of a position follows from the sector
// sizes of the places before it.
struct Mark {
    uint32_t position;
    uint16_t sectorBytes;
    // The index into the sheet's tracks, not the track number.
    int track;
};

// The marks of `file` in order of position (the sheet's order, which was checked).
int file_marks(const Sheet& sheet, int16_t file, Mark* marks) {
    int count = 0;
    for (int i = 0; i < sheet.trackCount; ++i) {
        const CueTrack& t = sheet.tracks[i];
        if (t.index0File == file) marks[count++] = {t.index0, t.sectorBytes, i};
        // With both indexes in one file, INDEX 00 alone makes the mark, as the sector size is the
        // same from there on. So a track gives at most one mark in a file.
        if (t.index1File == file && t.index0File != file) marks[count++] = {t.index1, t.sectorBytes, i};
    }
    return count;
}

// Adds up the stretches between marks, each at its own sector size. With 2048-byte sectors from
// position 0 and 2352-byte ones from 1000, position 1010 lies at 1000 * 2048 + 10 * 2352 =
// 2071520. The marks must be in ascending order, since the loop stops at the first one past the
// position.
int64_t byte_offset(const Mark* marks, int count, uint32_t position) {
    int64_t base = 0;
    uint32_t at = 0;
    // Frames before the first mark are counted at that mark's size.
    uint16_t size = count > 0 ? marks[0].sectorBytes : 2352;
    for (int i = 0; i < count && marks[i].position <= position; ++i) {
        // Multiplied in 64 bits: the largest position times 2352 is over ten thousand million
        // bytes.
        base += static_cast<int64_t>(marks[i].position - at) * size;
        at = marks[i].position;
        size = marks[i].sectorBytes;
    }
    return base + static_cast<int64_t>(position - at) * size;
}

// Works in three passes: the disc address at which each file starts, a check of every track's
// start, then the tracks themselves. The order matters, because a track's address needs the
// lengths of the files before its own.
bool place_tracks(Disc& disc, Sheet& sheet, Message& message) {
    if (sheet.trackCount == 0) return fail(message, "%s: no tracks in the sheet", sheet.name);
    // track_line has checked all the tracks before the last. From here on index1File can be used
    // as an index without a test.
    if (sheet.tracks[sheet.trackCount - 1].index1File < 0) {
        sheet.line = sheet.tracks[sheet.trackCount - 1].line;
        return broken(sheet, message, "the last track has no INDEX 01");
    }
    // Disc addresses: each file starts where the files before it end; gaps that no file holds add up.
    uint32_t fileStart[MaxDiscFiles];
    uint32_t frames = 0;
    for (int16_t f = 0; f < disc.fileCount; ++f) {
        fileStart[f] = frames;
        Mark marks[2 * MaxDiscTracks];
        const int count = file_marks(sheet, f, marks);
        const DiscImageFile& file = disc.files[f];
        // A file with no index in it, or an encoded one, adds no length, so the next file starts
        // at the same disc address.
        if (count == 0 || file.store == TrackStore::Encoded) continue;
        const Mark& last = marks[count - 1];
        const int64_t rest = file.dataBytes - byte_offset(marks, count, last.position);
        // The frames up to the last mark plus the whole sectors after it: a mark at 1000 with 500
        // sectors behind it makes 1500. A part of a sector at the end is not counted.
        if (rest >= 0) frames += last.position + static_cast<uint32_t>(rest / last.sectorBytes);
    }
    // Every track's start lies inside its file (a later one past the end would make an earlier one end there).
    for (int i = 0; i < sheet.trackCount; ++i) {
        const CueTrack& cue = sheet.tracks[i];
        const DiscImageFile& file = disc.files[cue.index1File];
        // An encoded file's size says nothing about positions in its sound, so it cannot be
        // compared.
        if (file.store == TrackStore::Encoded) continue;
        Mark marks[2 * MaxDiscTracks];
        const int count = file_marks(sheet, cue.index1File, marks);
        if (byte_offset(marks, count, cue.index1) > file.dataBytes) {
            return fail(message, "%s: track %d starts past the end of %s", sheet.name, cue.number, file.name);
        }
    }
    // Runs on across files and is never reset, so a gap moves every later track as well. A PREGAP
    // of 150 frames on track 2 moves its INDEX 01 from 1000 to 1150, and the tracks after it by
    // 150 too.
    uint32_t gaps = 0;
    for (int i = 0; i < sheet.trackCount; ++i) {
        const CueTrack& cue = sheet.tracks[i];
        sheet.line = cue.line;
        sheet.lineText = nullptr;
        const DiscImageFile& file = disc.files[cue.index1File];
        Mark marks[2 * MaxDiscTracks];
        const int count = file_marks(sheet, cue.index1File, marks);
        // Counted from the start of the file's data; for raw and WAVE files dataStart is added
        // further down.
        const int64_t start = byte_offset(marks, count, cue.index1);
        // The track ends where the next track's first index lies in the same file, else with the file.
        int64_t end = file.dataBytes;
        bool endsWithFile = true;
        for (int m = 0; m < count; ++m) {
            // Marks follow the sheet's order, so the first one of a later track is the next
            // track's. If that is its INDEX 00, the stretch up to its INDEX 01 belongs to neither
            // track.
            if (marks[m].track > i) {
                end = byte_offset(marks, count, marks[m].position);
                endsWithFile = false;
                break;
            }
        }
        if (file.store != TrackStore::Encoded && start > file.dataBytes) {
            return fail(message, "%s: track %d starts past the end of %s", sheet.name, cue.number, file.name);
        }
        if (file.store != TrackStore::Encoded && end > file.dataBytes) {
            return fail(message, "%s: track %d ends past the end of %s", sheet.name, cue.number, file.name);
        }
        // Counted before the checks below, which is why the data track's index is trackCount - 1.
        DiscTrack& track = disc.tracks[disc.trackCount++];
        std::memset(&track, 0, sizeof track);
        track.number = cue.number;
        track.kind = cue.kind;
        track.store = file.store;
        track.file = cue.index1File;
        track.sectorBytes = cue.sectorBytes;
        // The pregap comes before the track's own start, the postgap only before the tracks after
        // it.
        gaps += cue.pregap;
        track.start = fileStart[cue.index1File] + cue.index1 + gaps;
        gaps += cue.postgap;
        if (file.store == TrackStore::Encoded) {
            // Decoded by the window's sound output: positions as 16-bit stereo at 44.1 kHz.
            track.offset = static_cast<int64_t>(cue.index1) * AudioFrameBytes;
            // 0 stands for a length not known yet, when the track runs to the end of an encoded
            // file.
            track.bytes = endsWithFile ? 0 : end - start;
            // A WAVE file of another format knows its length; a compressed file's only its decoder.
            const uint32_t fileFrames = other_wave_frames(file);
            // The comparison also keeps the unsigned subtraction from wrapping. A file of 10000
            // frames with INDEX 01 at 4653 leaves 5347 frames.
            if (endsWithFile && fileFrames > cue.index1) track.bytes = static_cast<int64_t>(fileFrames - cue.index1) * AudioFrameBytes;
        } else {
            track.offset = file.dataStart + start;
            track.bytes = end - start;
            if (track.kind == TrackKind::Data && endsWithFile) {
                // The probe finds the sector size and counts the sectors.
            } else if (track.kind == TrackKind::Data) {
                if (track.bytes % track.sectorBytes != 0) {
                    return fail(message, "%s: track %d is not a whole number of %u-byte sectors", sheet.name, cue.number,
                                track.sectorBytes);
                }
                track.frames = static_cast<uint32_t>(track.bytes / track.sectorBytes);
            } else if (file.store == TrackStore::Raw && endsWithFile && track.bytes % AudioFrameBytes != 0) {
                return fail(message, "%s: the size of %s is not a whole number of %u-byte sectors", sheet.name,
                            file.name, AudioFrameBytes);
            }
        }
        if (track.kind == TrackKind::Audio) {
            // Rounds up, so 2353 bytes count as 2 frames; an unknown length of 0 stays 0 frames.
            track.frames = static_cast<uint32_t>((track.bytes + AudioFrameBytes - 1) / AudioFrameBytes);
            // MOTOROLA settles the byte order without looking at the sound. Otherwise the track is
            // examined, which is why its offset and length are set first. WAVE samples are
            // little-endian by definition.
            track.bigEndian = file.store == TrackStore::Raw && (sheet.motorola[track.file] || looks_big_endian(disc, track));
        } else if (disc.dataTrack < 0) {
            if (file.store != TrackStore::Raw) {
                return fail(message, "%s: the data track is in %s, which is not a raw (BINARY) file", sheet.name, file.name);
            }
            // Only the first data track of the sheet becomes the disc's data track and is probed.
            disc.dataTrack = static_cast<int16_t>(disc.trackCount - 1);
            if (!probe_data_layout(disc, track, endsWithFile, message)) return false;
            // An ISO 9660 volume keeps its first 16 sectors for the system and its descriptors
            // start at sector 16, so at least 17 are needed.
            if (track.frames <= 16) return fail(message, "%s: the data track is too short for a file system", sheet.name);
        }
    }
    return true;
}

}  // namespace

// Needs a disc with its path and folder set, no files or tracks, and dataTrack below 0, or the
// first data track would not be taken. An empty sheet gets as far as place_tracks and fails there
// for having no tracks.
bool open_cue_sheet(Disc& disc, Message& message, bool verbose) {
    static_assert(MaxLineBytes < MaxSheetBytes);
    Sheet sheet{};
    sheet.name = base_name(disc.path, false);
    sheet.verbose = verbose;
    int64_t size = 0;
    const int fd = open_regular(disc.path, &size);
    if (fd < 0) return fail(message, "cannot open %s", disc.path);
    // Checked before the read, because the text goes into a buffer of fixed size on the stack.
    if (size > static_cast<int64_t>(MaxSheetBytes)) {
        ::close(fd);
        return fail(message, "%s: too large for a CUE sheet", sheet.name);
    }
    // One byte more than the largest sheet, for the terminator.
    char text[MaxSheetBytes + 1];
    const bool read = read_at(fd, 0, text, static_cast<size_t>(size));
    ::close(fd);
    if (!read) return fail(message, "cannot read %s", disc.path);
    text[size] = '\0';
    // Looks only at the bytes read, not at the terminator. A zero byte inside would end the text
    // early and silently drop the lines after it.
    if (std::memchr(text, '\0', static_cast<size_t>(size)) != nullptr) return fail(message, "%s: not a CUE sheet", sheet.name);
    char* at = text;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first keyword and
    // make it unknown.
    if (size >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0) at += 3;
    while (*at != '\0') {
        char* end = at;
        while (*end != '\0' && *end != '\n' && *end != '\r') ++end;
        // Kept because the terminator overwrites it, and it is needed below to know the last line
        // and a CR LF pair.
        const char ending = *end;
        *end = '\0';
        ++sheet.line;
        sheet.lineText = at;
        if (static_cast<size_t>(end - at) > MaxLineBytes) return broken(sheet, message, "line too long");
        if (!sheet_line(disc, sheet, at, message)) return false;
        // The last line had no line ending; stepping past its terminator would leave the text.
        if (ending == '\0') break;
        at = end + 1;
        // A carriage return and line feed end one line, not two.
        if (ending == '\r' && *at == '\n') ++at;
    }
    return place_tracks(disc, sheet, message);
}

}  // namespace platform::disc
