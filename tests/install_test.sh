#!/bin/bash
# The install rules, checked from the installed tree: cmake --install into a DESTDIR under a prefix of
# its own (so nothing is found by chance in the build folder or under /usr), then the programs run from
# there (versions, a render of the installed demo, the window finding the demo beside itself), the
# desktop entry, metainfo and MIME type validated, the manual pages formatted without warnings, the
# completions loaded in bash, zsh and fish, and every installed file accounted for against a list.
# Runs under xvfb-run.
#   install_test.sh BUILD_DIR SOURCE_DIR OUT_DIR
set -u
build=$1 source=$2 out=$3
prefix=/opt/pelora-install-test
rm -rf "$out" && mkdir -p "$out"
root=$out/root
installed=$root$prefix
failures=0
fail() { echo "install_test: FAIL: $*" >&2; failures=$((failures + 1)); }
id=io.github.pelora.Pelora
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

DESTDIR=$root cmake --install "$build" --prefix "$prefix" > "$out/install.log" 2>&1 ||
    { cat "$out/install.log" >&2; echo "install_test: cmake --install failed" >&2; exit 1; }

# Every installed file, and no other, against the list.
(cd "$installed" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) > "$out/installed.txt"
[ "$(find "$root" -mindepth 1 -maxdepth 1)" = "$root/opt" ] || fail "files outside the prefix: $(ls "$root")"
LC_ALL=C sort "$source/tests/data/installed_files.txt" > "$out/expected.txt"
diff -u "$out/expected.txt" "$out/installed.txt" > "$out/files.diff" ||
    fail "installed files differ from tests/data/installed_files.txt:\n$(cat "$out/files.diff")"

# One version: NAME VERSION alone on the first line, the licence after it.
for program in pelora pelora-tool; do
    "$installed/bin/$program" --version > "$out/$program.version" 2>&1 || fail "$program --version failed"
    [ "$(head -1 "$out/$program.version")" = "$program $version" ] ||
        fail "$program --version's first line: '$(head -1 "$out/$program.version")', not '$program $version'"
    sed -n 2p "$out/$program.version" | grep -q 'GPL-3.0-or-later' || fail "$program --version names no licence"
done
[ "$version" = 0.35 ] || fail "the project version is $version"

# The installed tool renders the installed demo, frame for frame as the build's tool renders the build's.
demo=$installed/share/pelora/demo
"$installed/bin/pelora-tool" render "$demo/DEMO.DAT" -o "$out/installed-frames" --frames 60 -q ||
    fail "the installed pelora-tool cannot render the installed demo"
"$build/pelora-tool" render "$build/demo/DEMO.DAT" -o "$out/build-frames" --frames 60 -q
[ -f "$out/installed-frames/00059.png" ] || fail "the installed render wrote no 60 frames"
diff -r "$out/build-frames" "$out/installed-frames" > /dev/null || fail "the installed render differs from the build's"
"$installed/bin/pelora-tool" disc "$demo/disc" > "$out/disc.txt" || fail "the installed demo disc does not check"

# The window finds the demo show beside the installed program: it opens it and closes with status 0.
SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$out "$installed/bin/pelora" --demo --verbose --store "$out/store.reg" \
    > /dev/null 2> "$out/window.log" &
pid=$!
for _ in $(seq 100); do
    grep -q "opened $demo/DEMO.DAT" "$out/window.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "opened $demo/DEMO.DAT" "$out/window.log" || fail "pelora --demo did not open $demo/DEMO.DAT: $(head -3 "$out/window.log")"
kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "pelora --demo ended with status $status"

# A program with no data beside it says where it looked, and does not start.
mkdir -p "$out/lone" && cp "$installed/bin/pelora" "$out/lone/pelora"
"$out/lone/pelora" --demo > /dev/null 2> "$out/lone.log"
status=$?
[ "$status" = 1 ] || fail "pelora --demo without the demo ended with status $status"
grep -q "the demo show is not there (looked for $out/lone/../share/pelora/demo/DEMO.DAT, $out/lone/demo/DEMO.DAT)" \
    "$out/lone.log" || fail "pelora --demo without the demo says: $(cat "$out/lone.log")"
