// The pictures of every scene, drawn cell by cell with the compositor's own pixel rules:
//   scene-PP-patterns.png   the cell patterns, 16 to a row, pixel value v as palette entry v
//   scene-PP-map-FF.png     frame map FF, 640 x 512, in its palette line: map 0 as plane B shows it (entry
//                           32 + v), the others in plane A's line (entry v, pixel 0 as entry 0)
//   scene-PP-sprite-SS.png  sprite SS as drawn (entry 16 + v), its pixel 0 transparent (entry 16)
// and the manifest that builds the same file from them, checked by building it.
#include "tools/export.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>

#include "authoring/directive_text.h"
#include "authoring/manifest.h"
#include "authoring/voice_writer.h"
#include "authoring/wave_file.h"
#include "formats/bytes.h"
#include "formats/colour_word.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "formats/png_file.h"
#include "tools/editor_picture.h"
#include "tools/render.h"
#include "tools/scene_report.h"
#include "tools/scene_walk.h"
#include "tools/tool_io.h"
#include "tools/voice_export.h"
#include "tools/voice_key.h"
#include "video/video.h"

namespace tools {

namespace {

constexpr int SheetColumns = 16;
constexpr uint8_t SpriteClear = 16;  // a sprite's pixel 0: the entry of line 1 that sprites never show

// The scene's palette as the player sets it, read back from the colour table (blue, green, red, 0).
std::vector<uint8_t> scene_palette(const scene::Scene& s) {
    video::load_palette(s.colours);
    std::vector<uint8_t> rgb(3 * video::PaletteEntries);
    const uint8_t* table = video::colour_table();
    for (int i = 0; i < video::PaletteEntries; ++i) {
        rgb[3 * i] = table[4 * i + 2];
        rgb[3 * i + 1] = table[4 * i + 1];
        rgb[3 * i + 2] = table[4 * i];
    }
    return rgb;
}

bool all_black(const scene::Scene& s) {
    for (int i = 0; i < scene::ColourBytes; ++i) {
        if (s.colours[i] != 0) return false;
    }
    return true;
}

std::string name(int position, const char* what, int index) {
    char text[64];
    if (index < 0) std::snprintf(text, sizeof text, "scene-%02d-%s.png", position, what);
    else std::snprintf(text, sizeof text, "scene-%02d-%s-%02d.png", position, what, index);
    return text;
}

}  // namespace

formats::Result<> export_scene_pictures(const std::string& outDir, std::ostream& log, const ShownColours* shown) {
    std::error_code failed;
    std::filesystem::create_directories(outDir, failed);
    if (failed) return formats::refuse_with("cannot create " + outDir + ": " + failed.message());
    video::init_frame_header();
    video::create_display_palette();

    auto write = [&](const std::string& file, const formats::IndexedImage& image) -> formats::Result<> {
        const std::string path = (std::filesystem::path(outDir) / file).string();
        const std::string error = formats::write_png(path, image);
        if (!error.empty()) return formats::refuse_with("cannot write " + path + ": " + error);
        log << path << '\n';
        return {};
    };

    for (int position = 0; position <= last_position(); ++position) {
        if (!holds_scene(position)) continue;
        const scene::Scene& s = scene::Load.scenes[position];
        if (s.patternStart == nullptr) continue;
        std::vector<uint8_t> palette = scene_palette(s);
        if (shown != nullptr && shown->found[position] && all_black(s)) palette.assign(shown->rgb[position], shown->rgb[position] + 3 * 64);
        video::set_pattern_base(s.patternStart);

        // The sheet: every whole pattern the scene decoded, and a last partial one padded with 0.
        const int cells = static_cast<int>((s.patternBytes + scene::PatternBytes - 1) / scene::PatternBytes);
        if (cells > 0) {
            formats::IndexedImage sheet;
            sheet.width = 8 * std::min(cells, SheetColumns);
            sheet.height = 8 * ((cells + SheetColumns - 1) / SheetColumns);
            sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
            sheet.palette = palette;
            for (int n = 0; n < cells; ++n) {
                uint8_t pattern[scene::PatternBytes] = {};
                const uint32_t start = static_cast<uint32_t>(n) * scene::PatternBytes;
                for (uint32_t b = 0; b < scene::PatternBytes && start + b < s.patternBytes; ++b) pattern[b] = s.patternStart[start + b];
                uint8_t* at = sheet.pixels.data() + static_cast<size_t>(8 * (n / SheetColumns)) * sheet.width + 8 * (n % SheetColumns);
                video::draw_cell_into(at, sheet.width, pattern, video::PixelRule::PlaneA);
            }
            if (formats::Result<> written = write(name(position, "patterns", -1), sheet); !written) return written;
        }

        for (int f = 0; f <= s.lastFrame && f < scene::MaxFrameMaps; ++f) {
            formats::IndexedImage map;
            map.width = 8 * scene::MapColumns;
            map.height = 8 * scene::MapRows;
            map.pixels.assign(static_cast<size_t>(map.width) * map.height, 0);
            map.palette = palette;
            // Words a short map did not yield show as the compositor reads them.
            const uint16_t* words = video::whole_map(s.frameMaps[f]);
            for (int c = 0; c < scene::MapColumns; ++c) {
                for (int r = 0; r < scene::MapRows; ++r) {
                    const uint32_t word = words[c * scene::MapRows + r];
                    uint8_t* at = map.pixels.data() + static_cast<size_t>(8 * r) * map.width + 8 * c;
                    video::draw_cell_into(at, map.width, video::cell_pattern(word), video::PixelRule::PlaneB);
                }
            }
            // Plane B's rule writes every pixel; moved from its line to line 0 it is plane A's picture.
            if (f != 0) {
                for (uint8_t& pixel : map.pixels) pixel = static_cast<uint8_t>(pixel - 32);
            }
            if (formats::Result<> written = write(name(position, "map", f), map); !written) return written;
        }

        for (int i = 0; i < s.spriteCount && i < scene::MaxSprites; ++i) {
            const scene::Sprite* sprite = s.sprites[i];
            if (sprite == nullptr || sprite->widthCells == 0 || sprite->heightCells == 0) continue;
            formats::IndexedImage picture;
            picture.width = 8 * sprite->widthCells;
            picture.height = 8 * sprite->heightCells;
            picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, SpriteClear);
            picture.palette = palette;
            picture.transparent = SpriteClear;
            const uint8_t* cellWords = sprite->cellWords();
            for (int column = 0; column < sprite->widthCells; ++column) {
                for (int row = 0; row < sprite->heightCells; ++row) {
                    const uint8_t* w = cellWords + 2 * (column * sprite->heightCells + row);
                    uint8_t* at = picture.pixels.data() + static_cast<size_t>(8 * row) * picture.width + 8 * column;
                    video::draw_cell_into(at, picture.width, video::cell_pattern(formats::be16(w)),
                                          video::PixelRule::Sprite);
                }
            }
            if (formats::Result<> written = write(name(position, "sprite", i), picture); !written) return written;
        }
    }
    return {};
}

