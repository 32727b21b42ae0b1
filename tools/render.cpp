// render: the file-mode thread run on the tool's own thread over the virtual clock; the headless
// platform's present hook receives each frame as the window would show it at scale 1.
#include "tools/render.h"

#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "app/settings.h"
#include "state/input.h"
#include "state/settings.h"
#include "engine/engine.h"
#include "engine/file_name.h"
#include "platform/disc_source.h"
#include "platform/drive_map.h"
#include "platform/registry.h"
#include "scenario/scenario.h"
#include "platform/headless/headless.h"
#include "formats/cd_time.h"
#include "formats/picture.h"
#include "tools/gif_file.h"
#include "formats/png_file.h"
#include "tools/sound_mix.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr int Width = formats::VisibleWidth;
constexpr int Height = formats::VisibleHeight;
constexpr long ProgressEvery = 1000;

struct Render {
    const RenderOptions* options;
    std::string fileName;
    std::string framesDir;  // where the frames go: the output folder, or a temporary one for the video
    std::vector<uint32_t> frameTimes;
    std::vector<TimedSound> sounds;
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
    // Sleeps of the virtual clock so far, and as they stood at the end of the last busy pass.
    unsigned long sleeps = 0;
    unsigned long sleepsAtPass = 0;
    // Whether each track has a file (a folder's) or an audio track (an image's or a drive's).
    bool trackFound[100] = {};
};
Render* current = nullptr;

void on_present(const formats::FrameSource& frame, uint32_t nowMs, void*) {
    Render& r = *current;
    const RenderOptions& o = *r.options;
    if (o.frames > 0 && r.frames >= o.frames) return;
    const long index = r.frames++;
    if (o.shown != nullptr) {
        // The brightest colours the scene is shown in: a fade in from black ends in them.
        const int scene = state::current_scene();
        long light = 0;
        for (int i = 0; i < 64; ++i) light += frame.colourTable[4 * i] + frame.colourTable[4 * i + 1] + frame.colourTable[4 * i + 2];
        if (scene >= 0 && scene < 50 && light > o.shown->light[scene]) {
            o.shown->found[scene] = true;
            o.shown->light[scene] = light;
            o.shown->frame[scene] = index;
            for (int i = 0; i < 64; ++i) {
                for (int c = 0; c < 3; ++c) o.shown->rgb[scene][3 * i + c] = frame.colourTable[4 * i + 2 - c];
            }
        }
    }
    const bool keep = !r.framesDir.empty() || r.gifOn;
    if (keep) {
        const formats::FrameSource one{frame.pixels, frame.colourTable, frame.narrow, 1};
        formats::picture_indices(one, r.pixels.data());
    }
    r.frameTimes.push_back(nowMs);
    if (!r.framesDir.empty()) {
        formats::IndexedImage image;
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
        if (const std::string error = formats::write_png((std::filesystem::path(r.framesDir) / name).string(), image); !error.empty()) {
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
        state::set_word(state::PendingKey, int16_t{platform::KeyArrowDown});
    } else {
        r.downsLeft = -1;
        state::set_word(state::PendingKey, int16_t{platform::KeyEnter});
    }
}

void on_sleep(uint32_t nowMs, void*) {
    ++current->sleeps;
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
    const uint32_t now = platform::now_ms();
    nlohmann::json e = {{"timeMs", now}};
    switch (event) {
        case engine::SoundEvent::VoiceStarted:
            e["sound"] = "voiceStarted";
            e["position"] = value;
            e["kind"] = kind;
            r.sounds.push_back({now, MixEvent::VoiceStarted, value});
            break;
        case engine::SoundEvent::VoiceStopped:
            e["sound"] = "voiceStopped";
            r.sounds.push_back({now, MixEvent::VoiceStopped, 0});
            break;
        case engine::SoundEvent::TrackPlayed:
            e["sound"] = "trackPlayed";
            e["track"] = value;
            if (value < 0 || value >= 100 || !r.trackFound[value]) e["found"] = false;
            r.sounds.push_back({now, MixEvent::TrackPlayed, value});
            break;
        case engine::SoundEvent::TrackStopped:
            e["sound"] = "trackStopped";
            r.sounds.push_back({now, MixEvent::TrackStopped, 0});
            break;
    }
    if (!r.options->outDir.empty()) r.timeline.push_back(e);
}

// A waiting loop whose body does work never sleeps: on the real clock it spins until its time has come,
// on the virtual clock that time would never come. So each pass of such a loop that did not sleep at all
// moves the virtual clock on by BusyPassStepMs, as a sleep would (the sleep hook runs, due track ends are
// told): a rule of the program and the virtual clock alone, so the same render gives the same frames
// and timeline on any machine under any load. A pass that slept (a frame in its body, say) is not moved.
constexpr uint32_t BusyPassStepMs = 1;

void on_busy_pass() {
    Render& r = *current;
    if (r.sleeps == r.sleepsAtPass) platform::sleep_ms(BusyPassStepMs);
    r.sleepsAtPass = r.sleeps;
}

// The six settings of a store file, read as the window reads them; "" or why the file cannot be used.
std::string read_store_settings(const std::string& path, bool mayBeMissing) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (mayBeMissing) return "";  // play mode's saves make it
        return "cannot open " + path + ": " + std::strerror(ENOENT);
    }
    if (std::filesystem::is_directory(path, error)) return "cannot open " + path + ": " + std::strerror(EISDIR);
    // The window's own reading: the key's six values, each outside its values taken as its default, and
    // the later edition's voice key.
    platform::set_store_path(path.c_str());
    app::load_settings();
    return "";
}

