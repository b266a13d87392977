#!/usr/bin/env bash
# Runs one window scenario under a window manager (openbox) on the test's X server, as on an X11
# desktop: the window manager draws the title bar and places the windows. The probe learns it
# from KQ_WINDOW_MANAGER. The window manager goes when the scenario ends.
# Usage: with_window_manager.sh <window probe> <scenario>
set -uo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
cleanup() {
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  # What the window manager announced goes with it, so no later test sees one.
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
  xprop -root -remove _NET_SUPPORTED 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
KQ_WINDOW_MANAGER=openbox "$1" "$2"
