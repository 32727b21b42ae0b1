// WAVE files as the build command reads them (voices) and the demo writes them (voices and CD tracks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/result.h"

namespace authoring {

// Reads a PCM WAVE file of 8 or 16 bits, mono or stereo, at any rate, as mono 16-bit samples resampled to
// `rate` samples a second; refused with what is wrong with the file.
formats::Result<std::vector<int16_t>> read_wave(const std::string& path, int rate);

// Writes mono 16-bit samples as a canonical PCM WAVE file.
formats::Result<> write_wave(const std::string& path, int rate, const std::vector<int16_t>& samples);

}  // namespace authoring
