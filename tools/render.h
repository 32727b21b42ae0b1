// pelora-tool render: plays a scene file in file mode, or a whole game disc in play mode with scripted
// answers and dialogs, on the headless platform with the virtual clock, exactly as the window would, and
// keeps every presented frame as an indexed PNG, an animated GIF and a timeline of frames, sound events,
// answered choices and closed dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The brightest colours each scene is shown in (of its first presented frame in them), for pictures of
// scenes whose block leaves the colours to the program.
struct ShownColours {
    bool found[50] = {};
    long frame[50] = {};
    long light[50] = {};  // the sum of their red, green and blue
    uint8_t rgb[50][3 * 64] = {};
};

// The show time at which a render stops when neither --seconds nor --frames bounds it: a scenario that
// loops through its scene files without a choice, or a program that never ends, would play for ever and
// fill the disc with frames. Stopped there, the render keeps what it wrote and ends with status 1.
constexpr double DefaultShowSeconds = 30 * 60;

struct RenderOptions {
    std::string file;
    std::string fileName;  // what messages call the file ("": its path; "standard input" for a copy of it)
    bool remix = false;
    std::string outDir;   // empty: no PNG files and no timeline
    std::string gifPath;  // empty: no GIF
    double seconds = 0;   // 0: DefaultShowSeconds of show time at most
    long frames = 0;      // 0: no limit of frames
    bool loop = false;    // LoopPlay; needs a limit
    // Play mode: the game disc behind drive 'A' + CdDrive, each choice answered in order (the item
    // reached by that many presses of down, then Enter; none left: a stop), the K-th save point saving
    // to slot S, DIALOG3 loading or replaying a slot, the store in its own file.
    bool play = false;
    std::string disc;
    std::vector<int> answers;
    int saveAt = 0;       // 0: no save point saves
    int slot = -1;
    int loadSlot = -1;    // -1: DIALOG3 closes with "最初から"
    int replaySlot = -1;
    bool progress = true; // a line on stderr every 1000 frames, and a closing line
    std::string audioPath;  // empty: no WAVE file of the sound
    std::string videoPath;  // empty: no video
    int videoScale = 2;     // the video's whole-number scale
    bool noFrameDrop = false;  // FrameSkip 0
    bool soundOff = false;     // PcmOff 1
    int voiceVolume = -1;      // 0 to 100 %; -1: the store's (or 100)
    int musicVolume = -1;      // 0 to 100 %; -1: the store's (or 100)
    bool mute = false;         // the sound muted, as the window's mute
    std::string store;         // the store: the six settings, and in play mode the saved games
    bool force = false;        // write into a folder that is not empty
    int writers = 0;           // the threads that encode the frames; 0: one per core
    ShownColours* shown = nullptr;  // set: only note the colours each scene is shown in, writing nothing
};

struct RenderResult {
    int status = 0;            // the exit status
    long frames = 0;           // frames presented
    uint32_t showMs = 0;       // virtual time the show took
};

RenderResult render(const RenderOptions& options);

}  // namespace tools
