#!/bin/bash
# The SDL window with a damaged font (an empty ipagp.ttf, one cut short, a text file named by PELORA_FONT,
# and a cut one that fontconfig itself finds): each is named on stderr with its reason, the built-in font
# stands in, and the window works (its picture and its menu).
#   font_window_test.sh XVFB_RUN SDL_WINDOW_TESTS OUT
set -u
xvfb_run=$1 tests=$2 out=$3
rm -rf "$out" && mkdir -p "$out/fonts" "$out/cache" "$out/empty"
font=$(fc-match -f '%{file}' 'IPAPGothic:lang=ja')
: > "$out/empty/ipagp.ttf"
head -c 3000000 "$font" > "$out/cut.ttf"
printf 'This is a text file, not a font.\n' > "$out/text.ttf"
# Cut in its last table: fontconfig still lists it, the renderer would read past its end.
head -c $(( $(stat -c %s "$font") - 1000 )) "$font" > "$out/fonts/ipagp.ttf"
cat > "$out/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$out/fonts</dir><cachedir>$out/cache</cachedir></fontconfig>
CONF
status=0
run() {  # NAME EXPECTED-REASON ENV...
    local name=$1 said=$2
    shift 2
    env "$@" "$xvfb_run" -a -s "-screen 0 1280x1024x24" "$tests" --gtest_filter='*PresentedFrame*:*MenuOpens*' \
        > "$out/$name.log" 2>&1
    local rc=$?
    if [ $rc -ne 0 ] || ! grep -qF "is not used: $said" "$out/$name.log" ||
        ! grep -q "the built-in font stands in" "$out/$name.log" ||
        ! grep -q '\[  PASSED  \] 2 tests' "$out/$name.log"; then
        echo "font_window_test: $name: status $rc" >&2
        tail -20 "$out/$name.log" >&2
        status=1
    else
        echo "font_window_test: $name: $(grep -o 'pelora: the font .*' "$out/$name.log" | head -1)"
    fi
}
run empty "it is empty" PELORA_FONT="$out/empty/ipagp.ttf"
run cut "it is cut short: its table \"glyf\" ends at byte" PELORA_FONT="$out/cut.ttf"
run text "it is no TrueType or OpenType font" PELORA_FONT="$out/text.ttf"
run fontconfig "it is cut short: its table \"vmtx\" ends at byte" -u PELORA_FONT FONTCONFIG_FILE="$out/fonts.conf"
exit $status
