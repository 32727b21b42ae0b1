// pelora-tool: the toolkit's commands, on the headless platform with the virtual clock.
// Exit status: 0 success, 1 the input was refused (the system's own message on stderr), 2 usage error.
#include <CLI/CLI.hpp>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "app/buffers.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"
#include "tools/build_command.h"
#include "tools/disc_check.h"
#include "tools/export.h"
#include "tools/extract.h"
#include "tools/menu_files.h"
#include "tools/program_tools.h"
#include "tools/render.h"
#include "tools/scene_report.h"
#include "tools/tool_io.h"
#include "tools/voice_export.h"
#include "tools/voice_key.h"

namespace {

constexpr int Refused = 1;
constexpr int UsageError = 2;
constexpr size_t HelpColumns = 80;
constexpr double MostSeconds = 1000000;  // well inside the millisecond clock's 49 days

const char* const Commands[] = {"info", "dump", "voicekey", "export", "disasm", "asm", "build", "render", "disc", "extract"};

size_t distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two letters swapped count as one slip.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], diagonal);
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A first word that names no command: the nearest command, when one is near enough to be meant.
int unknown_command(const std::string& word) {
    const char* nearest = nullptr;
    size_t best = SIZE_MAX;
    for (const char* command : Commands) {
        if (word == command) return 0;
        const size_t d = distance(word, command);
        if (d < best) {
            best = d;
            nearest = command;
        }
    }
    std::fprintf(stderr, "pelora-tool: there is no command '%s'", word.c_str());
    if (best <= 2 && best < word.size()) std::fprintf(stderr, ": did you mean %s?", nearest);
    std::fprintf(stderr, "\nRun pelora-tool --help for the commands.\n");
    return UsageError;
}

// CLI11's help with every line longer than HelpColumns broken at a space, continued under the start of
// its description.
std::string wrapped(const std::string& help) {
    std::istringstream in(help);
    std::string out, line;
    while (std::getline(in, line)) {
        size_t indent = 0;
        if (line.rfind("  ", 0) == 0) {
            // An option's line: its description starts after the run of spaces behind the name.
            const size_t name = line.find_first_not_of(' ');
            const size_t gap = line.find("  ", name);
            if (gap != std::string::npos) indent = line.find_first_not_of(' ', gap);
            if (indent == std::string::npos || indent > HelpColumns / 2) indent = 4;
        }
        while (line.size() > HelpColumns) {
            size_t cut = line.rfind(' ', HelpColumns);
            if (cut == std::string::npos || cut <= indent) cut = line.find(' ', HelpColumns);
            if (cut == std::string::npos) break;
            out += line.substr(0, cut) + '\n';
            line = std::string(indent, ' ') + line.substr(line.find_first_not_of(' ', cut));
        }
        out += line + '\n';
    }
    return out;
}

// A whole number from LOW to HIGH, said in words when it is not one.
CLI::Validator whole(long low, long high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high) {
                // CLI11 puts the option's name before it.
                return "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                       text + "'";
            }
            return "";
        },
        "");
}

CLI::Validator seconds_check() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > MostSeconds) {
                return "must be a number of seconds above 0 and at most 1000000, not '" + text + "'";
            }
            return "";
        },
        "");
}

