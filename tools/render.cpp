// render: the file-mode thread run on the tool's own thread over the virtual clock; the headless
// platform's present hook receives each frame as the window would show it at scale 1.
#include "tools/render.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "app/settings_dialog.h"
#include "state/input.h"
#include "state/setting_words.h"
#include "engine/engine.h"
#include "engine/file_name.h"
#include "platform/disc_source.h"
#include "platform/drive_map.h"
#include "platform/mix_volume.h"
#include "platform/registry.h"
#include "platform/track_files.h"
#include "scenario/scenario.h"
#include "platform/headless/headless.h"
#include "formats/cd_time.h"
#include "formats/picture.h"
#include "tools/frame_writer.h"
#include "tools/gif_file.h"
#include "tools/progress_line.h"
#include "formats/png_file.h"
#include "tools/sound_mix.h"
#include "formats/result.h"
#include "tools/command_files.h"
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
    int refusedSave = -1;  // the slot of a save the store refused, told by its box on stderr
    bool bounded = false;  // stopped at DefaultShowSeconds
    uint32_t lastSecond = 0;
    // Sleeps of the virtual clock so far, and as they stood at the end of the last busy pass.
    unsigned long sleeps = 0;
    unsigned long sleepsAtPass = 0;
    // Whether each track has a file (a folder's) or an audio track (an image's or a drive's) that the
    // decoder reads.
    bool trackFound[100] = {};
    ProgressLine* progress = nullptr;  // the progress on stderr, unless quiet
    FrameWriter frameWriter;           // the frames' PNG files, written on every core
    // The steps' own: the track files found, the file played (under a name the player's check lets
    // through), what was written (removed again when the render fails), a temporary folder when needed.
    TrackFiles tracks;
    std::string played;
    std::vector<std::string> written;
    bool createdDir = false;
    std::string work;
    RenderResult result;
    int stoppedAtChoice = 0;  // play mode: the choice the run stopped at for want of an answer (1 the first)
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
        uint8_t rgb[3 * 256];
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = frame.colourTable[4 * i + 2];
            rgb[3 * i + 1] = frame.colourTable[4 * i + 1];
            rgb[3 * i + 2] = frame.colourTable[4 * i];
        }
        if (!r.frameWriter.write(index, r.pixels.data(), Width, Height, rgb)) {
            r.failed = true;  // the writer tells why when it finishes
            state::request_end(state::EndStop);
        }
        r.timeline.push_back({{"frame", index}, {"timeMs", nowMs}, {"scene", state::current_scene()},
                              {"file", r.fileName}, {"narrow", frame.narrow}});
    }
    if (r.gifOn && !r.gif.frame(r.pixels, frame.colourTable, nowMs)) {
        if (errno == EPIPE) note_closed_output();
        r.failed = true;
        r.failure = "the GIF could not be written";
        state::request_end(state::EndStop);
    }
    if (r.progress != nullptr && (index + 1) % ProgressEvery == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "render: %ld frames, %.1f s of show", index + 1, nowMs / 1000.0);
        r.progress->show(text);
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
            r.stoppedAtChoice = static_cast<int>(r.nextAnswer) + 1;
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
    if (o.seconds <= 0 && o.frames <= 0 && nowMs >= static_cast<uint32_t>(DefaultShowSeconds * 1000)) {
        current->bounded = true;
        state::request_end(state::EndStop);
    }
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
    if (std::strcmp(action, "save failed") == 0) r.refusedSave = slot;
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

// The six settings of a store file, read as the window reads them.
formats::Result<> read_store_settings(const std::string& path, bool mayBeMissing) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (mayBeMissing) return {};  // play mode's saves make it
        return formats::refuse_with("cannot open " + path + ": " + std::strerror(ENOENT));
    }
    if (std::filesystem::is_directory(path, error)) return formats::refuse_with("cannot open " + path + ": " + std::strerror(EISDIR));
    // The window's own reading: the key's six values, each outside its values taken as its default, and
    // the later edition's voice key.
    platform::set_store_path(path.c_str());
    app::load_settings();
    platform::load_volume();  // our own values: the sound's volume, as the window plays it
    return {};
}

