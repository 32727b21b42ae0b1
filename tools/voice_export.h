// Writes the voices of the loaded file as the exact WAVE images the player plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct WrittenVoice {
    int16_t position;
    std::string path;
    uint32_t bytes;
};

struct VoiceExport {
    std::vector<WrittenVoice> written;  // in position order
    std::vector<int16_t> refused;       // voices the player refuses too: their image would not fit
};

// Writes FOLDER/voice-POS.wav (POS the block's position) for every voice block of the loaded file, built by
// the player's own conversion for the edition `remix` (0 earlier, 1 later). Throws std::runtime_error when
// a file cannot be written.
VoiceExport export_voices(const std::string& folder, int16_t remix);

}  // namespace tools