bool frame_file(const std::string& name) {
    if (name == "timeline.json") return true;
    if (name.size() != 9 || name.substr(5) != ".png") return false;
    return std::all_of(name.begin(), name.begin() + 5, [](char c) { return c >= '0' && c <= '9'; });
}

// Makes the folder ready for the frames: created when missing; refused when it holds anything but an
// earlier render's frames, or those too without --force (which removes them). Returns "" or the refusal.
std::string prepare_folder(const std::string& dir, bool force, bool& created) {
    std::error_code error;
    if (!std::filesystem::exists(dir, error)) {
        std::filesystem::create_directories(dir, error);
        if (error) return "cannot create " + dir + ": " + error.message();
        created = true;
        return "";
    }
    if (!std::filesystem::is_directory(dir, error)) return dir + " is a file, not a folder for the frames";
    std::vector<std::filesystem::path> frames;
    bool others = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (frame_file(entry.path().filename().string()) && entry.is_regular_file()) frames.push_back(entry.path());
        else others = true;
    }
    if (error) return "cannot read " + dir + ": " + error.message();
    if (frames.empty() && !others) return "";
    if (!force) {
        return dir + " is not empty: give another folder, or --force to replace the frames of an earlier render "
                     "(nothing else in it is touched)";
    }
    for (const auto& frame : frames) std::filesystem::remove(frame, error);
    return "";
}

// The names the player's own check lets through.
bool has_scene_extension(const std::string& path) { return engine::is_scene_extension(engine::split_path(path).extension); }

