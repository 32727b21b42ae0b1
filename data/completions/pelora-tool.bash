# bash completion for pelora-tool, the toolkit.

_pelora_tool() {
    local cur prev command="" word i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="info dump voicekey export disasm asm build render disc extract"
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word != -* ]]; then
            command=$word
            break
        fi
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --help-all --version" -- "$cur"))
        return
    fi

    local common="-o --out -q --quiet --force --help" options=""
    case $command in
    info) options="--json $common" ;;
    dump) options="--json --remix $common" ;;
    voicekey) options="$common" ;;
    export) options="--menu --remix $common" ;;
    disasm) options="--scene --remix $common" ;;
    asm) options="--scene $common" ;;
    build) options="--menu --edition --folder $common" ;;
    render) options="--gif --audio --video --video-scale --seconds --frames --remix --loop --no-frame-drop
                     --sound-off --voice-volume --music-volume --mute --store --play --disc --answers --save-at --slot --load --replay $common" ;;
    disc) options="--remix --help" ;;
    extract) options="--verbose $common" ;;
    esac

    compopt -o filenames 2>/dev/null
    case $prev in
    --scene|--seconds|--frames|--answers|--save-at)
        compopt +o filenames 2>/dev/null
        COMPREPLY=()
        return ;;
    --edition)
        COMPREPLY=($(compgen -W "0 1" -- "$cur")); return ;;
    --slot|--load|--replay)
        COMPREPLY=($(compgen -W "0 1 2 3 4" -- "$cur")); return ;;
    --video-scale)
        COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")); return ;;
    --gif)
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.gif' -- "$cur")); return ;;
    --audio)
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.wav' -- "$cur")); return ;;
    --video)
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(mp4|webm)' -- "$cur")); return ;;
    --store)
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.reg' -- "$cur")); return ;;
    --menu)
        if [[ $command == build ]]; then
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.png' -- "$cur"))
        else
            COMPREPLY=($(compgen -d -- "$cur"))
        fi
        return ;;
    --disc)
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(cue|CUE|iso|ISO)' -- "$cur")
                   $(compgen -G "/dev/sr*" -- "$cur") $(compgen -G "/dev/cdrom*" -- "$cur"))
        return ;;
    -o|--out)
        COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        compopt +o filenames 2>/dev/null
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
    build) COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.toml' -- "$cur")) ;;
    asm) COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.asm' -- "$cur")) ;;
    disc|extract)
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(cue|CUE|iso|ISO)' -- "$cur")
                   $(compgen -G "/dev/sr*" -- "$cur") $(compgen -G "/dev/cdrom*" -- "$cur")) ;;
    *) COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(dat|DAT|cut|CUT)' -- "$cur")) ;;
    esac
}
complete -F _pelora_tool pelora-tool
