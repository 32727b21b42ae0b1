// render: the file-mode thread run on the tool's own thread over the virtual clock; the headless
// platform's present hook receives each frame as the window would show it at scale 1.
#include "tools/render.h"

#include <gif_lib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "state/input.h"
#include "state/settings.h"
#include "engine/engine.h"
#include "platform/drive_map.h"
#include "platform/registry.h"
#include "scenario/scenario.h"
#include "platform/headless/headless.h"
#include "platform/picture.h"
#include "tools/png_file.h"

namespace tools {

namespace {

constexpr int Width = 320;
constexpr int Height = 224;
constexpr long ProgressEvery = 1000;

// The GIF written frame by frame: a frame's delay is known only when the next one is presented.
class GifWriter {
public:
    bool open(const std::string& path) {
        int error = 0;
        gif_ = EGifOpenFileName(path.c_str(), false, &error);
        if (gif_ == nullptr) return false;
        EGifSetGifVersion(gif_, true);
        if (EGifPutScreenDesc(gif_, Width, Height, 8, 0, nullptr) == GIF_ERROR) return false;
        // Shown again and again, as a player of the looping animation expects.
        static const unsigned char netscape[] = "NETSCAPE2.0";
        static const unsigned char loop[] = {1, 0, 0};
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif_, 11, netscape);
        EGifPutExtensionBlock(gif_, 3, loop);
        EGifPutExtensionTrailer(gif_);
        return true;
    }
    // Writes the frame held back, now that the time of the next one is known.
    bool frame(const std::vector<uint8_t>& pixels, const uint8_t* colourTable, uint32_t timeMs) {
        bool ok = true;
        if (held_) ok = flush(timeMs);
        pixels_ = pixels;
        for (int i = 0; i < 256; ++i) {
            colours_[i] = {colourTable[4 * i + 2], colourTable[4 * i + 1], colourTable[4 * i]};
        }
        timeMs_ = timeMs;
        held_ = true;
        return ok;
    }
    bool close(uint32_t endMs) {
        if (gif_ == nullptr) return false;
        bool ok = !held_ || flush(endMs > timeMs_ ? endMs : timeMs_ + 10);
        int error = 0;
        ok = EGifCloseFile(gif_, &error) != GIF_ERROR && ok;
        gif_ = nullptr;
        return ok;
    }

private:
    bool flush(uint32_t nextMs) {
        // Delays in hundredths rounded on the timeline, so they add up to the show's time.
        const int delay = static_cast<int>((nextMs + 5) / 10 - (timeMs_ + 5) / 10);
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delay, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) return false;
        ColorMapObject* map = GifMakeMapObject(256, colours_);
        const bool described = map != nullptr && EGifPutImageDesc(gif_, 0, 0, Width, Height, false, map) != GIF_ERROR;
        GifFreeMapObject(map);
        if (!described) return false;
        for (int y = 0; y < Height; ++y) {
            if (EGifPutLine(gif_, pixels_.data() + y * Width, Width) == GIF_ERROR) return false;
        }
        return true;
    }
    GifFileType* gif_ = nullptr;
    std::vector<uint8_t> pixels_;
    GifColorType colours_[256];
    uint32_t timeMs_ = 0;
    bool held_ = false;
};

struct Render {
    const RenderOptions* options;
    std::string fileName;
    nlohmann::json timeline = nlohmann::json::array();
    GifWriter gif;
    bool gifOn = false;
    long frames = 0;
    bool failed = false;
    std::string failure;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(Width * Height);
    // Play mode: the window's part, scripted.
    size_t nextAnswer = 0;
    int downsLeft = -1;       // -1: no choice being answered
    int openings = 0;         // "C100.CUT" loads seen
    bool skipPending = false;
    int savePoints = 0;
    uint32_t lastSecond = 0;
};
Render* current = nullptr;
std::atomic<bool> Writing{false};  // the present hook is writing a frame

