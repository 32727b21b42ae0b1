// Pictures as image editors save them, read for build: any PNG (indexed of 1 to 8 bits, greyscale, RGB,
// with or without alpha) whose colours all belong to the palette line the picture is built against,
// its colours mapped to the line's entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/manifest.h"
#include "formats/result.h"

namespace tools {

// A PNG as it is stored: palette indices with their palette, or a colour for each pixel.
struct StoredPicture {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<uint8_t> indices;  // indexed: width x height palette indices, row by row
    std::vector<uint8_t> palette;  // indexed: red, green, blue, alpha of each of its entries
    std::vector<uint8_t> rgba;     // otherwise: red, green, blue, alpha of each pixel, row by row
};

// Reads the PNG at PATH whatever its colour type and depth (16-bit channels are cut to 8). The reasons of
// a refusal here and below are said of the picture ("cannot open it: ...").
formats::Result<StoredPicture> read_stored_picture(const std::string& path);

// The picture as entries of palette line LINE (16 x LINE to 16 x LINE + 15), whose colours are LINERGB
// (red, green, blue of each of its 16 entries). An indexed picture whose indices all lie in the line is
// taken as it is when its palette holds the line's colours at them (as export writes them) or when its
// colours cannot be found in the line (a scene whose program sets its colours); any other picture is read
// by colour: each pixel the line's first entry of its colour, a fully transparent pixel the line's pixel
// 0. Refused, naming the first pixel, when a colour is not in the line or a pixel is partly transparent.
formats::Result<authoring::Picture> picture_in_line(const StoredPicture& stored, const uint8_t (&lineRgb)[48], int line);

// The manifest builder's picture reader: the PNG at PATH as entries of its line, the line's colours those
// the player shows the scene's colour words in.
formats::Result<authoring::Picture> read_picture(const std::string& path, const authoring::PictureLine& line);

}  // namespace tools
