#!/usr/bin/env bash
# Installs the Debian packages that Pelora's build and tests need, when any is missing: with apt-get
# when run as root, otherwise by printing the one apt-get line to run. Then configures and builds
# PRESET (default, asan, tsan or fuzz) in build/, build-asan/, build-tsan/ or build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
  libsdl2-dev libsdl2-mixer-dev libx11-dev python3 libpng-dev libgif-dev libtomlplusplus-dev
  libimgui-dev libsndfile1-dev libsamplerate0-dev fonts-ipafont-gothic xvfb xauth xdotool imagemagick python3-xlib ffmpeg libcdio-dev genisoimage sox
  clang libclang-rt-14-dev libfontconfig-dev
  libx11-dev librsvg2-bin scdoc desktop-file-utils appstream shared-mime-info man-db zsh fish bash-completion
  x11-utils file dpkg-dev weston libweston-10-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}" >&2
    apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
  else
    echo "Pelora needs these Debian packages. Run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
for preset in "$@"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
