#!/bin/bash
# The pelora window in play mode for real, under Xvfb (xvfb-run starts this script): the opening skipped
# with space, one choice answered with the keyboard and one with the mouse, the save point's dialog
# closed, the save dialog opened with a right click on a menu and a game saved; the store then holds the
# slot. The screenshots of the menus and the dialogs are kept in OUT for a person to look at.
#   play_window_test.sh PELORA DISC OUT
set -u
pelora=$1 disc=$2 out=$3
rm -rf "$out" && mkdir -p "$out"
store=$out/store.reg
fail() { echo "play_window_test: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }

SDL_AUDIODRIVER=dummy "$pelora" --disc "$disc" --play --store "$store" > "$out/pelora.log" 2>&1 &
pid=$!
window=$(xdotool search --sync --name "PELORA - PlayMode" | head -1) || fail "no play-mode window"
# The picture's top-left corner: the window's client area, below the menu bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X
top=$((Y + HEIGHT - 224))
shot() { import -window root -crop "320x224+$left+$top" "$out/$1.png"; }
at() { xdotool mousemove $((left + $1)) $((top + $2)); sleep 0.3; }

sleep 1.5
xdotool key --window "$window" space            # the opening is skipped
sleep 3
shot 1-crossroads-menu
xdotool key --window "$window" Down             # the keyboard: the river
sleep 0.5
xdotool key --window "$window" Return
sleep 3
shot 2-river-menu
at 135 177 && xdotool click 1                   # the mouse: "WAIT", the second item
sleep 7
shot 3-save-point-dialog
at 237 183 && xdotool click 1                   # the save point's dialog closed with its cancel button
sleep 3
shot 4-door-menu
at 140 161 && xdotool click 3                   # a right click on the menu opens the save/load dialog
sleep 2
shot 5-save-dialog
at 105 74 && xdotool click 1                    # SAVE of DATA2
sleep 1.5
shot 6-question
at 112 160 && xdotool click 1                   # yes (the question stands below the slot it asks about)
sleep 1.5
grep -q '"sav_playtm1"=dword:' "$store" || fail "the store holds no slot 1: $(cat "$store" 2>/dev/null)"
grep -q '"sav_hist1"=hex:01,00,01,00,00,00,ff,ff' "$store" || fail "slot 1's history is not the river and the boat, with the save point's 0"
grep -q '"PeloraSaveTime1"=hex:' "$store" && grep -q '"PeloraSaveShot1"=hex:50,00,38,00,' "$store" ||
  fail "the store holds no date or picture of slot 1 beside it"
at 140 161 && xdotool click 3                   # the save/load dialog again, the pointer on DATA2's LOAD:
sleep 1.5                                       # the panel of ours shows its date and picture
at 165 74
sleep 1
import -window root -crop "640x480+$((left > 160 ? left - 160 : 0))+$((top > 120 ? top - 120 : 0))" "$out/7-save-dialog-panel.png"
xdotool key --window "$window" Escape           # closed as by its cancel button
sleep 1.5
xdotool key --window "$window" Return           # the door opened: the first ending
sleep 7
[ "$(xdotool getwindowname "$window")" = "PELORA" ] || fail "play mode did not end: $(xdotool getwindowname "$window")"
kill "$pid"
wait "$pid" 2>/dev/null
echo "play_window_test: the game was played and saved; screenshots in $out"
