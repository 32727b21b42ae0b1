// export_voices: one image at a time through sound::build_voice_image into a buffer of the WaveImage's
// size, so an exported file is byte for byte what play_voice hands to the platform.
#include "tools/voice_export.h"

#include <fstream>
#include <stdexcept>

#include "scene/scene.h"
#include "sound/sound.h"

namespace tools {

VoiceExport export_voices(const std::string& folder, int16_t remix) {
    VoiceExport result;
    std::vector<uint8_t> image(sound::WaveImageSize);
    for (int16_t p = 0; p < scene::MaxPositions && p < scene::Load.entryCount; ++p) {
        const int32_t size = sound::build_voice_image(p, remix, image.data(), image.size());
        if (size == -2) continue;  // not a voice block
        if (size < 0) {
            result.refused.push_back(p);
            continue;
        }
        const std::string path = folder + "/voice-" + std::to_string(p) + ".wav";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), size);
        out.close();
        if (!out) throw std::runtime_error("cannot write " + path);
        result.written.push_back({p, path, static_cast<uint32_t>(size)});
    }
    return result;
}

}  // namespace tools