namespace {

constexpr int VoiceRate = 16000;

// A colour word as the manifest writes it: "#rrggbb" of its levels, or the word itself when it has bits
// the levels do not use.
std::string colour_text(uint16_t word) {
    char text[16];
    if ((word & formats::SceneColourUnusedBits) != 0) {
        std::snprintf(text, sizeof text, "0x%04X", word);
    } else {
        const formats::ColourLevels level = formats::scene_colour_levels(word);
        std::snprintf(text, sizeof text, "\"#%02x%02x%02x\"", formats::level_value(level.red),
                      formats::level_value(level.green), formats::level_value(level.blue));
    }
    return text;
}

std::string two(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The sample bytes that building from the WAVE file written for the voice at P would store.
std::vector<uint8_t> rebuilt_samples(const std::string& wave, int remix) {
    const formats::Result<std::vector<int16_t>> read = authoring::read_wave(wave, VoiceRate);
    if (!read) return {};
    const std::vector<int16_t>& samples = read.value();
    if (remix == 1) {
        const std::vector<uint8_t> block =
            authoring::later_voice_block(samples, {sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep});
        return std::vector<uint8_t>(block.begin() + sound::LaterVoice.samplesAt, block.end());
    }
    std::vector<uint8_t> bytes;
    for (const int16_t s : samples) bytes.push_back(authoring::sign_magnitude(s / 256));
    return bytes;
}

// The manifest's block of the voice at P, with the files it needs; "" when the block has no head.
formats::Result<std::string> voice_manifest(int p, int remix, const std::string& outDir, const std::string& waveName,
                                            std::ostream& log) {
    sound::VoiceFields fields;
    if (!sound::voice_fields(static_cast<int16_t>(p), static_cast<int16_t>(remix), &fields)) return std::string();
    const sound::VoiceLayout& layout = sound::voice_layout(static_cast<int16_t>(remix));
    const uint8_t* block = scene::Load.PcmStart[p];
    const uint32_t storedBytes = scene::Load.pcmLength[p] - layout.samplesAt;
    std::string text = "\n[[block]]\nkind = \"voice\"\n";
    const std::vector<uint8_t> stored(fields.samples, fields.samples + storedBytes);
    const bool wholeSamples = fields.storedSamples == fields.sampleCount &&
                              storedBytes == fields.sampleCount * layout.sampleBytes;
    if (!waveName.empty() && wholeSamples && rebuilt_samples((std::filesystem::path(outDir) / waveName).string(), remix) == stored) {
        text += "wave = \"" + waveName + "\"\n";
    } else {
        // The WAVE file does not give these bytes back (two codes of silence, a count that differs from
        // what is stored): the bytes themselves, with the WAVE file beside them to listen to.
        const std::string name = "voice-" + std::to_string(p) + ".samples";
        const std::string path = (std::filesystem::path(outDir) / name).string();
        if (const formats::Result<> written = write_file(path, stored.data(), stored.size()); !written) {
            return formats::refuse_with(written.reason());
        }
        log << path << '\n';
        text += "samples = \"" + name + "\"   # the sample bytes as stored; wave = \"" + waveName +
                "\" builds from the WAVE file instead\n";
    }
    text += "length = " + std::to_string(fields.lengthWord) + "   # units of 17 ms the player waits\n";
    text += "allowance = " + std::to_string(fields.allowanceWord) + "\n";
    bool builderHead = true;
    for (uint32_t i = 0; i < layout.samplesAt; ++i) {
        const bool field = (i >= layout.sampleCountAt && i < layout.sampleCountAt + 4) ||
                           (i >= layout.lengthWordAt && i < layout.lengthWordAt + 2) ||
                           (i >= layout.allowanceWordAt && i < layout.allowanceWordAt + 2);
        if (!field && block[i] != 0x5A) builderHead = false;
    }
    if (!builderHead) text += "head = \"" + hex(block, layout.samplesAt) + "\"\n";
    return text;
}

// Whether building from pictures would name some cell of WORDS by another copy of the same pattern: the
// first of the scene's copies is the one a lookup by pixels finds.
bool needs_words(const scene::Scene& s, const uint16_t* words, size_t count) {
    const uint32_t cells = s.patternBytes / scene::PatternBytes;
    std::map<std::string, uint32_t> first;
    std::vector<uint32_t> firstOf(cells);
    for (uint32_t n = 0; n < cells; ++n) {
        const std::string pattern(reinterpret_cast<const char*>(s.patternStart) + 32 * n, 32);
        firstOf[n] = first.try_emplace(pattern, n).first->second;
    }
    for (size_t i = 0; i < count; ++i) {
        if (words[i] < cells && firstOf[words[i]] != words[i]) return true;
    }
    return false;
}

// Writes WORDS big-endian as NAME in the folder.
formats::Result<> write_words(const std::string& outDir, const std::string& name, const uint16_t* words, size_t count,
                        std::ostream& log) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
        bytes.push_back(static_cast<uint8_t>(words[i]));
    }
    const std::string path = (std::filesystem::path(outDir) / name).string();
    if (formats::Result<> written = write_file(path, bytes.data(), bytes.size()); !written) return written;
    log << path << '\n';
    return {};
}