"$installed/bin/pelora" --demo "$demo/DEMO.DAT" > /dev/null 2>&1
[ $? = 2 ] || fail "pelora --demo with a FILE is no usage error"

# The desktop entry, the metainfo and the MIME type.
desktop=$installed/share/applications/$id.desktop
desktop-file-validate "$desktop" > "$out/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$out/desktop.log")"
[ -s "$out/desktop.log" ] && fail "desktop-file-validate has remarks: $(cat "$out/desktop.log")"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
grep -qx "StartupWMClass=$id" "$desktop" || fail "the desktop entry's window class is not $id"
for type in application/x-pelora-scene application/x-cue application/x-cd-image; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not open $type"
done
appstreamcli validate --no-net "$installed/share/metainfo/$id.metainfo.xml" > "$out/metainfo.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$out/metainfo.log")"
grep -q "<release version=\"$version\"" "$installed/share/metainfo/$id.metainfo.xml" || fail "the metainfo's release is not $version"
for shot in $(sed -n 's|.*/screenshots/[^/]*/\([a-z]*\.png\)</image>.*|\1|p' "$installed/share/metainfo/$id.metainfo.xml"); do
    file -b "$installed/share/pelora/screenshots/$shot" | grep -q 'PNG image data, 640 x 448' ||
        fail "screenshot $shot is not a 640 x 448 picture installed with the program"
done
# The MIME database built from the installed type finds scene files by extension and by their first bytes.
cp -r "$installed/share/mime" "$out/mime"
update-mime-database "$out/mime" > /dev/null 2>&1 || fail "update-mime-database refuses the MIME type"
grep -q 'application/x-pelora-scene:\*\.dat' "$out/mime/globs2" || fail "no *.dat glob for scene files"
grep -q 'application/x-pelora-scene:\*\.cut' "$out/mime/globs2" || fail "no *.cut glob for scene files"
grep -aq 'ABLK' "$out/mime/magic" || fail "no magic for scene files' first bytes"

# The icons: each PNG of its size in the hicolor theme, and the SVG.
for size in 16 24 32 48 64 128 256; do
    file -b "$installed/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size," ||
        fail "the $size x $size icon is not a picture of that size"
done
file -b "$installed/share/icons/hicolor/scalable/apps/$id.svg" | grep -q 'SVG' || fail "the scalable icon is no SVG"

# The manual pages format without a warning.
for page in man6/pelora.6.gz man1/pelora-tool.1.gz; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$installed/share/man/$page" > "$out/$(basename "$page").txt" 2> "$out/man.log" ||
        fail "man cannot format $page"
    [ -s "$out/man.log" ] && fail "man warns on $page: $(cat "$out/man.log")"
    grep -q 'EXIT STATUS' "$out/$(basename "$page").txt" || fail "$page has no exit statuses"
done

