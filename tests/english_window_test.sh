#!/bin/bash
# The pelora window in English and in the system's own texts, for real under Xvfb (xvfb-run starts this
# script): with LANGUAGE=en under a UTF-8 locale the menu bar shows "File Options Help", each title
# narrower than the system's "ﾌｧｲﾙ(F) ｵﾌﾟｼｮﾝ(O) ﾍﾙﾌﾟ(H)", and the English mnemonic Options > S opens the
# settings dialog; under the C locale the same LANGUAGE=en is not read, the menu bar is the system's and its
# own mnemonic Options > O opens the dialog while S does not. The screenshots are kept in OUT for a person
# to look at.
#   english_window_test.sh PELORA OUT
set -u
pelora=$1 out=$2
rm -rf "$out" && mkdir -p "$out"
pid=
fail() { echo "english_window_test: $*" >&2; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }

# The spans of the menu bar's titles: columns of ink (darker than the bar) grouped across gaps of up to
# 4 columns, as START-END words; the window's own border columns are left out.
title_spans() {
    convert "$1" -crop 320x18+0+0 +repage -colorspace gray -scale 320x1\! -depth 8 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 && $1 > 0 && $1 < 319 { if ($4 < 196) ink[$1] = 1 }
            END { start = -1; last = -10
                  for (x = 1; x < 319; ++x) if (x in ink) {
                      if (x - last > 5) { if (start >= 0) printf "%d-%d ", start, last; start = x }
                      last = x }
                  if (start >= 0) printf "%d-%d", start, last; print "" }'
}
# How many pixels of the window's picture area two screenshots differ in.
changed() { compare -metric AE -crop 320x200+0+30 "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# Runs pelora in environment ENV..., leaving window shots NAME-bar, NAME-file, NAME-options and, after
# the key FIRST and then SECOND in the open options menu, NAME-first and NAME-second.
run() {  # NAME FIRST SECOND ENV...
    local name=$1 first=$2 second=$3
    shift 3
    env "$@" SDL_AUDIODRIVER=dummy "$pelora" --store "$out/$name.reg" > "$out/$name.log" 2>&1 &
    pid=$!
    local window
    window=$(xdotool search --sync --pid "$pid" --name "^PELORA$" | head -1) || fail "$name: no window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 100)) $((Y + HEIGHT - 100))  # the keyboard goes where the pointer is
    shot() { import -window "$window" "$out/$name-$1.png"; }
    key() { for k in "$@"; do xdotool key --window "$window" "$k"; sleep 0.4; done; }
    sleep 0.5
    shot bar
    key alt+f
    shot file
    key Escape alt+o
    shot options
    key "$first"
    shot first
    key Escape Escape alt+o "$second"
    shot second
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
}

run english s o LANG=C.UTF-8 LANGUAGE=en
run system s o LANG=C LANGUAGE=en

read -r -a english <<< "$(title_spans "$out/english-bar.png")"
read -r -a system <<< "$(title_spans "$out/system-bar.png")"
[ ${#english[@]} -eq 3 ] && [ ${#system[@]} -eq 3 ] ||
    fail "the menu bars do not show three titles: English ${english[*]}, the system's ${system[*]}"
width() { echo $(( ${1#*-} - ${1%-*} + 1 )); }
for t in 0 1 2; do
    e=$(width "${english[$t]}") s=$(width "${system[$t]}")
    # "File" 4 letters against "ﾌｧｲﾙ(F)" 7 characters, "Options" against "ｵﾌﾟｼｮﾝ(O)", "Help" against "ﾍﾙﾌﾟ(H)".
    [ "$e" -ge 12 ] && [ $((e + 6)) -le "$s" ] ||
        fail "menu title $t is $e pixels wide in English and $s in the system's texts: not the English one"
done
[ "$(changed "$out/english-options.png" "$out/english-first.png")" -gt 3000 ] ||
    fail "Options > S did not open the settings dialog in English"
[ "$(changed "$out/system-options.png" "$out/system-first.png")" -lt 500 ] ||
    fail "Options > S did something in the system's texts, which have no S in that menu"
[ "$(changed "$out/system-options.png" "$out/system-second.png")" -gt 3000 ] ||
    fail "Options > O did not open the settings dialog in the system's texts"
echo "english_window_test: English titles at ${english[*]}, the system's at ${system[*]}; screenshots in $out"
