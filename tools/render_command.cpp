// pelora-tool render: a scene file played in file mode, or a game disc in play mode with scripted answers,
// written as frames, a timeline, a GIF, the sound and a video.
#include "tools/command.h"
#include "tools/command_files.h"
#include "tools/render.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

RenderOptions options;
OutputOptions output;

void add_options(CLI::App& command) {
    command.add_option("FILE", options.file, "Scene file (any name); - reads it from standard input; not with --play");
    command.add_option("--gif", options.gifPath,
                       "Also write an animated GIF, each frame as long as shown (- for standard output)");
    command.add_option("--audio", options.audioPath,
                       "Also write the sound the player would play (voices and CD tracks) as a 44.1 kHz stereo WAVE "
                       "(- for standard output)");
    command.add_option("--video", options.videoPath,
                       "Also write a video (.mp4 or .webm) of the frames and the sound through ffmpeg");
    command.add_option("--video-scale", options.videoScale, "Whole-number scale of the video, pixels kept sharp (1 to 8; default 2)")
        ->check(whole(1, 8));
    command.add_option("--seconds", options.seconds, "Stop after this much show time (without it or --frames a render stops at 30 minutes and ends with "
                       "status 1, as a show that never ends would)")->check(seconds_check());
    command.add_option("--frames", options.frames, "Stop after this many frames (at least 1)")->check(whole(1, 100000000));
    command.add_flag("--remix", options.remix, "Play as the later edition (the setting Remix 1)");
    command.add_flag("--loop", options.loop, "Play the file again and again (the setting LoopPlay 1); needs --seconds or --frames");
    command.add_flag("--no-frame-drop", options.noFrameDrop, "Never drop a frame to keep time (the setting FrameSkip 0)");
    command.add_flag("--sound-off", options.soundOff, "Keep the voices silent (the setting PcmOff 1)");
    command.add_option("--voice-volume", options.voiceVolume,
                       "The voices' volume in % (0 to 100; default the store's VoiceVolume, or 100)")
        ->check(CLI::Range(0, 100));
    command.add_option("--music-volume", options.musicVolume,
                       "The CD tracks' volume in % (0 to 100; default the store's MusicVolume, or 100)")
        ->check(CLI::Range(0, 100));
    command.add_flag("--mute", options.mute, "Mute the sound, as the window's mute (default the store's SoundMute)");
    command.add_option("--store", options.store,
                       "Take the six settings (Remix, FrameSkip, PcmOff, LoopPlay, CdDrive, Large) from this store "
                       "file, the flags above overriding it; with --play also its saved games (the user's own store "
                       "is never touched)");
    command.add_flag("--play", options.play,
                     "Play mode instead: the whole game of the disc in --disc, the opening's first pass whole, a "
                     "skip when the second pass starts, then the scenario with the scripted answers");
    command.add_option("--disc", options.disc,
                       "With --play: the game disc: its folder, a CUE sheet or ISO image, or a CD drive's device");
    command.add_option("--answers", options.answers,
                       "With --play: the answer of each choice in order, 0 the first item (e.g. 1,0,2); a choice "
                       "with no answer left ends the run")
        ->delimiter(',')
        ->check(CLI::Range(0, 15));
    command.add_option("--save-at", options.saveAt, "With --play: save at the K-th save point (1 the first)")
        ->check(CLI::PositiveNumber);
    command.add_option("--slot", options.slot, "With --save-at: the slot saved to, 0 to 4")->check(CLI::Range(0, 4));
    command.add_option("--load", options.loadSlot, "With --play: load slot S when DIALOG3 is shown")->check(CLI::Range(0, 4));
    command.add_option("--replay", options.replaySlot, "With --play: replay slot S when DIALOG3 is shown")
        ->check(CLI::Range(0, 4));
    add_output_options(command, output, "Folder for the frames and the timeline",
                       "Replace output files that exist, and write into a folder that is not empty (of an earlier "
                       "render's frames and timeline, removing only those)");
}

// The options' checks taken together.
void check() {
    const RenderOptions& o = options;
    if (o.loop && o.seconds <= 0 && o.frames <= 0) {
        throw CLI::ValidationError("--loop", "needs --seconds or --frames, or the show never ends");
    }
    if (o.play == !o.file.empty()) throw CLI::ValidationError("render", "needs FILE or --play, not both");
    if (o.play && o.disc.empty()) throw CLI::ValidationError("--play", "needs --disc DISC, the game disc to play");
    if (o.slot >= 0 && o.saveAt <= 0) {
        throw CLI::ValidationError("--slot", "goes with --save-at K: the K-th save point saves to the slot");
    }
    if (o.saveAt > 0 && o.slot < 0) throw CLI::ValidationError("--save-at", "needs --slot S: the slot the save point saves to");
    if (is_standard(o.gifPath) && is_standard(o.audioPath)) {
        throw CLI::ValidationError("--gif", "and --audio cannot both go to standard output (-)");
    }
    if (is_standard(o.videoPath)) {
        throw CLI::ValidationError("--video", "goes to a file, not to standard output: ffmpeg finishes a video by "
                                   "going back to its start");
    }
    if (o.loadSlot >= 0 && o.replaySlot >= 0) throw CLI::ValidationError("--load", "or --replay, not both");
    if (!o.play && (!o.disc.empty() || !o.answers.empty() || o.saveAt > 0 || o.loadSlot >= 0 || o.replaySlot >= 0)) {
        throw CLI::ValidationError("render", "--disc, --answers, --save-at, --load and --replay go with --play");
    }
}

int run() {
    check();
    InputFile input;
    const std::string given = options.file;
    if (!options.play) {
        if (!open_or_refuse(input, options.file)) return Refused;
        options.file = input.path();
        if (input.standard()) options.fileName = input.name();
    }
    options.outDir = output.out;
    options.progress = !output.quiet;
    options.force = output.force;
    const int status = render(options).status;
    options.file = given;
    return status;
}

}  // namespace

const Command RenderCommand{
    "render",
    "Play FILE in file mode as the window would, on the virtual clock, and write every presented frame as "
    "DIR/NNNNN.png (320 x 224, indexed, the colour table as palette) and DIR/timeline.json (the frames with their "
    "times, scene and file, and the sound events). Without -o, --gif, --audio or --video, DIR is NAME-frames in the "
    "current folder, NAME the file's name without its extension",
    add_options, run};

}  // namespace tools
