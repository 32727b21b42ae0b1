// The window's font: found through fontconfig ($PELORA_FONT first), and checked before the font renderer
// sees it. ImGui's renderer trusts every offset of a TrueType file, so a file that is empty, cut short or
// no font at all would crash it: the table directory and the tables it reads are checked to lie inside
// the file, and their counts to fit their tables.
#include "platform/sdl/sdl_font.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/bytes.h"

namespace sdl_font {

namespace {

using formats::be16;
using formats::be32;

struct Table {
    bool present = false;
    uint64_t offset = 0;
    uint64_t length = 0;
};

bool fail(char* why, size_t size, const char* text) {
    std::snprintf(why, size, "%s", text);
    return false;
}

bool is_sfnt(uint32_t tag) { return tag == 0x00010000 || tag == 0x74727565 /* true */ || tag == 0x4f54544f /* OTTO */; }

// The font of the offset table at `at`: its tables, each inside the file, and the ones the renderer reads
// consistent with one another.
bool check_face(const uint8_t* data, size_t size, uint64_t at, char* why, size_t whySize) {
    if (at + 12 > size) return fail(why, whySize, "it is cut short in its table directory");
    if (!is_sfnt(be32(data + at))) return fail(why, whySize, "it is no TrueType or OpenType font");
    const uint32_t tables = be16(data + at + 4);
    if (tables == 0 || at + 12 + 16ull * tables > size) return fail(why, whySize, "it is cut short in its table directory");
    Table cmap, head, hhea, hmtx, maxp, loca, glyf, cff;
    struct Wanted {
        const char* tag;
        Table* table;
    } const wanted[] = {{"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
                        {"maxp", &maxp}, {"loca", &loca}, {"glyf", &glyf}, {"CFF ", &cff}};
    for (uint32_t i = 0; i < tables; ++i) {
        const uint8_t* entry = data + at + 12 + 16ull * i;
        const uint64_t offset = be32(entry + 8), length = be32(entry + 12);
        if (offset + length > size) {
            std::snprintf(why, whySize, "it is cut short: its table \"%.4s\" ends at byte %llu of %zu", entry,
                          static_cast<unsigned long long>(offset + length), size);
            return false;
        }
        for (const Wanted& w : wanted) {
            if (std::memcmp(entry, w.tag, 4) == 0) *w.table = Table{true, offset, length};
        }
    }
    if (!cmap.present || !head.present || !hhea.present || !hmtx.present || !maxp.present) {
        return fail(why, whySize, "it lacks a table every font has (cmap, head, hhea, hmtx or maxp)");
    }
    if (!(loca.present && glyf.present) && !cff.present) return fail(why, whySize, "it holds no glyph outlines");
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6 || cmap.length < 4) {
        return fail(why, whySize, "one of its tables is too short");
    }
    const uint32_t glyphs = be16(data + maxp.offset + 4);
    const uint32_t longMetrics = be16(data + hhea.offset + 34);
    const uint64_t metricBytes = 4ull * longMetrics + (glyphs > longMetrics ? 2ull * (glyphs - longMetrics) : 0);
    if (longMetrics == 0 || metricBytes > hmtx.length) return fail(why, whySize, "its metrics do not fit their table");
    // The character maps: each subtable the renderer may read lies inside the table.
    const uint32_t maps = be16(data + cmap.offset + 2);
    if (4ull + 8ull * maps > cmap.length) return fail(why, whySize, "its character map is cut short");
    for (uint32_t i = 0; i < maps; ++i) {
        const uint64_t sub = be32(data + cmap.offset + 4 + 8ull * i + 4);
        if (sub + 8 > cmap.length) return fail(why, whySize, "its character map points outside itself");
        const uint8_t* map = data + cmap.offset + sub;
        const uint32_t format = be16(map);
        const uint64_t length = format >= 8 ? be32(map + 4) : be16(map + 2);
        if (sub + length > cmap.length) return fail(why, whySize, "its character map is cut short");
        if (format == 4 && (length < 14 || 16ull + 4ull * be16(map + 6) > length)) {
            return fail(why, whySize, "its character map is cut short");
        }
        if (format == 12 && (length < 16 || 16ull + 12ull * be32(map + 12) > length)) {
            return fail(why, whySize, "its character map is cut short");
        }
    }
    if (cff.present || !loca.present) return true;
    // Every glyph's place in glyf, as loca gives it, lies inside glyf.
    const bool longOffsets = be16(data + head.offset + 50) == 1;
    const uint64_t entries = glyphs + 1ull;
    if (entries * (longOffsets ? 4 : 2) > loca.length) return fail(why, whySize, "its glyph index is cut short");
    for (uint64_t g = 0; g < entries; ++g) {
        const uint8_t* p = data + loca.offset + g * (longOffsets ? 4 : 2);
        const uint64_t offset = longOffsets ? be32(p) : 2ull * be16(p);
        if (offset > glyf.length) return fail(why, whySize, "its glyph index points past its glyphs");
    }
    return true;
}

}  // namespace

bool check_font_bytes(const uint8_t* data, size_t size, char* why, size_t whySize) {
    if (size == 0) return fail(why, whySize, "it is empty");
    if (size < 12) return fail(why, whySize, "it is too short to be a font");
    if (be32(data) == 0x74746366 /* ttcf */) {
        // A collection: its first font is the one taken.
        if (size < 16 || be32(data + 8) == 0) return fail(why, whySize, "it is cut short in its collection header");
        return check_face(data, size, be32(data + 12), why, whySize);
    }
    return check_face(data, size, 0, why, whySize);
}

bool find_font(char* path, size_t size, int* faceIndex) {
    *faceIndex = 0;
    path[0] = '\0';
    if (const char* chosen = std::getenv("PELORA_FONT"); chosen != nullptr && chosen[0] != '\0') {
        std::snprintf(path, size, "%s", chosen);
        return true;
    }
    if (!FcInit()) return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAPGothic:lang=ja"));
    if (pattern == nullptr) {
        FcFini();
        return false;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match != nullptr) {
        // fontconfig always answers with some font: it is taken when it is IPAPGothic, or at least one
        // that writes Japanese.
        bool wanted = false;
        FcChar8* family = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            if (std::strcmp(reinterpret_cast<const char*>(family), "IPAPGothic") == 0) wanted = true;
        }
        FcLangSet* languages = nullptr;
        if (!wanted && FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch) {
            wanted = FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        }
        FcChar8* file = nullptr;
        int index = 0;
        if (wanted && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            std::snprintf(path, size, "%s", reinterpret_cast<const char*>(file));
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) *faceIndex = index & 0xffff;
            found = true;
        }
        FcPatternDestroy(match);
    }
    // Nothing else of the program asks fontconfig: its configuration and caches go now.
    FcFini();
    return found;
}

unsigned char* read_font(const char* path, size_t* size, char* why, size_t whySize) {
    *size = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::snprintf(why, whySize, "it cannot be opened");
        return nullptr;
    }
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    std::rewind(f);
    if (length < 0 || static_cast<unsigned long>(length) > MaxFontBytes) {
        std::fclose(f);
        std::snprintf(why, whySize, "%s", length < 0 ? "it cannot be read" : "it is larger than any font");
        return nullptr;
    }
    // One byte more than its length, so that an empty file still has a buffer.
    unsigned char* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
    const size_t got = data != nullptr ? std::fread(data, 1, static_cast<size_t>(length), f) : 0;
    const bool failed = data == nullptr || std::ferror(f) != 0 || got != static_cast<size_t>(length);
    std::fclose(f);
    if (failed) {
        std::free(data);
        std::snprintf(why, whySize, "it cannot be read");
        return nullptr;
    }
    if (!check_font_bytes(data, got, why, whySize)) {
        std::free(data);
        return nullptr;
    }
    *size = got;
    return data;
}

}  // namespace sdl_font
