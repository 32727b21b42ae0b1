// The build command's manifest: a TOML file that describes a scene file block by block, with its pictures
// as indexed PNG images, its programs as assembler text and its voices as WAVE files.
//
//   edition = 0                      # 0 earlier (8-bit voices), 1 later (16-bit scrambled voices)
//   [[block]]
//   kind = "scene"                   # "scene", "voice" or "inert"
//   colours = ["#ff8000", [7, 3, 0]] # up to 64 entries, #rrggbb (rounded to 3-bit levels) or [r, g, b]
//   patterns = "shortest"            # or "nibble-runs" / "byte-runs"
//   maps = ["back.png", { image = "front.png", line = 0 }]
//   program = "scene.asm"
//   [[block.sprite]]
//   image = "walker.png"
//   region = [0, 0, 16, 32]          # x, y, width, height in the image; multiples of 8
//   x = 100
//   y = 80
//   [[block]]
//   kind = "voice"
//   wave = "hello.wav"
//   allowance = 0                    # the block's allowanceWord
//   [[block]]
//   kind = "inert"
//   nibble = 5                       # the entry's kind nibble, 1 to 7 or 9 to 14
//
// A map is 640 x 512 pixels; its pixels are palette entries of one line of 16 (map 0, which plane B shows,
// defaults to line 2, entries 32 to 47; the others to line 0); a sprite's pixels are of line 1, entry 16
// being its transparent pixel 0. These are the entries the player and `export` draw them with.
// Paths are relative to the manifest's folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/result.h"

namespace authoring {

// A picture as the builder reads it: palette indices, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// What a picture is built against: its scene's 64 colour words as stored (big-endian) and the palette line
// of 16 entries that its pixels take (entries 16 x line to 16 x line + 15).
struct PictureLine {
    const uint8_t* colours;
    int line;
};

// Reads a picture as the entries of its line. The tools hand in their PNG reader.
using PictureReader = formats::Result<Picture> (*)(const std::string& path, const PictureLine& line);

// A built scene file, with the paths of the files its manifest named (pictures, programs, voices, words).
struct BuiltFile {
    std::vector<uint8_t> bytes;
    std::vector<std::string> inputs;
};

// The scene file the manifest at MANIFESTPATH describes, `edition` overriding the manifest's own. A refusal
// names the manifest and the line ("demo.toml:12: ...").
formats::Result<BuiltFile> build_from_manifest(const std::string& manifestPath, PictureReader reader,
                                               std::optional<int> edition = std::nullopt);

// The same of a manifest's TEXT read elsewhere (standard input, say), named NAME in messages, its paths
// relative to FOLDER.
formats::Result<BuiltFile> build_from_text(const std::string& text, const std::string& name, const std::string& folder,
                                           PictureReader reader, std::optional<int> edition = std::nullopt);

}  // namespace authoring
