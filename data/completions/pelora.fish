# fish completion for pelora, the window program.

function __pelora_discs
    __fish_complete_directories (commandline -ct)
    for f in (commandline -ct)*.{cue,CUE,iso,ISO} /dev/sr* /dev/cdrom*
        test -e $f; and echo $f
    end
end

complete -c pelora -f -k -a '(__fish_complete_suffix .dat .DAT .cut .CUT .cue .CUE .iso .ISO)' -d 'Scene file or disc image'
complete -c pelora -l play -d 'Start play mode: the game on the game disc'
complete -c pelora -l disc -x -a '(__pelora_discs)' -d 'The game disc: folder, CUE/ISO image or CD device'
complete -c pelora -l store -r -F -d 'The store of settings and saved games'
complete -c pelora -l scale -x -a '1\t"320 x 224" 2\t"640 x 448"' -d 'Display scale for this run'
complete -c pelora -l remix -d "Read the later edition's data for this run"
complete -c pelora -l loop -d 'Repeat a file in file mode for this run'
complete -c pelora -l fullscreen -d 'Fill the screen, the picture scaled by a whole number'
complete -c pelora -l verbose -d 'Name every file opened and every track path tried'
complete -c pelora -l demo -d 'Play the bundled demo show'
complete -c pelora -l help -d 'Show the options'
complete -c pelora -l version -d 'Print the version'