// Prints TEXT on stdout, or writes it to OUT; false (after saying why) when it could not be written.
bool emit(const std::string& text, const std::string& out, const std::string& input, bool quiet) {
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0;
    }
    if (tools::overwrites_input(out, input)) return false;
    if (const std::string error = tools::write_file(out, text.data(), text.size()); !error.empty()) {
        tools::refuse(error);
        return false;
    }
    if (!quiet) std::fprintf(stdout, "pelora-tool: wrote %s (%zu bytes)\n", out.c_str(), text.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        if (const int status = unknown_command(argv[1]); status != 0) return status;
    }
    CLI::App app{"pelora-tool: study and author the scene data of the game, without a window. Exit status: 0 "
                 "done, 1 the input was refused (the reason on stderr as 'PELORA: TEXT'), 2 a usage error."};
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", "pelora-tool 0.1.0, GPL-3.0-or-later");
    app.require_subcommand(1);
    app.get_formatter()->column_width(24);

    std::string out;
    bool quiet = false;
    auto common = [&](CLI::App* command, const char* outHelp) {
        command->add_option("-o,--out", out, outHelp);
        command->add_flag("-q,--quiet", quiet, "No progress lines and no closing line saying what was written");
    };

    std::string infoFile;
    bool infoJson = false;
    CLI::App* info = app.add_subcommand("info", "Show a scene file's block table: position, kind, offset, length; "
                                                "per scene its frame maps, sprites, pattern code and size and "
                                                "program size; per voice its length and allowance words");
    info->add_option("FILE", infoFile, "Scene file (any name)")->required();
    info->add_flag("--json", infoJson, "Print one JSON object instead of a table");
    common(info, "Write the report to this file instead of stdout");

    std::string dumpFile;
    bool dumpJson = false;
    bool dumpRemix = false;
    CLI::App* dump = app.add_subcommand("dump", "Print everything a load of FILE decodes, as one JSON object: "
                                                "entries, scenes (colours, pattern code, patterns, frame maps, "
                                                "sprites, program) and voices (bytes, length and allowance)");
    dump->add_option("FILE", dumpFile, "Scene file (any name)")->required();
    // Never read: JSON is dump's one output, and `dump --json FILE` is the form scripts are told to write.
    dump->add_flag("--json", dumpJson, "The documented form (dump --json FILE); the output is JSON with or without it");
    dump->add_flag("--remix", dumpRemix, "Read the voices' fields as the later edition lays them out");
    common(dump, "Write the JSON to this file instead of stdout");

    std::string voicekeyFile;
    CLI::App* voicekey = app.add_subcommand("voicekey", "Estimate the later edition's voice scramble constants from "
                                                        "the voice blocks of FILE, printed as "
                                                        "'start 0xHHHH step 0xHHHH'");
    voicekey->add_option("FILE", voicekeyFile, "Scene file of the later edition, with voice blocks")->required();
    common(voicekey, "Write the constants to this file instead of stdout");

    std::string exportFile;
    std::string exportMenu;
    bool exportRemix = false;
    CLI::App* exporter = app.add_subcommand(
        "export", "Write FILE as pictures, sounds and a manifest that build turns back into the same file: per "
                  "scene a sheet of its cell patterns (scene-PP-patterns.png), each frame map in the palette line "
                  "the player draws it with (scene-PP-map-FF.png, 640 x 512) and each sprite "
                  "(scene-PP-sprite-SS.png), its program (scene-PP.asm); every voice as voice-POS.wav; and "
                  "manifest.toml. Prints every file written");
    exporter->add_option("FILE", exportFile, "Scene file (any name); not with --menu");
    exporter->add_option("--menu", exportMenu,
                         "Instead of FILE: the menu files of the game disc in this folder (MSTART.BIN and SSTART.BIN, "
                         "or KOTANIME.BIN with --remix) as menu-patterns.png: 128 x 64, the 64 patterns 16 to a row "
                         "with palette 0 (entries 0 to 15) above and palette 1 (16 to 31) below");
    exporter->add_flag("--remix", exportRemix,
                       "The later edition's data: voices of 16-bit samples, the extended directive's later layout");
    common(exporter, "Folder to write into (created when missing); required");

    std::string disasmFile;
    int disasmScene = -1;
    bool disasmRemix = false;
    CLI::App* disasm = app.add_subcommand("disasm", "Show the directive programs of FILE as assembler text that asm "
                                                    "reads back to the same bytes: per directive its position, "
                                                    "name and operands, the bytes the scanner passes over as "
                                                    "'bytes'");
    disasm->add_option("FILE", disasmFile, "Scene file (any name)")->required();
    disasm->add_option("--scene", disasmScene, "Only the scene at this block position (0 to 49)")
        ->check(whole(0, scene::MaxPositions - 1));
    disasm->add_flag("--remix", disasmRemix, "Lay the extended directive out as the later edition does");
    common(disasm, "Write the text to this file instead of stdout");

    std::string asmSource;
    CLI::App* assembler = app.add_subcommand("asm", "Assemble a directive program written as disasm writes it; the "
                                                    "bytes are written raw to OUT");
    assembler->add_option("SOURCE", asmSource, "Assembler text (UTF-8; a byte-order mark is skipped)")->required();
    common(assembler, "File to write the program's bytes to; required");

    std::string buildManifest;
    int buildEdition = -1;
    CLI::App* builder = app.add_subcommand(
        "build", "Author a scene file from a TOML manifest: its blocks in order; per scene the 64 colours, frame maps "
                 "from 640 x 512 indexed PNG images, sprites from PNG regions and the program as asm text; voices "
                 "from WAVE files; inert entries. A refusal names the manifest's line");
    builder->add_option("MANIFEST", buildManifest, "The manifest (paths in it are relative to its folder); not with --menu");
    std::string buildMenu;
    builder->add_option("--menu", buildMenu,
                        "Instead of MANIFEST: write the menu files of the edition (MSTART.BIN and SSTART.BIN, or "
                        "KOTANIME.BIN) into the -o folder from a picture laid out as export --menu writes it; files "
                        "already there keep every other byte");
    builder->add_option("--edition", buildEdition, "Data edition instead of the manifest's: 0 earlier, 1 later")
        ->check(whole(0, 1));
    common(builder, "Scene file to write; required");

    tools::RenderOptions renderOptions;
    CLI::App* renderer = app.add_subcommand(
        "render", "Play FILE in file mode as the window would, on the virtual clock, and write every presented "
                  "frame as DIR/NNNNN.png (320 x 224, indexed, the colour table as palette) and DIR/timeline.json "
                  "(the frames with their times, scene and file, and the sound events). Without -o, --gif, "
                  "--audio or --video, DIR is NAME-frames in the current folder, NAME the file's name without its extension");
    renderer->add_option("FILE", renderOptions.file, "Scene file (any name); not with --play");
    renderer->add_option("--gif", renderOptions.gifPath, "Also write an animated GIF, each frame as long as shown");
    renderer->add_option("--audio", renderOptions.audioPath,
                         "Also write the sound the player would play (voices and CD tracks) as a 44.1 kHz stereo WAVE");
    renderer->add_option("--video", renderOptions.videoPath,
                         "Also write a video (.mp4 or .webm) of the frames and the sound through ffmpeg");
    renderer->add_option("--video-scale", renderOptions.videoScale, "Whole-number scale of the video, pixels kept sharp (1 to 8; default 2)")
        ->check(whole(1, 8));
    renderer->add_option("--seconds", renderOptions.seconds, "Stop after this much show time (without it or --frames a render stops at 30 minutes and ends with status 1, as a show that never ends would)")->check(seconds_check());
    renderer->add_option("--frames", renderOptions.frames, "Stop after this many frames (at least 1)")
        ->check(whole(1, 100000000));
    renderer->add_flag("--remix", renderOptions.remix, "Play as the later edition (the setting Remix 1)");
    renderer->add_flag("--loop", renderOptions.loop,
                       "Play the file again and again (the setting LoopPlay 1); needs --seconds or --frames");
    renderer->add_flag("--no-frame-drop", renderOptions.noFrameDrop,
                       "Never drop a frame to keep time (the setting FrameSkip 0)");
    renderer->add_flag("--sound-off", renderOptions.soundOff, "Keep the voices silent (the setting PcmOff 1)");
    renderer->add_option("--store", renderOptions.store,
                         "Take the six settings (Remix, FrameSkip, PcmOff, LoopPlay, CdDrive, Large) from this store "
                         "file, the flags above overriding it; with --play also its saved games (the user's own store "
                         "is never touched)");
    renderer->add_flag("--force", renderOptions.force,
                       "Write into a folder that is not empty, removing only the frames and timeline of an earlier "
                       "render");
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
    common(renderer, "Folder for the frames and the timeline");

    std::string discFolder;
    bool discRemix = false;
    CLI::App* disc = app.add_subcommand(
        "disc", "Check a game disc folder as play mode reads it and print the walk of its script: the menu files, "
                "every scene file named and whether it loads, every label and jump and whether its target exists, "
                "the choices' target words, and the CD tracks found (status 1 when anything is missing)");
    disc->add_option("DIR", discFolder, "The game disc's folder")->required();
    disc->add_flag("--remix", discRemix, "Check it as the later edition's disc");

    std::string extractDisc;
    bool extractVerbose = false;
    CLI::App* extractor = app.add_subcommand(
        "extract", "Write a game disc out as a folder: every file of its data track, and each audio track as the "
                   "WAVE file the track lookup finds (track02.wav, ...; a compressed track file as it is), with "
                   "progress; prints every file written");
    extractor->add_option("DISC", extractDisc, "A disc folder, a CUE sheet, an ISO image or a CD device")->required();
    extractor->add_flag("--verbose", extractVerbose, "Name the line of a broken CUE sheet");
    bool extractForce = false;
    extractor->add_flag("--force", extractForce,
                        "Write the files even when they add up to more than twice the data track (directory records "
                        "that share their bytes)");
    common(extractor, "Folder to write into (created when missing); required");

    std::string helpFor;
    try {
        app.parse(argc, argv);
        if (renderer->parsed() && renderOptions.loop && renderOptions.seconds <= 0 && renderOptions.frames <= 0) {
            throw CLI::ValidationError("--loop", "needs --seconds or --frames, or the show never ends");
        }
        if (exporter->parsed() && exportFile.empty() == exportMenu.empty()) {
            throw CLI::ValidationError("export", "needs FILE or --menu, not both");
        }
        if (builder->parsed() && buildManifest.empty() == buildMenu.empty()) {
            throw CLI::ValidationError("build", "needs MANIFEST or --menu, not both");
        }
        if (renderer->parsed()) {
            const tools::RenderOptions& o = renderOptions;
            if (o.play == !o.file.empty()) throw CLI::ValidationError("render", "needs FILE or --play, not both");
            if (o.play && o.disc.empty()) throw CLI::ValidationError("--play", "needs --disc DIR");
            if ((o.saveAt > 0) != (o.slot >= 0)) throw CLI::ValidationError("--save-at", "goes with --slot");
            if (o.loadSlot >= 0 && o.replaySlot >= 0) throw CLI::ValidationError("--load", "or --replay, not both");
            if (!o.play && (!o.disc.empty() || !o.answers.empty() || o.saveAt > 0 || o.loadSlot >= 0 ||
                            o.replaySlot >= 0)) {
                throw CLI::ValidationError("render", "--disc, --answers, --save-at, --load and --replay go with --play");
            }
        }
        for (CLI::App* command : {exporter, assembler, builder, extractor}) {
            if (command->parsed() && out.empty()) throw CLI::RequiredError("-o,--out");
        }
    } catch (const CLI::CallForHelp&) {
        CLI::App* shown = &app;
        for (CLI::App* command : app.get_subcommands()) shown = command;
        std::cout << wrapped(shown->help());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << wrapped(app.help("", CLI::AppFormatMode::All));
        return 0;
    } catch (const CLI::ExtrasError& e) {
        // An option the command does not have: the nearest one it has, when one is near enough.
        for (CLI::App* command : app.get_subcommands()) {
            for (const std::string& word : command->remaining()) {
                if (word.rfind("--", 0) != 0) continue;
                const std::string given = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
                std::string nearest;
                size_t best = SIZE_MAX;
                for (const CLI::Option* option : command->get_options()) {
                    for (const std::string& name : option->get_lnames()) {
                        if (const size_t d = distance(given, name); d < best) {
                            best = d;
                            nearest = name;
                        }
                    }
                }
                if (best <= 2 && best < given.size()) {
                    std::fprintf(stderr, "pelora-tool: %s has no option %s: did you mean --%s?\n", command->get_name().c_str(),
                                 word.c_str(), nearest.c_str());
                    return UsageError;
                }
            }
        }
        app.exit(e);
        return UsageError;
    } catch (const CLI::ParseError& e) {
        // The version is a parse "error" of exit code 0.
        const int code = app.exit(e);
        return code == 0 ? 0 : UsageError;
    }

    headless::use_virtual_clock(true);
    if (app::allocate_shared_buffers() != 0) return Refused;

    int status = 0;
    if (info->parsed()) {
        if (!tools::load_explained(infoFile)) {
            status = Refused;
        } else {
            const std::string text = infoJson ? tools::scene_info_json(infoFile).dump(2) + "\n" : tools::scene_info_text(infoFile);
            if (!emit(text, out, infoFile, quiet)) status = Refused;
        }
    } else if (dump->parsed()) {
        if (!tools::load_explained(dumpFile)) {
            status = Refused;
        } else {
            tools::warn_edition(dumpRemix ? 1 : 0);
            if (!emit(tools::scene_dump_json(dumpFile, dumpRemix ? 1 : 0).dump() + "\n", out, dumpFile, quiet)) status = Refused;
        }
    } else if (voicekey->parsed()) {
        status = tools::voicekey_command(voicekeyFile, out, quiet);
    } else if (renderer->parsed()) {
        renderOptions.outDir = out;
        renderOptions.progress = !quiet;
        status = tools::render(renderOptions).status;
    } else if (disc->parsed()) {
        status = tools::disc_command(discFolder, discRemix, std::cout);
    } else if (disasm->parsed()) {
        std::string text;
        status = tools::disasm_command(disasmFile, disasmScene, disasmRemix ? 1 : 0, text);
        if (status == 0 && !emit(text, out, disasmFile, quiet)) status = Refused;
    } else if (assembler->parsed()) {
        status = tools::asm_command(asmSource, out, quiet);
    } else if (builder->parsed() && !buildMenu.empty()) {
        if (const std::string error = tools::build_menu(buildMenu, buildEdition == 1 ? 1 : 0, out, std::cout); !error.empty()) {
            tools::refuse(error);
            status = Refused;
        }
    } else if (extractor->parsed()) {
        status = tools::extract_disc(extractDisc, out, extractVerbose, std::cout, std::cerr, extractForce);
    } else if (exporter->parsed() && !exportMenu.empty()) {
        if (const std::string error = tools::export_menu(exportMenu, exportRemix ? 1 : 0, out, std::cout); !error.empty()) {
            tools::refuse(error);
            status = Refused;
        }
    } else if (builder->parsed()) {
        status = tools::build_command(buildManifest, out,
                                      buildEdition < 0 ? std::nullopt : std::optional<int>(buildEdition), quiet);
    } else if (exporter->parsed()) {
        status = tools::export_command(exportFile, out, exportRemix ? 1 : 0, quiet);
    }
    app::release_shared_buffers();
    return status;
}
