// WAVE files as the build command reads them (voices) and the demo writes them (voices and CD tracks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace authoring {

// Reads a PCM WAVE file of 8 or 16 bits, mono or stereo, at any rate, as mono 16-bit samples resampled to
// `rate` samples a second. Returns "" on success, else what is wrong with the file.
std::string read_wave(const std::string& path, int rate, std::vector<int16_t>& samples);

// The same, as left and right samples interleaved (a mono file's on both).
std::string read_wave_stereo(const std::string& path, int rate, std::vector<int16_t>& samples);

// Writes mono 16-bit samples as a canonical PCM WAVE file. Returns "" on success, else what went wrong.
std::string write_wave(const std::string& path, int rate, const std::vector<int16_t>& samples);

}  // namespace authoring
