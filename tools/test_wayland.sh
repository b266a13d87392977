#!/usr/bin/env bash
# Runs the in-window scenarios under a headless Weston (Wayland), leaving out those labelled
# "x11" (they need what only X11 gives) and "display_independent" (the display server plays no
# part in them: the run under Xvfb covers them); each scenario's marks in tests/window/ say why
# it is. Uses the dev build of the test command, which runs it after the scenarios under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
runtime=$(mktemp -d)
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --use-pixman --width=1600 --height=1000 \
  --socket=kq-wayland --idle-time=0 --debug >"$runtime/weston.log" 2>&1 &
weston=$!
trap 'kill "$weston" 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 50); do [ -S "$runtime/kq-wayland" ] && break; sleep 0.1; done
wayland() {
  env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=kq-wayland GDK_BACKEND=wayland "$@"
}
wayland ctest --test-dir build/dev -L window -LE '^(x11|display_independent)$' --output-on-failure \
  --timeout 120
# Window commands in every state, many times over: a compositor disconnects a program that
# commits a size other than the one it configured, and such races show only now and then.
wayland ctest --test-dir build/dev -R '^window\.ungranted_window$' \
  --repeat until-fail:10 --output-on-failure --timeout 120
