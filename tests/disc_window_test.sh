#!/bin/bash
# The disc chooser of the pelora window for real, under Xvfb (xvfb-run starts this script): started
# without a disc, File > Play shows the system's box and offers the chooser (no); then, from the keyboard
# alone, File > ディスクを選ぶ… opens the chooser in the demo's folder, "d" finds the folder disc/, Enter
# opens it and Enter takes it; File > Play then plays the game from it, and the store remembers the disc.
# The screenshots are kept in OUT for a person to look at.
#   disc_window_test.sh PELORA DEMO_DIR OUT
set -u
pelora=$1 demo=$2 out=$3
rm -rf "$out" && mkdir -p "$out/home"
store=$out/store.reg
fail() { echo "disc_window_test: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }

# The chooser starts in the home folder when no disc is mapped: the demo's folder here.
HOME=$demo SDL_AUDIODRIVER=dummy "$pelora" --store "$store" > "$out/pelora.log" 2>&1 &
pid=$!
window=$(xdotool search --sync --pid "$pid" --name "^PELORA$" | head -1) || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 100)) $((Y + HEIGHT - 100))  # the keyboard goes where the pointer is (no window manager)
shot() { import -window "$window" "$out/$1.png"; }
key() { for k in "$@"; do xdotool key --window "$window" "$k"; sleep 0.4; done; }

sleep 0.5
key alt+f p                                   # File > Play without a disc
shot 1-no-disc-box
key Return                                    # OK of the system's box: the reason, then the offer
grep -q "has no game disc: choose one with" "$out/pelora.log" || fail "no reason on stderr: $(cat "$out/pelora.log")"
shot 2-offer
key n                                         # not now: the next keys reach the window at once
key alt+f d                                   # File > ディスクを選ぶ…
shot 3-chooser
key d                                         # the first entry beginning with d: disc/
shot 4-disc-selected
key Return                                    # into disc/
shot 5-in-disc
key Return                                    # [このフォルダを選ぶ]
grep -q "the game disc is now .*/disc (drive Q:)" "$out/pelora.log" || fail "the disc was not taken: $(cat "$out/pelora.log")"
grep -q '"Drive_Q"=hex:' "$store" || fail "the store does not remember the disc"
key alt+f
shot 6-file-menu
key p                                         # File > Play
sleep 1
[ "$(xdotool getwindowname "$window")" = "PELORA - PlayMode" ] || fail "play mode did not start: $(xdotool getwindowname "$window")"
sleep 1
shot 7-playing
kill "$pid"
wait "$pid" 2>/dev/null
echo "disc_window_test: the disc was chosen from the keyboard and played; screenshots in $out"
