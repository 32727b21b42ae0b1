// pelora-fuzz-seeds OUT: writes each fuzz target's seed corpus into OUT/<target>/ and its dictionary into
// OUT/<target>.dict, from the authoring code and the demo's sources: the demo-like scene file, the demo's
// programs assembled in both editions and as text, its manifests, the scenario script with a saved slot,
// a store file, and CUE sheets. (The ISO seed is made by scripts/fuzz.sh with genisoimage.)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/directive_text.h"
#include "engine/opcodes.h"
#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends and zero bytes as they are. A file that cannot be opened reads as an
// empty string, without an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file and creates the folders above it, so callers can name a new target's
// folder directly. A failure throws and ends the whole run through the handler in main.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A dictionary entry in libFuzzer's form: the bytes quoted, every byte outside printable ASCII as \xNN.
std::string entry(const std::string& bytes) {
    std::string line = "\"";
    // The unsigned type matters: as a signed char, 0x80 would be negative and print as more than
    // two digits. Quotes and backslashes go out in hex too, since they have a meaning of their own
    // inside a quoted entry; the bytes 80 05 become "\x80\x05".
    for (unsigned char c : bytes) {
        char hex[8];
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            line += hex;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line + "\"\n";
}

// `extension` includes the dot. The iterator does not descend into subfolders, which is why
// demo/disc is listed beside demo; a missing folder throws.
std::vector<fs::path> sources(const fs::path& root, const std::string& extension) {
    std::vector<fs::path> found;
    for (const char* folder : {"demo", "demo/disc"}) {
        for (const auto& e : fs::directory_iterator(root / folder)) {
            if (e.path().extension() == extension) found.push_back(e.path());
        }
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelora-fuzz-seeds OUT\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path root = PELORA_SOURCE_DIR;
    try {
        // Directive names, sub-kind names and each opcode behind its prefix.
        std::string names, opcodes;
        for (int op = 0; op < 256; ++op) {
            const engine::OpcodeRow& row = engine::opcode_row(static_cast<uint8_t>(op));
            if (row.name != nullptr) {
                names += entry(row.name);
                opcodes += entry(std::string{'\x80', static_cast<char>(op)});
            }
            const engine::SubKindRow& sub = engine::sub_kind_row(static_cast<uint8_t>(op));
            if (sub.name != nullptr) names += entry(sub.name);
        }
        put(out / "assembler.dict", names + entry(".edition 1") + entry("bytes") + entry("|") + entry("0x"));
        put(out / "interpreter.dict", opcodes);

        for (const fs::path& program : sources(root, ".asm")) {
            const std::string text = slurp(program);
            put(out / "assembler" / program.filename(), text);
            for (int remix = 0; remix < 2; ++remix) {
                std::vector<uint8_t> bytes = authoring::assemble(text, remix);
                if (bytes.size() > 4000) bytes.resize(4000);
                for (uint8_t mode : {static_cast<uint8_t>(remix), static_cast<uint8_t>(remix | 4)}) {
                    put(out / "interpreter" / (program.stem().string() + "-" + std::to_string(mode)),
                        std::string(1, static_cast<char>(mode)) + text_of(bytes));
                }
            }
        }

        put(out / "loadfile" / "scene.dat", text_of(fuzz::demo_like_scene_file({0x80, 0x00})));
        for (const fs::path& manifest : sources(root, ".toml")) put(out / "manifest" / manifest.filename(), slurp(manifest));
        put(out / "manifest.dict", entry("[[block]]") + entry("[[block.sprite]]") + entry("kind = \"scene\"") +
                                       entry("kind = \"voice\"") + entry("patterns = \"byte-runs\"") +
                                       entry("patterns = \"nibble-runs\"") + entry("maps = [\"a.png\"]") +
                                       entry("program = \"walk.asm\"") + entry("wave = \"voice.wav\"") +
                                       entry("colours = ") + entry("region = [0, 0, 16, 16]") + entry("edition = 1"));

        // The script alone, and with slot 0's five values (length byte, then the bytes).
        const std::string script = slurp(root / "demo/disc/SEL_INFO.TXT");
        put(out / "scenario" / "script", script);
        std::string slot(1, '\0');
        const std::string number{'\4', '\x10', '\0', '\0', '\0'};
        slot += number + number + std::string(1, static_cast<char>(200)) + std::string(200, '\0') + number +
                std::string(1, static_cast<char>(128)) + std::string(128, '\xff');
        put(out / "scenario" / "script-with-slot", script + slot);

        const std::string store = slurp(root / "tests/data/store/windows-export.reg");
        put(out / "registry" / "windows-export.reg", store);
        std::string wide = "\xff\xfe";
        for (char c : store) wide += std::string{c, '\0'};
        put(out / "registry" / "windows-export-utf16.reg", wide);
        const std::string registryWords = entry("REGEDIT4") + entry("Windows Registry Editor Version 5.00") +
                                          entry("[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]") + entry("dword:") +
                                          entry("hex:") + entry("hex(2):") + entry("=-") + entry("\"sav_hist0\"=") +
                                          entry("\\\r\n") + entry("\xff\xfe") + entry("\xef\xbb\xbf");
        put(out / "registry.dict", registryWords);

        // The files a manifest names: up to eight files (a kind byte each, then its bytes or changes),
        // then the manifest. Kinds: 0 bytes, 1 WAVE, 2 PNG, 3 folder, 4 FIFO, 5 /dev/zero, 6 missing,
        // 7 over the bound; kind / 8 picks .wav, .png, .asm or .bin.
        const std::string wave("\x01\x00\x00", 3), map = std::string("\x0A\x00\x00\x00", 4);
        const std::string asmFile = std::string("\x10") + static_cast<char>(7) + "Frame 2";
        const std::string voiceToml = "[[block]]\nkind = \"voice\"\nwave = \"f0.wav\"\n";
        const std::string sceneToml = "[[block]]\nkind = \"scene\"\nmaps = [\"f1.png\"]\nprogram = \"f2.asm\"\n";
        put(out / "files" / "scene-and-voice", "\x03" + wave + map + asmFile + sceneToml + voiceToml);
        put(out / "files" / "voice-later", "\x01" + wave + "edition = 1\n" + voiceToml);
        put(out / "files" / "sprite", std::string("\x02\x00\x00\x0A\x01\x00\x00", 7) +
                                          "[[block]]\nkind = \"scene\"\n[[block.sprite]]\nimage = \"f1.png\"\nregion = [0, 0, 8, 16]\n");
        put(out / "files" / "samples", std::string("\x01\x18\x04\x01\x02\x03\x04", 7) +
                                           "[[block]]\nkind = \"voice\"\nsamples = \"f0.bin\"\n");
        put(out / "files" / "cells", std::string("\x01\x0A\x01\x00\x00", 5) +
                                         "[[block]]\nkind = \"scene\"\ncells = { image = \"f0.png\", count = 1 }\n");
        put(out / "files.dict", entry("[[block]]") + entry("kind = \"scene\"") + entry("kind = \"voice\"") +
                                    entry("wave = \"f0.wav\"") + entry("maps = [\"f1.png\"]") + entry("program = \"f2.asm\"") +
                                    entry("samples = \"f0.bin\"") + entry("image = \"f1.png\"") + entry("words = \"f3.bin\"") +
                                    entry("RIFF") + entry("WAVE") + entry("fmt ") + entry("data") + entry("IHDR") + entry("PLTE") +
                                    entry("IDAT") + entry("tRNS"));

        // The window's events, three bytes each: kind (0 close, 1 key, 2 left click, 3 right click,
        // 4 move, 5 timer, 6 command, 7 drop, 8 CD notice, 9 paint, 10 message, 11 pause), then two.
        put(out / "window" / "drop-and-close", std::string("\x07\x00\x00\x0B\x05\x00\x07\x01\x00\x0B\x10\x00\x00\x00\x00", 15));
        put(out / "window" / "play-and-answer", std::string("\x06\x00\x00\x0B\x13\x00\x01\x00\x00\x01\x06\x00\x0B\x13\x00"
                                                            "\x02\x60\x70\x01\x00\x00\x06\x01\x00", 24));
        put(out / "window" / "storm", std::string("\x07\x01\x00\x07\x01\x00\x07\x01\x00\x07\x01\x00\x07\x01\x00\x07\x01\x00"
                                                  "\x07\x01\x00\x07\x01\x00\x07\x01\x00\x07\x00\x00", 30));
        put(out / "window" / "settings", std::string("\x06\x03\x05\x06\x04\x00\x05\x00\x00\x08\x00\x00", 12));
        put(out / "window" / "hostile-drops", std::string("\x07\x02\x00\x07\x03\x00\x07\x04\x00\x07\x05\x00\x07\x06\x00"
                                                          "\x07\x07\x00", 18));

        // render --play: edition, save point, slot, DIALOG3's choice, answer count, answers, the store.
        const std::string header = std::string("\x00\x01\x00\x00\x03\x01\x00\x02", 8);
        put(out / "play" / "no-store", header);
        put(out / "play" / "windows-export", header + store);
        put(out / "play" / "load-slot", std::string("\x00\x00\x00\x01\x02\x00\x01", 7) + store);
        put(out / "play" / "replay-later", std::string("\x01\x01\x02\x08\x02\x01\x00", 7) + wide);
        std::string saveWords;
        for (const char* name : {"\"sav_playtm0\"=", "\"sav_infoadd1\"=", "\"sav_drcflg2\"=", "\"sav_histptr3\"=",
                                 "\"sav_hist4\"=", "\"CdDrive\"=", "\"Remix\"=", "\"LoopPlay\"="}) {
            saveWords += entry(name);
        }
        put(out / "play.dict", registryWords + saveWords);

        // A CUE sheet (first byte even) over the target's own FUZZ.bin.
        put(out / "disc" / "sheet.cue", std::string("\0", 1) +
                                            "FILE \"FUZZ.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:10\n");
        put(out / "disc.dict", entry("FILE") + entry("BINARY") + entry("WAVE") + entry("MOTOROLA") + entry("TRACK") +
                                   entry("MODE1/2352") + entry("MODE1/2048") + entry("MODE2/2352") + entry("AUDIO") +
                                   entry("INDEX") + entry("PREGAP") + entry("POSTGAP") + entry("\"FUZZ.bin\"") +
                                   entry("CD001") + entry("Joliet") + entry("SP") + entry("NM"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelora-fuzz-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