void on_present(const platform::FrameSource& frame, uint32_t nowMs, void*) {
    Writing = true;
    struct Done {
        ~Done() { Writing = false; }
    } done;
    Render& r = *current;
    const RenderOptions& o = *r.options;
    if (o.frames > 0 && r.frames >= o.frames) return;
    const long index = r.frames++;
    const bool keep = !o.outDir.empty() || r.gifOn;
    if (keep) {
        const platform::FrameSource one{frame.pixels, frame.colourTable, frame.narrow, 1};
        platform::picture_indices(one, r.pixels.data());
    }
    if (!o.outDir.empty()) {
        IndexedImage image;
        image.width = Width;
        image.height = Height;
        image.pixels = r.pixels;
        image.palette.resize(3 * 256);
        for (int i = 0; i < 256; ++i) {
            image.palette[3 * i] = frame.colourTable[4 * i + 2];
            image.palette[3 * i + 1] = frame.colourTable[4 * i + 1];
            image.palette[3 * i + 2] = frame.colourTable[4 * i];
        }
        char name[32];
        std::snprintf(name, sizeof name, "%05ld.png", index);
        if (const std::string error = write_png((std::filesystem::path(o.outDir) / name).string(), image); !error.empty()) {
            r.failed = true;
            r.failure = error;
            state::request_end(state::EndStop);
        }
        r.timeline.push_back({{"frame", index}, {"timeMs", nowMs}, {"scene", state::current_scene()},
                              {"file", r.fileName}, {"narrow", frame.narrow}});
    }
    if (r.gifOn && !r.gif.frame(r.pixels, frame.colourTable, nowMs)) {
        r.failed = true;
        r.failure = "the GIF could not be written";
        state::request_end(state::EndStop);
    }
    if (o.progress && (index + 1) % ProgressEvery == 0) {
        std::fprintf(stderr, "render: %ld frames, %.1f s of show\n", index + 1, nowMs / 1000.0);
    }
    if (o.frames > 0 && r.frames >= o.frames) state::request_end(state::EndStop);
}

// The window's part in play mode: the one-second timer, the skip, and the keys that answer a choice.
void play_input(Render& r, uint32_t nowMs) {
    const RenderOptions& o = *r.options;
    while (r.lastSecond < nowMs / 1000) {
        ++r.lastSecond;
        state::PlaySeconds.fetch_add(1, std::memory_order_relaxed);
    }
    if (r.skipPending && state::play_state() == state::Running) {
        r.skipPending = false;
        state::request_end(state::EndSkip);
    }
    if (state::play_state() != state::AwaitingChoice) return;
    if (r.downsLeft < 0) {
        if (r.nextAnswer >= o.answers.size()) {
            state::request_end(state::EndStop);
            return;
        }
        r.downsLeft = o.answers[r.nextAnswer++];
    }
    if (r.downsLeft > 0) {
        --r.downsLeft;
        state::set_word(state::PendingKey, int16_t{40});
    } else {
        r.downsLeft = -1;
        state::set_word(state::PendingKey, int16_t{13});
    }
}

void on_sleep(uint32_t nowMs, void*) {
    const RenderOptions& o = *current->options;
    if (o.seconds > 0 && nowMs >= static_cast<uint32_t>(o.seconds * 1000)) state::request_end(state::EndStop);
    if (o.play) play_input(*current, nowMs);
}

void on_scene_file(const char* name) {
    Render& r = *current;
    r.fileName = name;
    // The opening's first pass plays whole; the skip comes when the second pass's title starts to run.
    if (std::string(name) == "C100.CUT" && ++r.openings == 2) r.skipPending = true;
}

void on_choice(int16_t entry, int16_t answer) {
    Render& r = *current;
    if (!r.options->outDir.empty()) {
        r.timeline.push_back({{"timeMs", platform::now_ms()}, {"choice", entry}, {"answer", answer}});
    }
}

void on_dialog_opening(int dialog, bool savePoint) {
    Render& r = *current;
    const RenderOptions& o = *r.options;
    static int16_t presses[1];
    static const bool yes[1] = {true};
    presses[0] = 2;  // "ｷｬﾝｾﾙ" or "最初から"
    if (dialog == scenario::ReplayLoadDialog) {
        if (o.loadSlot >= 0) presses[0] = static_cast<int16_t>(1031 + o.loadSlot);
        if (o.replaySlot >= 0) presses[0] = static_cast<int16_t>(1026 + o.replaySlot);
    } else if (savePoint && ++r.savePoints == o.saveAt) {
        presses[0] = static_cast<int16_t>(1011 + o.slot);
    }
    headless::script_presses(presses, 1);
    headless::script_answers(yes, 1);
}

void on_dialog_action(int dialog, const char* action, int slot) {
    Render& r = *current;
    if (r.options->outDir.empty()) return;
    r.timeline.push_back({{"timeMs", platform::now_ms()}, {"dialog", dialog == scenario::ReplayLoadDialog ? "DIALOG3" : "DIALOG2"},
                          {"action", action}, {"slot", slot}});
}

// Whether the last box shown says that play mode could not go on: a disc, script or file missing or bad.
bool play_refused() {
    const std::string last = headless::last_info();
    for (const char* start : {"ぺろらでぃすくCD-ROM", "sel_info", "ファイル", "データファイル"}) {
        if (last.rfind(start, 0) == 0) return true;
    }
    return false;
}

