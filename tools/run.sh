#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. On a machine without a display it
# runs the program under Xvfb, saves a screenshot once the window is up and its page has had time
# to load (build/release/screenshot.png), and then closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target karvelqorva
program=./build/release/karvelqorva

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

echo "No display: running under Xvfb and taking a screenshot."
display=:$((100 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$program_pid" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display GTK_A11Y=none NO_AT_BRIDGE=1
sleep 1
"$program" &
program_pid=$!
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"KarvelQorva"' && break
  sleep 0.1
done
sleep 8  # the page loads from the network
shot=build/release/screenshot.png
import -window root "$shot"
echo "Screenshot saved to $shot"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
