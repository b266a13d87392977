#!/usr/bin/env bash
# Checks the Debian package in build/package (built with KARVELQORVA_PACKAGE_CHECK=ON): the desktop
# entry and metadata validators, lintian, the package's contents, the package-kind marker read
# back, and the kind the program reports at run time, from the extracted package and from the
# build tree. Needs a display (the test command's Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/package
deb=$(ls "$dir"/karvelqorva_*.deb)
check_deb=$(ls "$dir"/karvelqorva-package-check_*.deb)
desktop=$(ls "$dir"/packaging/*.desktop)
id=$(basename "$desktop" .desktop)
root=$(mktemp -d)
listener=
# The web view's helper processes may still be writing their caches when the program is gone.
trap '[ -n "$listener" ] && kill "$listener" 2>/dev/null; rm -rf "$root" 2>/dev/null || true' EXIT

desktop-file-validate "$desktop"
appstreamcli validate --no-net --explain "$dir/packaging/$id.metainfo.xml" >/dev/null
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

expected=(
  ./usr/bin/karvelqorva
  "./usr/share/applications/$id.desktop"
  "./usr/share/metainfo/$id.metainfo.xml"
  "./usr/share/icons/hicolor/32x32/apps/$id.png"
  "./usr/share/icons/hicolor/128x128/apps/$id.png"
  "./usr/share/icons/hicolor/256x256/apps/$id.png"
  "./usr/share/icons/hicolor/scalable/apps/$id.svg"
  ./usr/share/man/man1/karvelqorva.1.gz
  ./usr/share/doc/karvelqorva/copyright
  ./usr/share/doc/karvelqorva/changelog.gz
)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || { echo "the package lacks $file" >&2; exit 1; }
done
extra=$(grep -v '/$' <<<"$contents" | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$extra" ] || { echo "the package holds more than expected: $extra" >&2; exit 1; }

marker=$dir/karvelqorva_package_marker
dpkg-deb -x "$deb" "$root/program"
[ "$("$marker" get "$root/program/usr/bin/karvelqorva")" = deb ] || { echo "packaged marker" >&2; exit 1; }
[ "$("$marker" get "$dir/karvelqorva")" = app ] || { echo "build-tree marker" >&2; exit 1; }

# The kind the program reports to its page, packaged and as built.
reported() {
  local program=$1 log=$root/requests.log
  : >"$log"
  mkdir -p "$root/home"
  HOME=$root/home XDG_DATA_HOME=$root/home/data XDG_CACHE_HOME=$root/home/cache \
    GTK_A11Y=none NO_AT_BRIDGE=1 "$program" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 150); do
    grep -q 'bundle-type/' "$log" && break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.5  # its helper processes follow it
  sed -n 's|.*GET /bundle-type/\([a-z]*\).*|\1|p' "$log" | head -n 1
}
python3 -m http.server 48768 --bind 127.0.0.1 --directory "$root" 2>"$root/requests.log" >/dev/null &
listener=$!
sleep 0.5
dpkg-deb -x "$check_deb" "$root/check"
packaged=$(reported "$root/check/usr/bin/karvelqorva_package_check")
as_built=$(reported "$dir/karvelqorva_package_check")
echo "bundle_type: packaged '$packaged', as built '$as_built'"
[ "$packaged" = deb ] && [ "$as_built" = app ]
