#!/usr/bin/env bash
# Runs one window scenario under a window manager (openbox) on the test's X server, as on an X11
# desktop: the window manager draws the title bar and places the windows. The probe learns it
# from KQ_WINDOW_MANAGER. The window manager goes when the scenario ends.
# Usage: with_window_manager.sh <window probe> <scenario>
set -uo pipefail
wm=
cleanup() {
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  # What the window manager announced goes with it, so no later test sees one.
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
  xprop -root -remove _NET_SUPPORTED 2>/dev/null
}
trap cleanup EXIT
# The window manager is started again should it have gone (the one before it may still have held
# the screen), and the scenario runs only once it manages the screen.
managing() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id'
}
for _ in $(seq 200); do
  if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
  fi
  managing && kill -0 "$wm" 2>/dev/null && break
  sleep 0.1
done
managing || { echo "FAIL no window manager came up" >&2; exit 1; }
KQ_WINDOW_MANAGER=openbox "$1" "$2"