bool frame_file(const std::string& name) {
    if (name == "timeline.json") return true;
    if (name.size() != 9 || name.substr(5) != ".png") return false;
    return std::all_of(name.begin(), name.begin() + 5, [](char c) { return c >= '0' && c <= '9'; });
}

// Makes the folder ready for the frames: created when missing; refused when it holds anything but an
// earlier render's frames, or those too without --force (which removes them).
formats::Result<> prepare_folder(const std::string& dir, bool force, bool& created) {
    std::error_code error;
    if (!std::filesystem::exists(dir, error)) {
        std::filesystem::create_directories(dir, error);
        if (error) return formats::refuse_with("cannot create " + dir + ": " + error.message());
        created = true;
        return {};
    }
    if (!std::filesystem::is_directory(dir, error)) return formats::refuse_with(dir + " is a file, not a folder for the frames");
    std::vector<std::filesystem::path> frames;
    bool others = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (frame_file(entry.path().filename().string()) && entry.is_regular_file()) frames.push_back(entry.path());
        else others = true;
    }
    if (error) return formats::refuse_with("cannot read " + dir + ": " + error.message());
    if (frames.empty() && !others) return {};
    if (!force) {
        return formats::refuse_with(dir + " is not empty: give another folder, or --force to replace the frames of an "
                                          "earlier render (nothing else in it is touched)");
    }
    for (const auto& frame : frames) std::filesystem::remove(frame, error);
    return {};
}

// The names the player's own check lets through.
bool has_scene_extension(const std::string& path) { return engine::is_scene_extension(engine::split_path(path).extension); }

