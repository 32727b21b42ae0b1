// pelora-tool render: plays a scene file in file mode on the headless platform with the virtual clock,
// exactly as the window would, and keeps every presented frame as an indexed PNG, an animated GIF and a
// timeline of frames and sound events.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// The brightest colours each scene is shown in (of its first presented frame in them), for pictures of
// scenes whose block leaves the colours to the program.
struct ShownColours {
    bool found[50] = {};
    long frame[50] = {};
    long light[50] = {};  // the sum of their red, green and blue
    uint8_t rgb[50][3 * 64] = {};
};

struct RenderOptions {
    std::string file;
    bool remix = false;
    std::string outDir;   // empty: no PNG files and no timeline
    std::string gifPath;  // empty: no GIF
    double seconds = 0;   // 0: no limit of show time
    long frames = 0;      // 0: no limit of frames
    bool loop = false;    // LoopPlay; needs a limit
    bool progress = true; // a line on stderr every 1000 frames, and a closing line
    std::string audioPath;  // empty: no WAVE file of the sound
    std::string videoPath;  // empty: no video
    int videoScale = 2;     // the video's whole-number scale
    bool noFrameDrop = false;  // FrameSkip 0
    bool soundOff = false;     // PcmOff 1
    std::string store;         // the store to take the six settings from
    bool force = false;        // write into a folder that is not empty
    ShownColours* shown = nullptr;  // set: only note the colours each scene is shown in, writing nothing
};

struct RenderResult {
    int status = 0;            // the exit status
    long frames = 0;           // frames presented
    uint32_t showMs = 0;       // virtual time the show took
};

RenderResult render(const RenderOptions& options);

}  // namespace tools
