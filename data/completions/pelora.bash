# bash completion for pelora, the window program.

_pelora() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
    --disc)
        # A disc folder, a CUE sheet or ISO image, or a CD device.
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(cue|CUE|iso|ISO)' -- "$cur")
                   $(compgen -G "/dev/sr*" -- "$cur") $(compgen -G "/dev/cdrom*" -- "$cur"))
        return ;;
    --store)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.reg' -- "$cur"))
        return ;;
    --scale)
        COMPREPLY=($(compgen -W "1 2" -- "$cur"))
        return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--play --disc --store --scale --remix --loop --fullscreen --verbose --demo
                                 --help --version" -- "$cur"))
        return
    fi
    # A scene file, or a disc image to play, of either letter case.
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(dat|DAT|cut|CUT|cue|CUE|iso|ISO)' -- "$cur"))
}
complete -F _pelora pelora
