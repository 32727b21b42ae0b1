#!/bin/bash
# The Debian package: cpack -G DEB builds it from the build folder, its fields and contents are read
# with dpkg-deb, apt-get checks that it would install (simulated), and the programs extracted from it run
# from there (versions, a render of the packaged demo). Installing it for real (apt-get install ./FILE.deb)
# changes the machine, so the README shows that step.
#   deb_test.sh BUILD_DIR OUT_DIR
set -u
build=$1 out=$2
rm -rf "$out" && mkdir -p "$out"
failures=0
fail() { echo "deb_test: FAIL: $*" >&2; failures=$((failures + 1)); }
id=io.github.pelora.Pelora
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

(cd "$build" && cpack -G DEB -B "$out" > "$out/cpack.log" 2>&1) ||
    { cat "$out/cpack.log" >&2; echo "deb_test: cpack failed" >&2; exit 1; }
deb=$(ls "$out"/pelora_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "deb_test: cpack wrote no pelora_*.deb: $(ls "$out")" >&2; exit 1; }
[ "$(basename "$deb")" = "pelora_${version}_$(dpkg --print-architecture).deb" ] || fail "the package's name is $(basename "$deb")"

# The control fields: the version, and dependencies that dpkg-shlibdeps found from the binaries.
[ "$(dpkg-deb -f "$deb" Package)" = pelora ] || fail "the package is not called pelora"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libcdio19 libpng16-16 libc6 libstdc++6 fonts-ipafont-gothic; do
    grep -q "\b$library\b" <<< "$depends" || fail "the package does not depend on $library: $depends"
done
grep -q '(>= ' <<< "$depends" || fail "the dependencies carry no versions (not found from the binaries?): $depends"

# apt would install it here, every dependency found in the archive (simulated: the machine is unchanged).
apt-get install -s -q "$deb" > "$out/apt.txt" 2>&1 || fail "apt-get cannot install the package: $(tail -5 "$out/apt.txt")"
grep -q "^Inst pelora ($version local-deb" "$out/apt.txt" || fail "apt-get would not install pelora: $(tail -5 "$out/apt.txt")"

# The contents: the programs, the desktop files and the demo under /usr, nothing of the tests.
dpkg-deb -c "$deb" > "$out/contents.txt" || fail "dpkg-deb cannot list the package"
for path in ./usr/bin/pelora ./usr/bin/pelora-tool ./usr/share/applications/$id.desktop \
    ./usr/share/metainfo/$id.metainfo.xml ./usr/share/mime/packages/$id.xml \
    ./usr/share/icons/hicolor/256x256/apps/$id.png ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/man/man6/pelora.6.gz ./usr/share/man/man1/pelora-tool.1.gz \
    ./usr/share/bash-completion/completions/pelora-tool ./usr/share/zsh/vendor-completions/_pelora \
    ./usr/share/fish/vendor_completions.d/pelora.fish ./usr/share/pelora/demo/DEMO.DAT \
    ./usr/share/pelora/demo/disc/SEL_INFO.TXT ./usr/share/pelora/screenshots/title.png; do
    grep -q " $path\$" "$out/contents.txt" || fail "the package lacks $path"
done
grep -E 'test|bench|\.a$|include/' "$out/contents.txt" | grep -v 'share/pelora/demo' > "$out/strays.txt" &&
    fail "the package holds files of the build: $(cat "$out/strays.txt")"

# The programs extracted from the package run from there.
dpkg-deb -x "$deb" "$out/root" || fail "dpkg-deb cannot extract the package"
usr=$out/root/usr
for program in pelora pelora-tool; do
    first=$("$usr/bin/$program" --version | head -1)
    [ "$first" = "$program $version" ] || fail "the packaged $program --version says '$first'"
done
file -b "$usr/bin/pelora" | grep -q 'stripped' && ! file -b "$usr/bin/pelora" | grep -q 'not stripped' ||
    fail "the packaged pelora is not stripped"
"$usr/bin/pelora-tool" render "$usr/share/pelora/demo/DEMO.DAT" -o "$out/frames" --frames 30 -q ||
    fail "the packaged pelora-tool cannot render the packaged demo"
[ -f "$out/frames/00029.png" ] || fail "the packaged render wrote no 30 frames"

if [ "$failures" -gt 0 ]; then
    echo "deb_test: $failures failures" >&2
    exit 1
fi
echo "deb_test: $(basename "$deb") ($(du -k "$deb" | cut -f1) kB, $(wc -l < "$out/contents.txt") entries) built and run"
