#!/bin/bash
# pelora without a display it can open, and without a sound device: each says in one line of its own which
# display failed and why, or that none is set, and that it would play without sound; the libraries' own
# lines (ALSA's, Wayland's) are not shown; the exit status is 1.
#   display_message_test.sh PELORA OUT
set -u
pelora=$1 out=$2
rm -rf "$out" && mkdir -p "$out"
status=0
check() {  # EXPECTED-LINE ENV...
    local expected=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=alsa AUDIODEV=hw:99,0 "$@" timeout 20 "$pelora" --store "$out/store.reg" \
        > "$out/out.txt" 2> "$out/err.txt"
    local rc=$?
    # Only our lines (a sanitizer's summary of suppressed leaks aside): none of the libraries' own.
    if [ $rc -ne 1 ] || ! grep -qF -- "$expected" "$out/err.txt" ||
        grep -q "ALSA lib\|XDG_RUNTIME_DIR is invalid\|^error:\|^X Error" "$out/err.txt" ||
        ! grep -q "^pelora: no sound device (.*): the window plays without sound$" "$out/err.txt" ||
        [ "$(grep -c "^pelora: " "$out/err.txt")" -ne 2 ]; then
        echo "display_message_test: $* (status $rc): wanted \"$expected\", got:" >&2
        cat "$out/err.txt" >&2
        status=1
    fi
}
check "pelora: cannot connect to the display :987 (DISPLAY): no X server listens on /tmp/.X11-unix/X987 (No such file or directory)" \
    DISPLAY=:987
check "pelora: cannot connect to the display nohost.invalid:0 (DISPLAY): the host \"nohost.invalid\" is not known (" \
    DISPLAY=nohost.invalid:0
check "pelora: cannot connect to the display junk (DISPLAY): \"junk\" is no display name (HOST:NUMBER, such as :0)" DISPLAY=junk
check "pelora: cannot connect to the Wayland display wl-9 (WAYLAND_DISPLAY): no Wayland compositor listens on $out/wl-9 (No such file or directory)" \
    WAYLAND_DISPLAY=wl-9 XDG_RUNTIME_DIR="$out"
check "pelora: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)"
[ $status -eq 0 ] && echo "display_message_test: every display and the sound device were named"
exit $status