# Every option that --help lists is completed by every shell's script.
options_of() { "$@" --help 2>&1 | grep -oE '(^|[ ,])--[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u; }
completions=(share/bash-completion/completions/pelora share/zsh/vendor-completions/_pelora
             share/fish/vendor_completions.d/pelora.fish)
for option in $(options_of "$installed/bin/pelora"); do
    for script in "${completions[@]}"; do
        grep -q -- "${option#--}" "$installed/$script" || fail "$script does not complete pelora's $option"
    done
done
tool_completions=(share/bash-completion/completions/pelora-tool share/zsh/vendor-completions/_pelora-tool
                  share/fish/vendor_completions.d/pelora-tool.fish)
for command in info dump voicekey export disasm asm build render disc extract; do
    for script in "${tool_completions[@]}"; do
        grep -qw -- "$command" "$installed/$script" || fail "$script does not complete the command $command"
    done
    for option in $(options_of "$installed/bin/pelora-tool" "$command"); do
        for script in "${tool_completions[@]}"; do
            grep -q -- "${option#--}" "$installed/$script" || fail "$script does not complete $command's $option"
        done
    done
done

# bash: the scripts load, register themselves and complete a command and an option.
bash_complete() {
    bash --norc -c 'shopt -s extglob; source "$1" || exit 3; complete -p "$2" > /dev/null || exit 4
                    shift 2; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
                    "$(complete -p "${COMP_WORDS[0]}" | sed "s/.*-F \([^ ]*\) .*/\1/")"; echo "${COMPREPLY[*]}"' \
        bash "$@"
}
[ "$(bash_complete "$installed/share/bash-completion/completions/pelora-tool" pelora-tool pelora-tool ren)" = render ] ||
    fail "bash does not complete pelora-tool ren to render"
[ "$(bash_complete "$installed/share/bash-completion/completions/pelora-tool" pelora-tool pelora-tool render --video-)" = --video-scale ] ||
    fail "bash does not complete pelora-tool render --video- to --video-scale"
[ "$(bash_complete "$installed/share/bash-completion/completions/pelora" pelora pelora --fulls)" = --fullscreen ] ||
    fail "bash does not complete pelora --fulls to --fullscreen"
[ "$(bash_complete "$installed/share/bash-completion/completions/pelora-tool" pelora-tool pelora-tool build --edition '')" = "0 1" ] ||
    fail "bash does not complete build --edition's values"

# bash-completion's loader finds the scripts in the installed data folder, as it does in /usr/share.
for program in pelora pelora-tool; do
    XDG_DATA_DIRS=$installed/share bash --norc -c 'source /usr/share/bash-completion/bash_completion &&
        __load_completion "$1" && complete -p "$1"' bash "$program" > "$out/bash-loader.txt" 2>&1 ||
        fail "bash-completion does not load the completion of $program: $(cat "$out/bash-loader.txt")"
done

# zsh: the functions load from their folder through compinit, in an interactive shell.
zsh_complete() {
    zsh "$source/tests/support/zsh_complete.zsh" "$installed/share/zsh/vendor-completions" "$1" 2>&1 |
        tr -d '\r' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g'
}
zsh_complete 'pelora-tool ren' > "$out/zsh-command.txt"
grep -q 'pelora-tool render' "$out/zsh-command.txt" || fail "zsh does not complete pelora-tool ren: $(tail -3 "$out/zsh-command.txt")"
zsh_complete 'pelora-tool render --video-' > "$out/zsh-option.txt"
grep -q 'pelora-tool render --video-scale' "$out/zsh-option.txt" ||
    fail "zsh does not complete pelora-tool render --video-: $(tail -3 "$out/zsh-option.txt")"
zsh_complete 'pelora --fulls' > "$out/zsh-pelora.txt"
grep -q 'pelora --fullscreen' "$out/zsh-pelora.txt" || fail "zsh does not complete pelora --fulls: $(tail -3 "$out/zsh-pelora.txt")"

# fish: the scripts load and complete.
fish_complete() { fish --no-config -c "source '$1'; or exit 3; complete -C'$2'" 2>&1 | cut -f1; }
[ "$(fish_complete "$installed/share/fish/vendor_completions.d/pelora-tool.fish" 'pelora-tool ren')" = render ] ||
    fail "fish does not complete pelora-tool ren"
fish_complete "$installed/share/fish/vendor_completions.d/pelora-tool.fish" 'pelora-tool render --video-' |
    grep -qx -- '--video-scale' || fail "fish does not complete pelora-tool render --video-"
[ "$(fish_complete "$installed/share/fish/vendor_completions.d/pelora.fish" 'pelora --fulls')" = --fullscreen ] ||
    fail "fish does not complete pelora --fulls"

if [ "$failures" -gt 0 ]; then
    echo "install_test: $failures failures; the installed tree is in $root" >&2
    exit 1
fi
echo "install_test: $(wc -l < "$out/installed.txt") files installed under $prefix and checked"
