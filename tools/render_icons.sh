#!/usr/bin/env bash
# Renders the committed icon files from icons/icon.svg (needs librsvg2-bin, icnsutils, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../icons"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 32 -h 32 icon.svg -o 32x32.png
rsvg-convert -w 128 -h 128 icon.svg -o 128x128.png
rsvg-convert -w 256 -h 256 icon.svg -o 128x128@2x.png
for s in 16 48 512; do rsvg-convert -w $s -h $s icon.svg -o "$tmp/$s.png"; done
png2icns icon.icns "$tmp/16.png" 32x32.png 128x128.png 128x128@2x.png "$tmp/512.png" >/dev/null
convert "$tmp/16.png" 32x32.png "$tmp/48.png" 128x128@2x.png icon.ico