std::string seconds_text(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// The video through ffmpeg: the frames in a concat list with each one's time on screen, the sound mix,
// scaled by a whole number with the nearest pixel. Returns "" or what went wrong.
std::string write_video(const RenderOptions& o, const std::string& framesDir, const std::vector<uint32_t>& times,
                        uint32_t endMs, const std::string& audio, const std::string& work) {
    if (!program_found("ffmpeg")) {
        return "making a video needs ffmpeg, which is not installed: apt-get install ffmpeg (or use --gif, or the "
               "frames and --audio)";
    }
    // Paths as the concat list quotes them ('\'' for a quote), and as ffmpeg's plain files whatever
    // their names hold (a colon would otherwise name a protocol, a leading dash an option).
    const auto quoted = [](const std::string& path) {
        std::string text = "'";
        for (const char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return text + "'";
    };
    const auto plain = [](const std::string& path) { return "file:" + std::filesystem::absolute(path).string(); };
    std::string list;
    for (size_t i = 0; i < times.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05zu.png", i);
        const uint32_t next = i + 1 < times.size() ? times[i + 1] : std::max(endMs, times[i] + 1);
        const std::string entry = "file " + quoted(plain((std::filesystem::path(framesDir) / name).string())) + "\n";
        list += entry;
        char duration[48];
        std::snprintf(duration, sizeof duration, "duration %.3f\n", (next - times[i]) / 1000.0);
        list += duration;
        // The concat reader takes the last duration only when the file is named once more.
        if (i + 1 == times.size()) list += entry;
    }
    const std::string listPath = work + "/frames.txt";
    if (std::string error = write_file(listPath, list.data(), list.size()); !error.empty()) return error;
    std::string extension = std::filesystem::path(o.videoPath).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool webm = extension == ".webm";
    const std::string scale = "scale=iw*" + std::to_string(o.videoScale) + ":ih*" + std::to_string(o.videoScale) +
                              ":flags=neighbor,format=yuv420p";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-f", "concat", "-safe", "0", "-i", plain(listPath),
                                     "-i", plain(audio), "-vf", scale, "-vsync", "vfr"};
    const std::vector<std::string> codecs =
        webm ? std::vector<std::string>{"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-c:a", "libopus"}
             : std::vector<std::string>{"-c:v", "libx264", "-crf", "18", "-c:a", "aac", "-movflags", "+faststart"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", endMs / 1000.0);
    args.insert(args.end(), {"-t", length, "-y", plain(o.videoPath)});
    const std::string log = work + "/ffmpeg.log";
    const int status = run_program(args, log);
    if (status != 0) {
        std::string said;
        read_limited(log, 1u << 20, said);
        if (said.size() > 600) said = said.substr(said.size() - 600);
        return "ffmpeg could not write " + o.videoPath + (said.empty() ? "" : ": " + said);
    }
    return "";
}

}  // namespace

RenderResult render(const RenderOptions& given) {
    RenderOptions options = given;
    RenderResult result;
    result.status = 1;
    const bool anyOutput = !options.outDir.empty() || !options.gifPath.empty() || !options.audioPath.empty() ||
                           !options.videoPath.empty();
    if (!anyOutput && options.shown == nullptr) {
        const std::filesystem::path named = options.play ? std::filesystem::path(options.disc) : std::filesystem::path(options.file);
        options.outDir = (options.play ? named.filename() : named.stem()).string() + "-frames";
    }
    for (const std::string* out : {&options.outDir, &options.gifPath, &options.audioPath, &options.videoPath}) {
        if (!out->empty() && overwrites_input(*out, options.file)) return result;
    }
    if (!options.videoPath.empty() && !program_found("ffmpeg")) {
        refuse("making a video needs ffmpeg, which is not installed: apt-get install ffmpeg (or use --gif, or the "
               "frames and --audio)");
        return result;
    }
    // A file the player refuses writes nothing at all.
    if (!options.play) {
        if (!load_explained(options.file)) return result;
        if (options.shown == nullptr) warn_edition(options.remix ? 1 : 0);
    }

    Render r;
    r.options = &options;
    r.fileName = std::filesystem::path(options.file).filename().string();
    std::vector<std::string> written;   // removed again when the render fails
    bool createdDir = false;
    std::string work;                   // a temporary folder, when one is needed
    auto temporary = [&]() -> const std::string& {
        if (work.empty()) {
            char folder[] = "/tmp/pelora-render-XXXXXX";
            if (mkdtemp(folder) != nullptr) work = folder;
        }
        return work;
    };
    auto fail = [&](const std::string& why) {
        refuse(why);
        for (const std::string& path : written) std::remove(path.c_str());
        std::error_code error;
        if (createdDir) std::filesystem::remove(options.outDir, error);
        if (!work.empty()) std::filesystem::remove_all(work, error);
        result.status = 1;
        return result;
    };
    // The settings as the window's settings dialog would have them: the store's, then the flags.
    if (!options.store.empty()) {
        if (std::string error = read_store_settings(options.store, options.play); !error.empty()) return fail(error);
    }
    if (!options.store.empty() && state::setting(state::LoopPlay) == 1 && !options.loop && options.seconds <= 0 &&
        options.frames <= 0) {
        return fail("the store sets LoopPlay 1, so the show never ends: give --seconds or --frames");
    }
    if (!options.outDir.empty()) {
        if (std::string error = prepare_folder(options.outDir, options.force, createdDir); !error.empty()) return fail(error);
        r.framesDir = options.outDir;
        if (!anyOutput && options.progress) std::printf("render: writing the frames to %s/\n", options.outDir.c_str());
    } else if (!options.videoPath.empty()) {
        if (temporary().empty()) return fail("cannot make a temporary folder for the video's frames");
        r.framesDir = work;
    }
    if (!options.gifPath.empty()) {
        if (!r.gif.open(options.gifPath)) return fail("cannot write " + options.gifPath + ": " + std::strerror(errno));
        written.push_back(options.gifPath);
        r.gifOn = true;
    }

    if (options.remix) state::set_setting(state::Remix, 1);
    else if (options.store.empty()) state::set_setting(state::Remix, 0);
    if (options.loop) state::set_setting(state::LoopPlay, 1);
    else if (options.store.empty()) state::set_setting(state::LoopPlay, 0);
    if (options.noFrameDrop) state::set_setting(state::FrameSkip, 0);
    if (options.soundOff) state::set_setting(state::PcmOff, 1);
    const int remix = state::setting(state::Remix) == 1 ? 1 : 0;

    if (options.play) {
        // A folder, a disc image or a CD drive, whose tracks give the track lengths.
        const char letter = static_cast<char>('A' + state::setting(state::CdDrive));
        char message[platform::MaxDiscMessage];
        if (!platform::map_drive_disc(letter, options.disc.c_str(), message, sizeof message)) return fail(message);
        platform::map_drive(letter, options.disc.c_str());
        platform::set_cd_disc(platform::drive_disc(letter));
        if (!options.store.empty()) platform::set_store_path(options.store.c_str());
        r.fileName = "";
    }

    // The tracks the window would find beside the file (in play mode on the disc), with their lengths
    // for the virtual disc.
    std::vector<std::string> notes;
    std::error_code folderError;
    const std::string folder =
        !options.play ? std::filesystem::path(options.file).parent_path().string()
        : std::filesystem::is_directory(options.disc, folderError) ? options.disc : "";
    // An image's or a drive's tracks come from the disc itself (set_cd_disc above).
    const TrackFiles tracks = options.play && folder.empty() ? TrackFiles{} : find_tracks(folder.empty() ? "." : folder, notes);
    for (int t = 1; t < 100; ++t) {
        const uint32_t ms = tracks.lengthMs[t];
        if (ms > 0) headless::set_cd_track_length(static_cast<uint8_t>(t), formats::pack_cd_time(formats::cd_time_of_ms(ms)));
    }
    if (!options.audioPath.empty() || !options.videoPath.empty()) {
        for (const std::string& note : notes) warn(note);
    }
    const platform::Disc* disc = options.play && folder.empty()
                                     ? platform::drive_disc(static_cast<char>('A' + state::setting(state::CdDrive)))
                                     : nullptr;
    for (int t = 1; t < 100; ++t) {
        uint32_t msf = 0;
        r.trackFound[t] = disc != nullptr ? platform::disc_track_length(*disc, static_cast<uint8_t>(t), &msf) : !tracks.path[t].empty();
    }

    // The player's own name check stays; a file of any other name plays under a link that has one.
    std::string played = options.file;
    if (!options.play && !has_scene_extension(played)) {
        if (temporary().empty()) return fail("cannot make a temporary folder");
        played = work + "/" + std::filesystem::path(options.file).stem().string() + ".DAT";
        std::error_code error;
        std::filesystem::create_symlink(std::filesystem::absolute(options.file), played, error);
        if (error) return fail("cannot link " + options.file + " to a .DAT name: " + error.message());
    }

    current = &r;
    headless::use_virtual_clock(true);
    headless::set_virtual_time(0);
    headless::set_present_hook(on_present, nullptr);
    headless::set_sleep_hook(on_sleep, nullptr);
    engine::OnSoundEvent = on_sound;
    engine::OnBusyPass = on_busy_pass;
    bool refused = false;
    if (options.play) {
        state::set_word(state::MouseX, int16_t{-1});  // the pointer rests outside every menu
        state::set_word(state::MouseY, int16_t{-1});
        scenario::Observers = {on_scene_file, on_choice, on_dialog_opening, on_dialog_action};
        scenario::play_mode_thread();
        scenario::Observers = {};
        refused = play_refused();
    } else {
        state::set_play_mode(state::FileMode);
        state::set_play_state(state::Idle);
        engine::file_mode_thread(played.c_str());
    }
    engine::OnSoundEvent = nullptr;
    engine::OnBusyPass = nullptr;
    headless::set_present_hook(nullptr, nullptr);
    headless::set_sleep_hook(nullptr, nullptr);
    current = nullptr;
    result.frames = r.frames;
    result.showMs = platform::now_ms();
    for (long i = 0; !r.framesDir.empty() && r.framesDir == options.outDir && i < r.frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05ld.png", i);
        written.push_back((std::filesystem::path(options.outDir) / name).string());
    }
    if (r.failed) return fail(r.failure);
    if (refused) return fail("the game disc was refused: its message is above");
    if (r.gifOn && !r.gif.close(result.showMs)) return fail("the GIF could not be written: " + options.gifPath);
    if (!options.outDir.empty()) {
        const std::string path = (std::filesystem::path(options.outDir) / "timeline.json").string();
        const std::string text = r.timeline.dump(1) + "\n";
        if (std::string error = write_file(path, text.data(), text.size()); !error.empty()) return fail(error);
        written.push_back(path);
    }
    std::string audio = options.audioPath;
    if (!options.audioPath.empty() || !options.videoPath.empty()) {
        std::vector<std::string> silent;
        const std::vector<int16_t> mix = mix_sounds(r.sounds, result.showMs, tracks, remix,
                                                    state::setting(state::PcmOff) == 1, silent);
        for (const std::string& note : silent) warn(note);
        if (audio.empty()) {
            if (temporary().empty()) return fail("cannot make a temporary folder for the video's sound");
            audio = work + "/sound.wav";
        }
        if (std::string error = write_stereo_wave(audio, mix); !error.empty()) return fail(error);
        if (!options.audioPath.empty()) written.push_back(audio);
    }
    if (!options.videoPath.empty()) {
        if (r.frames == 0) return fail("the show presented no frame, so there is no video to make");
        if (std::string error = write_video(options, r.framesDir, r.frameTimes, result.showMs, audio, work); !error.empty()) {
            std::remove(options.videoPath.c_str());
            return fail(error);
        }
    }
    std::error_code error;
    if (!work.empty()) std::filesystem::remove_all(work, error);
    result.status = 0;
    if (options.progress) {
        std::string what;
        if (!options.outDir.empty()) what += " " + options.outDir + "/ (frames and timeline.json)";
        for (const std::string* out : {&options.gifPath, &options.audioPath, &options.videoPath}) {
            if (!out->empty()) what += (what.empty() ? " " : ", ") + *out;
        }
        std::printf("render: %ld frames, %s of show; wrote%s\n", r.frames, seconds_text(result.showMs).c_str(), what.c_str());
    }
    return result;
}

}  // namespace tools