void on_sound(engine::SoundEvent event, int value, int kind) {
    Render& r = *current;
    if (r.options->outDir.empty()) return;
    nlohmann::json e = {{"timeMs", platform::now_ms()}};
    switch (event) {
        case engine::SoundEvent::VoiceStarted:
            e["sound"] = "voiceStarted";
            e["position"] = value;
            e["kind"] = kind;
            break;
        case engine::SoundEvent::VoiceStopped: e["sound"] = "voiceStopped"; break;
        case engine::SoundEvent::TrackPlayed:
            e["sound"] = "trackPlayed";
            e["track"] = value;
            break;
        case engine::SoundEvent::TrackStopped: e["sound"] = "trackStopped"; break;
    }
    r.timeline.push_back(e);
}

// A waiting loop whose body does work never sleeps: on the real clock it spins until its time has come,
// on the virtual clock that time would never come. While a program runs and the virtual clock stands
// still for 200 ms of real time outside the writing of a frame (far longer than any directive takes
// without sleeping), this moves it on by 50 ms per millisecond, as the spin would have seen it move.
class StillClock {
public:
    StillClock() : thread_([this] { watch(); }) {}
    ~StillClock() {
        done_ = true;
        thread_.join();
    }

private:
    void watch() {
        uint32_t last = platform::now_ms();
        int still = 0;
        while (!done_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const uint32_t now = platform::now_ms();
            if (now != last || state::play_state() != state::Running || Writing.load()) {
                last = now;
                still = 0;
            } else if (++still >= StillPolls) {
                // Only its own steps move the clock now, so it goes on stepping until a sleep moves it.
                last = now + StillStepMs;
                headless::set_virtual_time(last);
            }
        }
    }
    static constexpr int StillPolls = 200;
    static constexpr uint32_t StillStepMs = 50;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

RenderResult render(const RenderOptions& options) {
    RenderResult result;
    Render r;
    r.options = &options;
    r.fileName = std::filesystem::path(options.file).filename().string();
    if (!options.outDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.outDir, error);
        if (error) {
            std::cerr << "pelora-tool: cannot create " << options.outDir << '\n';
            result.status = 1;
            return result;
        }
    }
    if (!options.gifPath.empty()) {
        if (!r.gif.open(options.gifPath)) {
            std::cerr << "pelora-tool: cannot write " << options.gifPath << '\n';
            result.status = 1;
            return result;
        }
        r.gifOn = true;
    }
    if (options.play) {
        std::error_code error;
        if (!std::filesystem::is_directory(options.disc, error)) {
            std::cerr << "pelora-tool: " << options.disc << " is not a folder\n";
            result.status = 1;
            return result;
        }
        platform::map_drive(static_cast<char>('A' + state::setting(state::CdDrive)), options.disc.c_str());
        if (!options.store.empty()) platform::set_store_path(options.store.c_str());
        r.fileName = "";
    }
    current = &r;
    headless::use_virtual_clock(true);
    headless::set_virtual_time(0);
    state::set_setting(state::Remix, options.remix ? 1 : 0);
    state::set_setting(state::LoopPlay, options.loop ? 1 : 0);
    headless::set_present_hook(on_present, nullptr);
    headless::set_sleep_hook(on_sleep, nullptr);
    engine::OnSoundEvent = on_sound;
    // A file the player refuses shows its message (on stderr) and plays nothing; the tool says so by its
    // status. The thread loads the file again, as it does for a dropped file.
    bool refused = false;
    if (options.play) {
        state::set_word(state::MouseX, int16_t{-1});  // the pointer rests outside every menu
        state::set_word(state::MouseY, int16_t{-1});
        scenario::Observers = {on_scene_file, on_choice, on_dialog_opening, on_dialog_action};
        {
            const StillClock clock;
            scenario::play_mode_thread();
        }
        scenario::Observers = {};
        refused = play_refused();
    } else {
        state::set_play_mode(state::FileMode);
        refused = engine::load_scene_file(options.file.c_str()) < 0;
        state::set_play_state(state::Idle);
        if (!refused) {
            const StillClock clock;
            engine::file_mode_thread(options.file.c_str());
        }
    }
    engine::OnSoundEvent = nullptr;
    headless::set_present_hook(nullptr, nullptr);
    headless::set_sleep_hook(nullptr, nullptr);
    current = nullptr;
    result.frames = r.frames;
    result.showMs = platform::now_ms();
    if (r.gifOn && !r.gif.close(result.showMs)) {
        r.failed = true;
        r.failure = "the GIF could not be written";
    }
    if (!options.outDir.empty()) {
        std::ofstream out(std::filesystem::path(options.outDir) / "timeline.json");
        out << r.timeline.dump(1) << '\n';
        if (!out) {
            r.failed = true;
            r.failure = "cannot write timeline.json";
        }
    }
    if (r.failed) {
        std::cerr << "pelora-tool: " << r.failure << '\n';
        result.status = 1;
    } else if (refused) {
        result.status = 1;
    }
    return result;
}

}  // namespace tools
