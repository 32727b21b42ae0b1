// pelora-tool: the toolkit's commands, on the headless platform with the virtual clock.
// Exit status: 0 success, 1 the input was refused (the system's own message on stderr), 2 usage error.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/buffers.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"
#include "tools/build_command.h"
#include "tools/disc_check.h"
#include "tools/export.h"
#include "tools/program_tools.h"
#include "tools/render.h"
#include "tools/scene_report.h"
#include "tools/voice_export.h"
#include "tools/voice_key.h"

namespace {

constexpr int Refused = 1;
constexpr int UsageError = 2;

// Loads FILE into the shared stores; false when it was refused (its message is already on stderr).
bool load(const std::string& path) { return scene::loadfile(path.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"pelora-tool: study and author the scene data of the game, without a window."};
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", "pelora-tool 0.1.0");
    app.require_subcommand(1);

    std::string infoFile;
    bool infoJson = false;
    CLI::App* info = app.add_subcommand("info", "Show a scene file's block table: position, kind, offset, length; "
                                                "per scene its frame maps, sprites, pattern and program sizes");
    info->add_option("FILE", infoFile, "Scene file (.DAT or .CUT)")->required();
    info->add_flag("--json", infoJson, "Print one JSON object instead of a table");

    std::string dumpFile;
    bool dumpJson = false;
    CLI::App* dump = app.add_subcommand("dump", "Print everything a load of FILE decodes, as one JSON object: "
                                                "entries, scenes (colours, patterns, frame maps, sprites, program) "
                                                "and voices");
    dump->add_option("FILE", dumpFile, "Scene file (.DAT or .CUT)")->required();
    dump->add_flag("--json", dumpJson, "JSON output (the only form)");

    std::string voicekeyFile;
    CLI::App* voicekey = app.add_subcommand("voicekey", "Estimate the later edition's voice scramble constants from "
                                                        "the voice blocks of FILE, printed as "
                                                        "'start 0xHHHH step 0xHHHH'");
    voicekey->add_option("FILE", voicekeyFile, "Scene file of the later edition, with voice blocks")->required();

    std::string exportFile, exportDir;
    CLI::App* exporter = app.add_subcommand(
        "export", "Write the pictures of FILE as indexed PNG files with each scene's 64 colours: per scene a sheet "
                  "of its cell patterns (scene-PP-patterns.png), each frame map as plane B shows it "
                  "(scene-PP-map-FF.png, 640 x 512) and each sprite (scene-PP-sprite-SS.png); and every voice as "
                  "voice-POS.wav; prints every file written");
    exporter->add_option("FILE", exportFile, "Scene file (.DAT or .CUT)")->required();
    exporter->add_option("--out", exportDir, "Folder to write into (created when missing)")->required();
    bool exportRemix = false;
    exporter->add_flag("--remix", exportRemix,
                       "Voices of the later edition; every voice is written as the exact WAVE image the player "
                       "plays (voice-POS.wav, POS the block's position), in the edition selected");

    std::string disasmFile;
    int disasmScene = -1;
    bool disasmRemix = false;
    CLI::App* disasm = app.add_subcommand("disasm", "Show the directive programs of FILE as assembler text that asm "
                                                    "reads back to the same bytes: per directive its position, "
                                                    "name and operands, the bytes the scanner passes over as "
                                                    "'bytes'");
    disasm->add_option("FILE", disasmFile, "Scene file (.DAT or .CUT)")->required();
    disasm->add_option("--scene", disasmScene, "Only the scene at this block position");
    disasm->add_flag("--remix", disasmRemix, "Lay the extended directive out as the later edition does");

    std::string asmSource, asmOut;
    CLI::App* assembler = app.add_subcommand("asm", "Assemble a directive program written as disasm writes it; the "
                                                    "bytes are written raw to OUT");
    assembler->add_option("SOURCE", asmSource, "Assembler text")->required();
    assembler->add_option("-o,--out", asmOut, "File to write the program's bytes to")->required();

    std::string buildManifest, buildOut;
    int buildEdition = -1;
    CLI::App* builder = app.add_subcommand(
        "build", "Author a scene file from a TOML manifest: its blocks in order; per scene the 64 colours, frame maps "
                 "from 640 x 512 indexed PNG images, sprites from PNG regions and the program as asm text; voices "
                 "from WAVE files; inert entries. A refusal names the manifest's line");
    builder->add_option("MANIFEST", buildManifest, "The manifest (paths in it are relative to its folder)")->required();
    builder->add_option("-o,--out", buildOut, "Scene file to write")->required();
    builder->add_option("--edition", buildEdition, "Data edition instead of the manifest's: 0 earlier, 1 later")
        ->check(CLI::Range(0, 1));

    tools::RenderOptions renderOptions;
    CLI::App* renderer = app.add_subcommand(
        "render", "Play FILE in file mode as the window would, on the virtual clock, and write every presented "
                  "frame as DIR/NNNNN.png (320 x 224, indexed, the colour table as palette) and DIR/timeline.json "
                  "(the frames with their times, scene and file, and the sound events)");
    renderer->add_option("FILE", renderOptions.file, "Scene file (.DAT or .CUT); not with --play");
    renderer->add_flag("--remix", renderOptions.remix, "Play as the later edition");
    renderer->add_option("--out", renderOptions.outDir, "Folder for the frames and the timeline");
    renderer->add_option("--gif", renderOptions.gifPath, "Also write an animated GIF, each frame as long as shown");
    renderer->add_option("--seconds", renderOptions.seconds, "Stop after this much show time")->check(CLI::PositiveNumber);
    renderer->add_option("--frames", renderOptions.frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    renderer->add_flag("--loop", renderOptions.loop, "Play the file again and again (LoopPlay); needs --seconds or --frames");
    renderer->add_flag("--play", renderOptions.play,
                       "Play mode instead: the whole game of the disc in --disc, the opening's first pass whole, a "
                       "skip when the second pass starts, then the scenario with the scripted answers");
    renderer->add_option("--disc", renderOptions.disc, "With --play: the game disc's folder");
    renderer->add_option("--answers", renderOptions.answers,
                         "With --play: the answer of each choice in order, 0 the first item (e.g. 1,0,2); a choice "
                         "with no answer left ends the run")
        ->delimiter(',')
        ->check(CLI::Range(0, 15));
    renderer->add_option("--save-at", renderOptions.saveAt, "With --play: save at the K-th save point (1 the first)")
        ->check(CLI::PositiveNumber);
    renderer->add_option("--slot", renderOptions.slot, "With --save-at: the slot saved to, 0 to 4")->check(CLI::Range(0, 4));
    renderer->add_option("--load", renderOptions.loadSlot, "With --play: load slot S when DIALOG3 is shown")
        ->check(CLI::Range(0, 4));
    renderer->add_option("--replay", renderOptions.replaySlot, "With --play: replay slot S when DIALOG3 is shown")
        ->check(CLI::Range(0, 4));
    renderer->add_option("--store", renderOptions.store, "With --play: the store file (the user's own is never touched)");

    std::string discFolder;
    bool discRemix = false;
    CLI::App* disc = app.add_subcommand(
        "disc", "Check a game disc folder as play mode reads it and print the walk of its script: the menu files, "
                "every scene file named and whether it loads, every label and jump and whether its target exists, "
                "the choices' target words, and the CD tracks found (status 1 when anything is missing)");
    disc->add_option("DIR", discFolder, "The game disc's folder")->required();
    disc->add_flag("--remix", discRemix, "Check it as the later edition's disc");

    try {
        app.parse(argc, argv);
        if (renderer->parsed() && renderOptions.loop && renderOptions.seconds <= 0 && renderOptions.frames <= 0) {
            throw CLI::ValidationError("--loop", "needs --seconds or --frames, or the show never ends");
        }
        if (renderer->parsed()) {
            const tools::RenderOptions& o = renderOptions;
            if (o.play == !o.file.empty()) throw CLI::ValidationError("render", "needs FILE or --play, not both");
            if (o.play && o.disc.empty()) throw CLI::ValidationError("--play", "needs --disc DIR");
            if ((o.saveAt > 0) != (o.slot >= 0)) throw CLI::ValidationError("--save-at", "goes with --slot");
            if (o.loadSlot >= 0 && o.replaySlot >= 0) throw CLI::ValidationError("--load", "or --replay, not both");
            if (!o.play && (!o.disc.empty() || !o.answers.empty() || o.saveAt > 0 || o.loadSlot >= 0 ||
                            o.replaySlot >= 0 || !o.store.empty())) {
                throw CLI::ValidationError("render", "--disc, --answers, --save-at, --load, --replay and --store go with --play");
            }
        }
    } catch (const CLI::ParseError& e) {
        // Help and version are parse "errors" of exit code 0.
        const int code = app.exit(e);
        return code == 0 ? 0 : UsageError;
    }

    headless::use_virtual_clock(true);
    if (app::allocate_shared_buffers() != 0) return Refused;

    int status = 0;
    if (info->parsed()) {
        if (!load(infoFile)) {
            status = Refused;
        } else if (infoJson) {
            std::cout << tools::scene_info_json(infoFile).dump(2) << '\n';
        } else {
            std::cout << tools::scene_info_text(infoFile);
        }
    } else if (dump->parsed()) {
        if (!load(dumpFile)) {
            status = Refused;
        } else {
            std::cout << tools::scene_dump_json().dump() << '\n';
        }
    } else if (voicekey->parsed()) {
        if (!load(voicekeyFile)) {
            status = Refused;
        } else if (const auto key = tools::estimate_voice_key()) {
            std::printf("start 0x%04X step 0x%04X\n", key->start, key->step);
        } else {
            std::fprintf(stderr, "voicekey: %s holds no voice block of two samples or more\n", voicekeyFile.c_str());
            status = Refused;
        }
    } else if (renderer->parsed()) {
        status = tools::render(renderOptions).status;
    } else if (disc->parsed()) {
        status = tools::disc_command(discFolder, discRemix, std::cout);
    } else if (disasm->parsed()) {
        status = tools::disasm_command(disasmFile, disasmScene, disasmRemix ? 1 : 0);
    } else if (assembler->parsed()) {
        status = tools::asm_command(asmSource, asmOut);
    } else if (builder->parsed()) {
        status = tools::build_command(buildManifest, buildOut,
                                      buildEdition < 0 ? std::nullopt : std::optional<int>(buildEdition));
    } else if (exporter->parsed()) {
        if (!load(exportFile)) {
            status = Refused;
        } else if (const std::string error = tools::export_scene_pictures(exportDir, std::cout); !error.empty()) {
            std::cerr << "pelora-tool: " << error << '\n';
            status = Refused;
        } else {
            try {
                const tools::VoiceExport voices = tools::export_voices(exportDir, exportRemix ? 1 : 0);
                for (const tools::WrittenVoice& voice : voices.written) std::cout << voice.path << '\n';
                for (const int16_t position : voices.refused) {
                    std::cerr << "pelora-tool: the voice at " << position << " is too long for the player, not written\n";
                }
            } catch (const std::exception& e) {
                std::cerr << "pelora-tool: " << e.what() << '\n';
                status = Refused;
            }
        }
    }
    app::release_shared_buffers();
    return status;
}
