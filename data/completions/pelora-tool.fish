# fish completion for pelora-tool, the toolkit.

set -l __pelora_tool_commands info dump voicekey export disasm asm build render disc extract

function __pelora_tool_discs
    __fish_complete_directories (commandline -ct)
    for f in (commandline -ct)*.{cue,CUE,iso,ISO} /dev/sr* /dev/cdrom*
        test -e $f; and echo $f
    end
end

complete -c pelora-tool -f
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -l help -d 'Show the commands'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -l help-all -d 'Show the help of every command'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -l version -d 'Print the version'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a info -d 'Show the block table of a scene file'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a dump -d 'Print everything a load decodes, as JSON'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a voicekey -d "Estimate the later edition's voice scramble constants"
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a export -d 'Write a scene file as pictures, sounds and a manifest'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a disasm -d 'Show the directive programs as assembler text'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a asm -d 'Assemble a directive program'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a build -d 'Author a scene file from a manifest'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a render -d 'Play a file or the game and write its frames'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a disc -d 'Check a game disc and print the walk of its script'
complete -c pelora-tool -n "not __fish_seen_subcommand_from $__pelora_tool_commands" -a extract -d 'Write a game disc out as a folder'

# Each command's input.
set -l __scene_commands info dump voicekey export disasm render
complete -c pelora-tool -n "__fish_seen_subcommand_from $__scene_commands" -k -a '(__fish_complete_suffix .dat .DAT .cut .CUT)'
complete -c pelora-tool -n '__fish_seen_subcommand_from asm' -k -a '(__fish_complete_suffix .asm)'
complete -c pelora-tool -n '__fish_seen_subcommand_from build' -k -a '(__fish_complete_suffix .toml)'
complete -c pelora-tool -n '__fish_seen_subcommand_from disc extract' -a '(__pelora_tool_discs)'

# Options every writing command takes.
set -l __writing_commands info dump voicekey export disasm asm build render extract
complete -c pelora-tool -n "__fish_seen_subcommand_from $__writing_commands" -s o -l out -r -F -d 'The output'
complete -c pelora-tool -n "__fish_seen_subcommand_from $__writing_commands" -s q -l quiet -d 'No progress lines'
complete -c pelora-tool -n "__fish_seen_subcommand_from $__writing_commands" -l force -d 'Replace an output that exists'
complete -c pelora-tool -n "__fish_seen_subcommand_from $__pelora_tool_commands" -l help -d "Show the command's help"

complete -c pelora-tool -n '__fish_seen_subcommand_from info dump' -l json -d 'Print JSON'
complete -c pelora-tool -n '__fish_seen_subcommand_from dump export disasm render disc' -l remix -d "The later edition's data"
complete -c pelora-tool -n '__fish_seen_subcommand_from export' -l menu -x -a '(__fish_complete_directories)' -d 'The menu files of a disc folder'
complete -c pelora-tool -n '__fish_seen_subcommand_from build' -l menu -r -k -a '(__fish_complete_suffix .png)' -d 'Write menu files from a picture'
complete -c pelora-tool -n '__fish_seen_subcommand_from build' -l edition -x -a '0\tearlier 1\tlater' -d 'Data edition'
complete -c pelora-tool -n '__fish_seen_subcommand_from build' -l folder -x -a '(__fish_complete_directories)' -d 'With manifest -: the folder its paths are relative to'
complete -c pelora-tool -n '__fish_seen_subcommand_from disasm asm' -l scene -x -d 'One block position (0 to 49)'
complete -c pelora-tool -n '__fish_seen_subcommand_from extract' -l verbose -d 'Name the line of a broken CUE sheet'

complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l gif -r -k -a '(__fish_complete_suffix .gif)' -d 'Also write an animated GIF'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l audio -r -k -a '(__fish_complete_suffix .wav)' -d 'Also write the sound'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l video -r -k -a '(__fish_complete_suffix .mp4 .webm)' -d 'Also write a video'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l video-scale -x -a '1 2 3 4 5 6 7 8' -d 'Whole-number scale of the video'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l seconds -x -d 'Stop after this much show time'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l frames -x -d 'Stop after this many frames'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l loop -d 'Play the file again and again'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l no-frame-drop -d 'Never drop a frame'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l sound-off -d 'Keep the voices silent'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l voice-volume -x -d 'The voices volume in %'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l music-volume -x -d 'The CD tracks volume in %'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l mute -d 'Mute the sound'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l store -r -F -d 'Take the settings from this store'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l play -d 'Play mode instead of a file'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l disc -x -a '(__pelora_tool_discs)' -d 'The game disc'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l answers -x -d 'The answer of each choice, e.g. 1,0,2'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l save-at -x -d 'Save at the K-th save point'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l slot -x -a '0 1 2 3 4' -d 'The slot saved to'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l load -x -a '0 1 2 3 4' -d 'Load this slot'
complete -c pelora-tool -n '__fish_seen_subcommand_from render' -l replay -x -a '0 1 2 3 4' -d 'Replay this slot'
