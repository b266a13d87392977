#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests and the program need.
# Does nothing when all of it is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost-json1.81-dev libboost-url1.81-dev libboost-system1.81-dev libboost1.81-dev
  libbrotli-dev libpng-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgtk-4-dev libwebkitgtk-6.0-dev
  xvfb xauth x11-utils imagemagick xdotool dbus libglib2.0-bin pulseaudio hunspell-en-us
  lintian desktop-file-utils appstream weston
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  libgnustep-gui-dev libblocksruntime-dev
  python3 python3-pyatspi at-spi2-core openbox wmctrl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