std::string seconds_text(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// The video through ffmpeg: the frames in a concat list with each one's time on screen, the sound mix,
// scaled by a whole number with the nearest pixel.
formats::Result<> write_video(const RenderOptions& o, const std::string& framesDir, const std::vector<uint32_t>& times,
                        uint32_t endMs, const std::string& audio, const std::string& work) {
    if (!program_found("ffmpeg")) {
        return formats::refuse_with("making a video needs ffmpeg, which is not installed: apt-get install ffmpeg (or "
                                    "use --gif, or the frames and --audio)");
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
    if (formats::Result<> written = write_file(listPath, list.data(), list.size()); !written) return written;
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
        const formats::Result<std::string> read = read_limited(log, 1u << 20);
        std::string said = read ? read.value() : std::string();
        if (said.size() > 600) said = said.substr(said.size() - 600);
        return formats::refuse_with("ffmpeg could not write " + o.videoPath + (said.empty() ? "" : ": " + said));
    }
    return {};
}


// A temporary folder of the render's own, made when first asked for; "" when it cannot be made.
const std::string& temporary(Render& r) {
    if (r.work.empty()) {
        char folder[] = "/tmp/pelora-render-XXXXXX";
        if (mkdtemp(folder) != nullptr) r.work = folder;
    }
    return r.work;
}

// What a failed render leaves: nothing it wrote, its folder only when it made it. An empty reason has
// been told already (the loader's messages, say).
RenderResult failed(Render& r, const char* reason) {
    if (reason[0] != '\0') refuse(reason);
    for (const std::string& path : r.written) std::remove(path.c_str());
    std::error_code error;
    if (r.createdDir) std::filesystem::remove(r.options->outDir, error);
    if (!r.work.empty()) std::filesystem::remove_all(r.work, error);
    r.result.status = 1;
    return r.result;
}

// The track files the player would find in FOLDER: inputs of the render, never to be written over.
std::vector<std::string> track_candidates(const std::string& folder) {
    std::vector<std::string> paths;
    for (int t = 1; t < 100; ++t) {
        char path[platform::MaxTrackPath];
        if (platform::find_track_file(folder.c_str(), static_cast<uint8_t>(t), path, sizeof path)) paths.push_back(path);
    }
    return paths;
}

// The options settled: the default folder, the outputs checked against the input, the file loaded, and
// the settings as the window's settings dialog would have them (the store's, then the flags).
formats::Result<> settle_options(RenderOptions& options) {
    const bool anyOutput = !options.outDir.empty() || !options.gifPath.empty() || !options.audioPath.empty() ||
                           !options.videoPath.empty();
    if (!anyOutput && options.shown == nullptr) {
        const std::filesystem::path named = options.play ? std::filesystem::path(options.disc) : std::filesystem::path(options.file);
        options.outDir = (options.play ? named.filename() : named.stem()).string() + "-frames";
    }
    // The overwrite rule: the inputs are the file (or the disc) with its tracks, and the store.
    std::vector<std::string> inputs = {options.file, options.store, options.disc};
    std::error_code folderError;
    const std::string folder = options.play ? (std::filesystem::is_directory(options.disc, folderError) ? options.disc
                                                                                          : std::filesystem::path(options.disc).parent_path().string())
                                            : std::filesystem::path(options.file).parent_path().string();
    for (const std::string& track : track_candidates(folder.empty() ? "." : folder)) inputs.push_back(track);
    for (const std::string* out : {&options.gifPath, &options.audioPath, &options.videoPath}) {
        if (out->empty()) continue;
        if (formats::Result<> allowed = check_output_file(*out, inputs, options.force); !allowed) return allowed;
    }
    if (!options.outDir.empty()) {
        if (formats::Result<> allowed = check_output_folder(options.outDir, {options.file, options.disc}, true); !allowed) {
            return allowed;
        }
    }
    if (!options.videoPath.empty() && !program_found("ffmpeg")) {
        return formats::refuse_with("making a video needs ffmpeg, which is not installed: apt-get install ffmpeg (or use "
                                    "--gif, or the frames and --audio)");
    }
    // A file the player refuses writes nothing at all.
    if (!options.play) {
        if (!load_explained(options.file, options.fileName)) return formats::refuse_with("");
        if (options.shown == nullptr) warn_edition(options.remix ? 1 : 0);
    }
    platform::set_volume(platform::Volume{});
    if (!options.store.empty()) {
        if (formats::Result<> read = read_store_settings(options.store, options.play); !read) return read;
        if (state::setting(state::LoopPlay) == 1 && !options.loop && options.seconds <= 0 && options.frames <= 0) {
            return formats::refuse_with("the store sets LoopPlay 1, so the show never ends: give --seconds or --frames");
        }
    }
    if (options.remix) state::set_setting(state::Remix, 1);
    else if (options.store.empty()) state::set_setting(state::Remix, 0);
    if (options.loop) state::set_setting(state::LoopPlay, 1);
    else if (options.store.empty()) state::set_setting(state::LoopPlay, 0);
    if (options.noFrameDrop) state::set_setting(state::FrameSkip, 0);
    if (options.soundOff) state::set_setting(state::PcmOff, 1);
    platform::Volume volume = platform::volume();
    if (options.voiceVolume >= 0) volume.voicePercent = options.voiceVolume;
    if (options.musicVolume >= 0) volume.musicPercent = options.musicVolume;
    if (options.mute) volume.muted = true;
    platform::set_volume(volume);
    return {};
}

// The outputs opened: the frames' folder made ready (or a temporary one for the video's frames), the GIF.
formats::Result<> open_outputs(Render& r, bool defaultFolder) {
    const RenderOptions& options = *r.options;
    if (!options.outDir.empty()) {
        if (formats::Result<> ready = prepare_folder(options.outDir, options.force, r.createdDir); !ready) return ready;
        r.framesDir = options.outDir;
        if (defaultFolder && options.progress) std::printf("render: writing the frames to %s/\n", options.outDir.c_str());
    } else if (!options.videoPath.empty()) {
        if (temporary(r).empty()) return formats::refuse_with("cannot make a temporary folder for the video's frames");
        r.framesDir = r.work;
    }
    if (!options.gifPath.empty()) {
        if (!r.gif.open(options.gifPath, options.writers)) {
            return formats::refuse_with("cannot write " + options.gifPath + ": " + std::strerror(errno));
        }
        r.written.push_back(options.gifPath);
        r.gifOn = true;
    }
    return {};
}

// The disc mapped (play mode) and the tracks the window would find beside the file (in play mode on the
// disc), with their lengths for the virtual disc; the file to play under a name the player takes.
formats::Result<> prepare_play(Render& r) {
    const RenderOptions& options = *r.options;
    if (options.play) {
        // A folder, a disc image or a CD drive, whose tracks give the track lengths.
        const char letter = static_cast<char>('A' + state::setting(state::CdDrive));
        if (formats::Result<> mapped = platform::map_drive_disc(letter, options.disc.c_str()); !mapped) return mapped;
        platform::map_drive(letter, options.disc.c_str());
        platform::set_cd_disc(platform::drive_disc(letter));
        char advice[512];
        if (scenario::edition_advice(letter, state::setting(state::Remix) == 1 ? 1 : 0, advice, sizeof advice)) warn(advice);
        if (!options.store.empty()) platform::set_store_path(options.store.c_str());
        r.fileName = "";
    }
    std::vector<std::string> notes;
    std::error_code folderError;
    const std::string folder =
        !options.play ? std::filesystem::path(options.file).parent_path().string()
        : std::filesystem::is_directory(options.disc, folderError) ? options.disc : "";
    // The tracks the window would play: the files beside the file (in play mode, on a disc folder), or
    // the audio tracks of a disc image or drive, each opened by the window's decoder; their lengths make
    // the virtual disc's where the disc has none of its own (a compressed track file).
    const platform::Disc* disc = options.play && folder.empty()
                                     ? platform::drive_disc(static_cast<char>('A' + state::setting(state::CdDrive)))
                                     : nullptr;
    r.tracks = disc != nullptr ? find_disc_tracks(*disc, notes) : find_tracks(folder.empty() ? "." : folder, notes);
    for (int t = 1; t < 100; ++t) {
        const uint32_t ms = r.tracks.lengthMs[t];
        if (r.tracks.found[t] && ms > 0) headless::set_cd_track_length(static_cast<uint8_t>(t), formats::pack_cd_time(formats::cd_time_of_ms(ms)));
        r.trackFound[t] = r.tracks.found[t];
    }
    for (const std::string& note : notes) warn(note);
    // The player's own name check stays; a file of any other name plays under a link that has one.
    r.played = options.file;
    if (!options.play && !has_scene_extension(r.played)) {
        if (temporary(r).empty()) return formats::refuse_with("cannot make a temporary folder");
        r.played = r.work + "/" + std::filesystem::path(options.file).stem().string() + ".DAT";
        std::error_code error;
        std::filesystem::create_symlink(std::filesystem::absolute(options.file), r.played, error);
        if (error) return formats::refuse_with("cannot link " + options.file + " to a .DAT name: " + error.message());
    }
    return {};
}

// The show played on this thread with the hooks set, as the window's playback thread would play it.
formats::Result<> play(Render& r) {
    const RenderOptions& options = *r.options;
    ProgressLine progress(std::cerr, progress_style(!options.progress));
    if (!r.framesDir.empty()) r.frameWriter.start(r.framesDir, options.writers);
    r.progress = &progress;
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
        engine::file_mode_thread(r.played.c_str());
    }
    engine::OnSoundEvent = nullptr;
    engine::OnBusyPass = nullptr;
    headless::set_present_hook(nullptr, nullptr);
    headless::set_sleep_hook(nullptr, nullptr);
    current = nullptr;
    progress.done();
    r.progress = nullptr;
    if (std::string error = r.frameWriter.finish(); !error.empty()) {
        r.failed = true;
        if (r.failure.empty()) r.failure = error;
    }
    r.result.frames = r.frames;
    r.result.showMs = platform::now_ms();
    for (long i = 0; !r.framesDir.empty() && r.framesDir == options.outDir && i < r.frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05ld.png", i);
        r.written.push_back((std::filesystem::path(options.outDir) / name).string());
    }
    if (r.failed) return formats::refuse_with(r.failure);
    if (refused) return formats::refuse_with("the game disc was refused: its message is above");
    if (r.refusedSave >= 0) {
        return formats::refuse_with("the save into slot " + std::to_string(r.refusedSave) + " was refused: its reason is above");
    }
    return {};
}

