#!/usr/bin/env zsh
# Prints what zsh's completion does with a command line in an interactive shell of its own (a
# pseudo-terminal): the line as completed after one Tab, then the list shown after a second Tab.
#   zsh_complete.zsh FUNCTION_FOLDER 'pelora-tool ren'
zmodload zsh/zpty || exit 2
folder=$1 line=$2
zpty shell zsh -f -i
zpty -w shell "PS1='> '; fpath=($folder \$fpath); autoload -U compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' list-grouped false; LISTMAX=0; unsetopt beep"
zpty -n -w shell "$line"$'\t'
sleep 0.5
zpty -n -w shell $'\t'
sleep 0.5
# Ctrl-U empties the line and Ctrl-D ends the shell, so that the command is never run.
zpty -n -w shell $'\x15\x04'
while zpty -r -t shell chunk; do print -rn -- $chunk; done
zpty -d shell
