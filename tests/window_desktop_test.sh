#!/bin/bash
# The pelora window as a desktop sees it, under Xvfb (xvfb-run starts this script): its class is the
# application id (WM_CLASS, both parts), its icon holds every size of the installed icon pictures pixel
# for pixel (_NET_WM_ICON, read with xprop), its title is the system's, and it closes with status 0.
#   window_desktop_test.sh PELORA DEMO_DAT ICON_FOLDER OUT
set -u
pelora=$1 demo=$2 icons=$3 out=$4
rm -rf "$out" && mkdir -p "$out"
id=io.github.pelora.Pelora
failures=0
fail() { echo "window_desktop_test: FAIL: $*" >&2; failures=$((failures + 1)); }

SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$out "$pelora" --store "$out/store.reg" "$demo" > "$out/pelora.log" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | tail -1)
[ -n "$window" ] || { kill "$pid"; echo "window_desktop_test: no window appeared" >&2; exit 1; }
sleep 0.5

class=$(xprop -id "$window" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$id\", \"$id\"" ] || fail "the window's class: $class"
title=$(xprop -id "$window" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "PELORA - DEMO.DAT"' ] || fail "the window's title: $title"

# _NET_WM_ICON as numbers: for each picture its width, its height, then its pixels as 0xAARRGGBB.
xprop -len 4000000 -id "$window" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON *= *//' | tr -d ' ' | tr ',' '\n' \
    > "$out/icon.txt"
python3 - "$out/icon.txt" "$icons" "$id" <<'EOF' || fail "the window's icon is not the installed icon set"
import subprocess, sys
words = [int(word) for word in open(sys.argv[1]).read().split()]
folder, name = sys.argv[2], sys.argv[3]
sizes = []
at = 0
while at + 2 <= len(words):
    width, height = words[at], words[at + 1]
    pixels = words[at + 2: at + 2 + width * height]
    if width != height or len(pixels) != width * height:
        sys.exit(f"a picture of {width} x {height} with {len(pixels)} pixels")
    rgba = subprocess.run(["convert", f"{folder}/{width}x{width}/apps/{name}.png", "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout
    expected = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2] for i in range(0, len(rgba), 4)]
    if pixels != expected:
        wrong = sum(1 for a, b in zip(pixels, expected) if a != b)
        sys.exit(f"the {width} x {width} picture differs from the PNG in {wrong} pixels")
    sizes.append(width)
    at += 2 + width * height
if sizes != [16, 24, 32, 48, 64, 128, 256]:
    sys.exit(f"the icon's sizes are {sizes}")
EOF

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "pelora ended with status $status after a close"
if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "window_desktop_test: class $id, title PELORA - DEMO.DAT, icon of 7 sizes; closed with status 0"