// What the show gave written out: the GIF closed, the timeline, the sound, the video.
formats::Result<> write_outputs(Render& r) {
    const RenderOptions& options = *r.options;
    const uint32_t showMs = r.result.showMs;
    if (r.gifOn && !r.gif.close(showMs)) return formats::refuse_with("the GIF could not be written: " + options.gifPath);
    if (!options.outDir.empty()) {
        const std::string path = (std::filesystem::path(options.outDir) / "timeline.json").string();
        const std::string text = r.timeline.dump(1) + "\n";
        if (formats::Result<> written = write_file(path, text.data(), text.size()); !written) return written;
        r.written.push_back(path);
    }
    std::string audio = options.audioPath;
    if (!options.audioPath.empty() || !options.videoPath.empty()) {
        std::vector<std::string> silent;
        const int remix = state::setting(state::Remix) == 1 ? 1 : 0;
        const std::vector<int16_t> mix =
            mix_sounds(r.sounds, showMs, r.tracks, remix, state::setting(state::PcmOff) == 1, silent);
        for (const std::string& note : silent) warn(note);
        if (audio.empty()) {
            if (temporary(r).empty()) return formats::refuse_with("cannot make a temporary folder for the video's sound");
            audio = r.work + "/sound.wav";
        }
        if (formats::Result<> written = write_stereo_wave(audio, mix); !written) return written;
        if (!options.audioPath.empty()) r.written.push_back(audio);
    }
    if (!options.videoPath.empty()) {
        if (r.frames == 0) return formats::refuse_with("the show presented no frame, so there is no video to make");
        if (formats::Result<> made = write_video(options, r.framesDir, r.frameTimes, showMs, audio, r.work); !made) {
            std::remove(options.videoPath.c_str());
            return made;
        }
    }
    return {};
}

}  // namespace

