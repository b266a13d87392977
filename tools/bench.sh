#!/usr/bin/env bash
# Builds the benchmark programs and runs the product side by side with a raw GTK + WebKitGTK
# program under a private Xvfb (software GL) with a window manager (openbox), as on an X11 desktop
# without a GPU: start-up, memory, the page bridge and typing, as a table of medians with their
# minimum and maximum. Both are built on the program's toolkit, GTK 3 + WebKitGTK 4.1;
# `--gtk4` as the first argument measures the GTK 4 + WebKitGTK 6.0 build against a raw GTK 4
# program instead. Other arguments go to bench/window/compare.py (for example
# --startup-runs 31 --bridge-runs 7, --only bridge,editor). Run it on a quiet machine, in a network
# namespace of its own (the editor page is served on the programs' origin, 127.0.0.1:48765):
#   unshare -n -- bash -c 'ip link set lo up; taskset -c 10,11 bash tools/bench.sh'
# The heavy editor rows need the monaco-editor package under build/bench-editor
# (KARVELQORVA_BENCH_EDITOR=1 makes this script install it with npm) and are left out without it; a
# plain WebKitGTK window to compare with is given as --plain-window PROGRAM (run as PROGRAM URL).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

if [ "${KARVELQORVA_BENCH_EDITOR:-}" = 1 ] && [ ! -d build/bench-editor/node_modules/monaco-editor ]; then
  mkdir -p build/bench-editor
  (cd build/bench-editor && npm install --no-audit --no-fund --loglevel=error monaco-editor@0.52.2 >/dev/null)
fi

suffix=
if [ "${1:-}" = "--gtk4" ]; then
  suffix=_gtk4
  shift
fi
# The program as it ships (optimised, without the dev build's thread checks), in a build of its own.
cmake --preset bench >/dev/null
cmake --build build/bench -j"${KARVELQORVA_JOBS:-$(nproc)}" \
  --target "karvelqorva_bench_raw$suffix" "karvelqorva_bench_product$suffix" karvelqorva_bench

xvfb_pid=
wm_pid=
trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
# KARVELQORVA_BENCH_DISPLAY=N takes display :N instead of the first free one from :90.
for n in ${KARVELQORVA_BENCH_DISPLAY:-$(seq 90 140)}; do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X$n" ] && break
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "could not start Xvfb" >&2; exit 1; }
export DISPLAY=":$n" GDK_BACKEND=x11
# The window manager is started again should it have come before the X server took connections.
for _ in $(seq 100); do
  if [ -z "$wm_pid" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
  fi
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "could not start the window manager" >&2; exit 1; }

python3 bench/window/compare.py "build/bench/bench/window/karvelqorva_bench_raw$suffix" \
  "build/bench/bench/window/karvelqorva_bench_product$suffix" "$@"
