#!/bin/bash
# The pelora window on SDL's Wayland driver, in weston's headless back end with an output of scale 2 (a
# scaled desktop): it starts, presents the demo with the picture enlarged by the whole number 2 at the
# output's own resolution, names itself with the application id, and closes with status 0. weston's
# headless back end has no seat, which SDL's Wayland driver needs: a module of the tests gives it one.
# A screenshot of the output is kept in OUT.
#   wayland_test.sh PELORA DEMO_DAT SEAT_MODULE OUT
set -u
pelora=$1 demo=$2 seat=$3 out=$4
rm -rf "$out" && mkdir -p "$out/runtime" && chmod 700 "$out/runtime"
id=io.github.pelora.Pelora
failures=0
fail() { echo "wayland_test: FAIL: $*" >&2; failures=$((failures + 1)); }
export XDG_RUNTIME_DIR=$out/runtime
unset DISPLAY

weston --backend=headless-backend.so --socket=pelora-test --scale=2 --width=1280 --height=960 --idle-time=0 \
    --no-config --use-pixman --debug --modules="$seat" > "$out/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/pelora-test" ] && grep -q "weston-desktop-shell" "$out/weston.log" && break
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/pelora-test" ] || { cat "$out/weston.log" >&2; kill "$weston"; echo "wayland_test: weston did not start" >&2; exit 1; }

WAYLAND_DISPLAY=pelora-test SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy WAYLAND_DEBUG=client XDG_CONFIG_HOME=$out \
    "$pelora" --verbose --store "$out/store.reg" "$demo" > /dev/null 2> "$out/pelora.log" &
pid=$!
for _ in $(seq 200); do
    grep -q "the picture enlarged" "$out/pelora.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
scale=$(grep -o "pelora: window of .*" "$out/pelora.log" | tail -1)
[ "$scale" = "pelora: window of 320 x 242 points, 640 x 484 pixels (wayland); the picture enlarged 2 times" ] ||
    fail "the picture on the scaled output: '$scale'"
grep -q "set_app_id(\"$id\")" "$out/pelora.log" || fail "the window's app id is not $id"
# A picture of the output, once the title has faded in, for a person to look at (weston's debug protocols
# allow it).
sleep 1.5
(cd "$out" && WAYLAND_DISPLAY=pelora-test timeout 20 weston-screenshooter > /dev/null 2>&1)
grep -q "opened $demo" "$out/pelora.log" || fail "the demo was not opened"
kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "pelora ended with status $status: $(grep -v '^\[' "$out/pelora.log" | tail -3)"
kill "$weston"
wait "$weston" 2>/dev/null
if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "wayland_test: $scale; app id $id; closed with status 0"
