// loadfile and set_pcmdat: the container of a scene file (a block table after "ABLK", or one scene block
// spanning the file), walked position by position in table order.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "state/play_state.h"
#include "platform/platform.h"
#include "formats/bytes.h"
#include "scene/scene.h"

namespace scene {

namespace {

// Takes a scene file apart and hands each block to its reader. loadfile tells the two layouts
// apart by the first four bytes, reads the whole table into Load before any block, then seeks to
// each scene or voice block and calls set_picdat or set_pcmdat with a length worked out from the
// next entry. Both readers append through the cursors in Load, so reset_load_state must run before
// them. A failure ends the load at once, and blocks decoded before it stay in Load.
int fail(const char* text, int result) {
    platform::show_info(text);
    return result;
}

// Rewinds the cursors without clearing the stores, so old bytes stay until they are overwritten.
// The 0 in LastPosition is also the final value for a single-block file, which does not set it
// again.
void reset_load_state() {
    state::set_current_scene(0);
    Load.LastPosition = 0;
    Load.entryCount = 0;
    Load.PatternCursor = stores.PatternBuffer;
    Load.MapCursor = stores.MapBuffer;
    Load.SpriteCursor = stores.SpriteBuffer;
    Load.PcmCursor = stores.PcmBank;
    Load.ProgramEnd[0] = stores.DirectiveBuffer;
}

}  // namespace

// Text beyond 159 characters is cut off. The error field is left alone, so callers set it
// themselves after a failed read.
void note_failure(int16_t position, const char* format, ...) {
    LastFailure.position = position;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(LastFailure.detail, sizeof LastFailure.detail, format, arguments);
    va_end(arguments);
}

int set_pcmdat(FileReader& file, int16_t position, int64_t length) {
    // Set before the checks, so a refused or empty voice still has a start, with length 0.
    Load.PcmStart[position] = Load.PcmCursor;
    Load.pcmLength[position] = 0;
    // A negative length means the table's entries stand out of order; nothing is read.
    if (length < 0) {
        note_failure(position, "the voice block's entry stands after the next one's, so it would end before it begins");
        return fail("ファイルリードエラー(set_pcmdat:1)", -1);
    }
    const int64_t taken = Load.PcmCursor - stores.PcmBank;
    if (taken + length > static_cast<int64_t>(PcmBankSize)) {
        note_failure(position, "the voice block of %lld bytes does not fit the %zu bytes of the voice store after the "
                               "%lld bytes of the voices before it", static_cast<long long>(length), PcmBankSize,
                     static_cast<long long>(taken));
        return fail("PCMバッファが足りません。", -1);
    }
    // A file that ends early is no failure here: if 1000 bytes are asked for and 600 arrive,
    // pcmLength is 600 and the next voice follows directly after them.
    const size_t got = file.read(Load.PcmCursor, static_cast<size_t>(length));
    Load.PcmCursor += got;
    Load.pcmLength[position] = static_cast<uint32_t>(got);
    return 0;
}

int32_t loadfile(const char* path) {
    FileReader file;  // closed on every way out
    LastFailure = LoadFailure{};
    LastFailure.position = -1;
    LastFailure.fileLength = -1;
    if (!file.open(path)) {
        LastFailure.error = file.error();
        LastFailure.notRegular = file.error() == EISDIR || file.error() == ENODEV;
        LastFailure.isFolder = file.error() == EISDIR;
        char text[1200];
        std::snprintf(text, sizeof text, "ファイルオープンエラー(loadfile:1[%s])", path);
        return fail(text, -1);
    }
    reset_load_state();
    const int64_t fileLength = file.length();
    LastFailure.fileLength = fileLength;

    uint8_t magic[4];
    if (file.read(magic, 4) < 4) {
        LastFailure.error = file.error();
        return fail("ファイルリードエラー(loadfile:2)", -2);
    }

    if (std::memcmp(magic, "ABLK", 4) != 0) {
        if (!file.seek(0)) {
            note_failure(0, "the file could not be read again from its start");
            return fail("シークエラー(loadfile:6)", -3);
        }
        Load.EntryKind[0] = SceneEntry;
        Load.entryCount = 1;
        Load.blockOffset[0] = 0;
        Load.blockLength[0] = fileLength;
        return set_picdat(file, 0, fileLength) < 0 ? -4 : 0;
    }

    // The block table: entries up to and including the first end entry, at most 51 of them.
    int count = 0;
    for (;;) {
        uint8_t entry[4];
        if (file.read(entry, 4) < 4) {
            LastFailure.error = file.error();
            note_failure(-1, "the block table ends with the file after %d entries, before its end entry (0xF0)", count);
            return fail("ファイルリードエラー(loadfile:3)", -2);
        }
        const int16_t kind = static_cast<int16_t>(entry[0] & 0xF0);
        Load.EntryKind[count] = kind;
        Load.blockOffset[count] = (formats::be32(entry) & 0x7FFFFFFFu) + 4u;
        ++count;
        Load.entryCount = static_cast<int16_t>(count);
        if (kind == EndEntry || count == MaxEntries) break;
    }

    for (int16_t p = 0;; ++p) {
        const int16_t kind = Load.EntryKind[p];
        if (p == MaxPositions && kind != EndEntry) {
            note_failure(-1, "the block table holds more than %d blocks before its end entry", MaxPositions);
            return fail("登録シーン数が最大値を越えました。", -5);
        }
        if (kind == EndEntry) {
            Load.blockLength[p] = 0;
        } else {
            const int64_t next =
                Load.EntryKind[p + 1] == EndEntry ? fileLength : static_cast<int64_t>(Load.blockOffset[p + 1]);
            Load.blockLength[p] = next - static_cast<int64_t>(Load.blockOffset[p]);
        }
        if (kind == SceneEntry) {
            if (!file.seek(Load.blockOffset[p])) {
                note_failure(p, "the scene block's offset %u cannot be reached", Load.blockOffset[p]);
                return fail("シークエラー(loadfile:4)", -3);
            }
            if (set_picdat(file, p, Load.blockLength[p]) < 0) return -4;
        } else if (kind == VoiceEntry) {
            Load.ProgramEnd[p + 1] = Load.ProgramEnd[p];
            if (!file.seek(Load.blockOffset[p])) {
                note_failure(p, "the voice block's offset %u cannot be reached", Load.blockOffset[p]);
                return fail("シークエラー(loadfile:5)", -3);
            }
            if (set_pcmdat(file, p, Load.blockLength[p]) < 0) return -4;
        } else if (kind != EndEntry) {
            Load.ProgramEnd[p + 1] = Load.ProgramEnd[p];
        }
        Load.LastPosition = p;
        if (kind == EndEntry) return 0;
    }
}

}  // namespace scene