// The word of the scene block's head that the player never reads (after the colours), or -1.
int head_word(const std::string& path, int position) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(scene::Load.blockOffset[position]) + scene::ColourBytes);
    unsigned char word[2];
    if (!in.read(reinterpret_cast<char*>(word), 2)) return -1;
    return formats::be16(word);
}

// The first byte at which two files differ, or -1 when they are the same.
long first_difference(const std::vector<uint8_t>& a, const std::string& path) {
    const formats::Result<std::string> read = read_limited(path, 1u << 30);
    if (!read) return 0;
    const std::string& b = read.value();
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != static_cast<uint8_t>(b[i])) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace

int export_command(const std::string& file, const std::string& outDir, int remix, bool quiet) {
    if (!load_explained(file)) return 1;
    warn_edition(remix);
    // A scene whose block leaves every colour black has them set by its program: its pictures get the
    // colours it is shown in, found by playing the file as render does.
    static ShownColours shown;
    bool anyBlack = false;
    for_each_scene([&](int, const scene::Scene& s) { anyBlack = anyBlack || all_black(s); });
    if (anyBlack) {
        RenderOptions play;
        play.file = file;
        play.remix = remix == 1;
        play.progress = false;
        play.shown = &shown;
        play.seconds = 3600;
        render(play);
        if (!load_explained(file)) return 1;
    }
    std::ostringstream log;
    if (const formats::Result<> pictures = export_scene_pictures(outDir, log, anyBlack ? &shown : nullptr); !pictures) {
        std::cout << log.str();
        refuse(pictures.reason());
        return 1;
    }
    const VoiceExport voices = export_voices(outDir, static_cast<int16_t>(remix));
    for (const int16_t position : voices.refused) {
        warn("the voice at " + std::to_string(position) + " is too long for the player: no WAVE file");
    }
    for (const WrittenVoice& voice : voices.written) log << voice.path << '\n';

    std::string manifest = "# " + std::filesystem::path(file).filename().string() +
                           " as pelora-tool export wrote it: pelora-tool build manifest.toml -o FILE builds it back.\n";
    manifest += "edition = " + std::to_string(remix) + "\n";
    std::string error;
    int pictures = 0;
    for (int p = 0; p <= last_position(); ++p) {
        const int16_t kind = scene::Load.EntryKind[p];
        if (kind == scene::EndEntry) break;
        if (kind == scene::VoiceEntry) {
            std::string waveName;
            for (const WrittenVoice& voice : voices.written) {
                if (voice.position == p) waveName = std::filesystem::path(voice.path).filename().string();
            }
            const formats::Result<std::string> voice = voice_manifest(p, remix, outDir, waveName, log);
            if (!voice) {
                error = voice.reason();
                break;
            }
            manifest += voice.value();
            continue;
        }
        if (kind != scene::SceneEntry) {
            manifest += "\n[[block]]\nkind = \"inert\"\nnibble = " + std::to_string((kind >> 4) & 0xF) + "\n";
            continue;
        }
        const scene::Scene& s = scene::Load.scenes[p];
        const std::string stem = "scene-" + two(p);
        manifest += "\n[[block]]\nkind = \"scene\"\n";
        if (all_black(s) && shown.found[p]) {
            char note[200];
            std::snprintf(note, sizeof note,
                          "# Its colours are all black here and set by its program: %s-*.png show it in the colours of "
                          "frame %ld, the brightest it is shown in.\n", stem.c_str(), shown.frame[p]);
            manifest += note;
            log << "scene " << p << ": colours set by its program, pictures in those of frame " << shown.frame[p] << '\n';
        }
        manifest += "patterns = \"" + pattern_code(file, p) + "\"\n";
        if (const int word = head_word(file, p); word > 0) manifest += "head = " + std::to_string(word) + "   # the head's unread word\n";
        // The cells in their order, so that maps and sprites keep the numbers of theirs.
        manifest += "cells = { image = \"" + stem + "-patterns.png\", count = " +
                    std::to_string((s.patternBytes + scene::PatternBytes - 1) / scene::PatternBytes) + " }\n";
        int lastColour = -1;
        for (int i = 0; i < 64; ++i) {
            if (formats::be16(s.colours + 2 * i) != 0) lastColour = i;
        }
        if (lastColour >= 0) {
            manifest += "colours = [";
            for (int i = 0; i <= lastColour; ++i) {
                if (i % 8 == 0) manifest += "\n  ";
                manifest += colour_text(formats::be16(s.colours + 2 * i)) + ", ";
            }
            manifest += "\n]\n";
        }
        if (s.lastFrame >= 0) {
            manifest += "maps = [";
            for (int f = 0; f <= s.lastFrame; ++f) {
                const std::string mapStem = stem + "-map-" + two(f);
                manifest += std::string(f == 0 ? "\n  " : ",\n  ") + "{ image = \"" + mapStem + ".png\", line = " +
                            (f == 0 ? "2" : "0");
                if (s.frameMapWords[f] == scene::MapWords && needs_words(s, s.frameMaps[f], scene::MapWords)) {
                    if (const formats::Result<> words = write_words(outDir, mapStem + ".words", s.frameMaps[f], scene::MapWords, log); !words) {
                        error = words.reason();
                        break;
                    }
                    manifest += ", words = \"" + mapStem + ".words\"";
                }
                manifest += " }";
            }
            if (!error.empty()) break;
            manifest += "\n]\n";
            pictures += s.lastFrame + 1;
        }
        // The program as text, in the edition it is read in.
        const std::string asmName = stem + ".asm";
        const std::string program = authoring::disassemble(scene::program_start(p), s.programLength, remix);
        const std::string asmPath = (std::filesystem::path(outDir) / asmName).string();
        if (const formats::Result<> written = write_file(asmPath, program.data(), program.size()); !written) {
            error = written.reason();
            break;
        }
        log << asmPath << '\n';
        manifest += "program = \"" + asmName + "\"\n";
        for (int i = 0; i < s.spriteCount; ++i) {
            const scene::Sprite& sprite = *s.sprites[i];
            const std::string spriteStem = stem + "-sprite-" + two(i);
            manifest += "\n[[block.sprite]]\nimage = \"" + spriteStem + ".png\"\nx = " + std::to_string(sprite.homeX) +
                        "\ny = " + std::to_string(sprite.homeY) + "\n";
            const size_t count = static_cast<size_t>(sprite.widthCells) * sprite.heightCells;
            std::vector<uint16_t> words(count);
            for (size_t w = 0; w < count; ++w) words[w] = formats::be16(sprite.cellWords() + 2 * w);
            if (needs_words(s, words.data(), count)) {
                if (const formats::Result<> written = write_words(outDir, spriteStem + ".words", words.data(), count, log); !written) {
                    error = written.reason();
                    break;
                }
                manifest += "words = \"" + spriteStem + ".words\"\n";
            }
            ++pictures;
        }
    }
    const std::string manifestPath = (std::filesystem::path(outDir) / "manifest.toml").string();
    if (error.empty()) {
        if (const formats::Result<> written = write_file(manifestPath, manifest.data(), manifest.size()); !written) {
            error = written.reason();
        }
    }
    std::cout << log.str();
    if (!error.empty()) {
        refuse(error);
        return 1;
    }
    std::cout << manifestPath << '\n';

    // Built back here, so that a manifest that would not give the same bytes says so now.
    std::string rebuilt = "builds back the same bytes";
    if (const formats::Result<authoring::BuiltFile> built = authoring::build_from_manifest(manifestPath, read_picture); !built) {
        warn(std::string("the manifest does not build: ") + built.reason());
        rebuilt = "does not build";
    } else if (const long at = first_difference(built.value().bytes, file); at >= 0) {
        warn(manifestPath + " builds a file that differs from " + file + " from byte " + std::to_string(at) +
             " (a layout build does not write, such as a short frame map or a block table out of order)");
        rebuilt = "does not build back the same bytes";
    }
    if (!quiet) {
        std::fprintf(stdout, "pelora-tool: wrote %d %s, %zu %s and the manifest (which %s) to %s\n", pictures,
                     pictures == 1 ? "picture" : "pictures", voices.written.size(),
                     voices.written.size() == 1 ? "voice" : "voices", rebuilt.c_str(), outDir.c_str());
    }
    return 0;
}

int voicekey_command(const std::string& path, const std::string& name, std::string& text) {
    if (!load_explained(path, name)) return 1;
    int voices = 0;
    for (int p = 0; p < scene::MaxPositions && p < scene::Load.entryCount; ++p) voices += scene::Load.EntryKind[p] == scene::VoiceEntry;
    if (voices == 0) {
        refuse(name + " holds no voice block: there are no scrambled samples to estimate the constants from");
        return 1;
    }
    if (voice_edition() == 0) {
        refuse(name + "'s voices are the earlier edition's (8-bit samples, not scrambled): there is no key to "
                      "estimate");
        return 1;
    }
    const auto key = estimate_voice_key();
    if (!key) {
        refuse(name + " holds no voice block of two samples or more");
        return 1;
    }
    char line[64];
    std::snprintf(line, sizeof line, "start 0x%04X step 0x%04X\n", key->start, key->step);
    text = line;
    return 0;
}

}  // namespace tools