RenderResult render(const RenderOptions& given) {
    RenderOptions options = given;
    Render r;
    r.options = &options;
    r.result.status = 1;
    const bool defaultFolder = options.outDir.empty() && options.gifPath.empty() && options.audioPath.empty() &&
                               options.videoPath.empty();
    if (formats::Result<> settled = settle_options(options); !settled) {
        if (settled.reason()[0] != '\0') refuse(settled.reason());
        return r.result;
    }
    r.fileName = std::filesystem::path(options.file).filename().string();
    formats::Result<> done = open_outputs(r, defaultFolder);
    if (done) done = prepare_play(r);
    if (done) done = play(r);
    if (done) done = write_outputs(r);
    if (is_standard(options.gifPath) || is_standard(options.audioPath)) note_if_output_gone();
    if (output_closed()) return failed(r, "");
    if (!done) return failed(r, done.reason());
    if (r.stoppedAtChoice == 1) {
        warn("the run stopped at the first choice, which --answers gives no answer for: give an answer for each "
             "choice (0 the first item, e.g. --answers 1,0,2) to play on");
    } else if (r.stoppedAtChoice > 1) {
        const int answered = r.stoppedAtChoice - 1;
        warn("the run stopped at choice " + std::to_string(r.stoppedAtChoice) + ": --answers gives " +
             (answered == 1 ? std::string("an answer for the first choice") : "answers for the first " + std::to_string(answered) + " choices") +
             " only; add more to play on");
    }
    std::error_code error;
    if (!r.work.empty()) std::filesystem::remove_all(r.work, error);
    r.result.status = 0;
    if (options.progress) {
        std::string what;
        if (!options.outDir.empty()) what += " " + options.outDir + "/ (frames and timeline.json)";
        for (const std::string* out : {&options.gifPath, &options.audioPath, &options.videoPath}) {
            if (!out->empty()) what += (what.empty() ? " " : ", ") + (is_standard(*out) ? std::string("standard output") : *out);
        }
        // Beside data on standard output, the closing line goes to the error stream.
        const bool standard = is_standard(options.gifPath) || is_standard(options.audioPath);
        std::fprintf(standard ? stderr : stdout, "render: %ld frames, %s of show; wrote%s\n", r.frames,
                     seconds_text(r.result.showMs).c_str(), what.c_str());
    }
    if (r.bounded) {
        // What was written stays: the frames and the timeline show where the show went round.
        refuse("stopped at " + seconds_text(r.result.showMs) + " of show time, the bound of a render without --seconds or "
               "--frames (--seconds S changes it): " +
               (options.play ? "the scenario may loop through its scene files without a choice (pelora-tool disc "
                               "tells)"
                             : "the show does not end by itself"));
        r.result.status = 1;
    }
    return r.result;
}

}  // namespace tools
