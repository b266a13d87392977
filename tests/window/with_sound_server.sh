#!/usr/bin/env bash
# Runs one window scenario with a sound server of the test's own (PulseAudio, on a socket in a
# folder of its own) whose only capture device is a silent source: without any, WebKit refuses a
# page's microphone without asking. The server goes when the scenario ends.
# Usage: with_sound_server.sh <window probe> <scenario>
set -uo pipefail
dir=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/runtime"
HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --disallow-exit \
  --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
  --load="module-null-source source_name=silence" >"$dir/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -S "$dir/native" ] && break
  sleep 0.05
done
[ -S "$dir/native" ] || { echo "FAIL the sound server did not start" >&2; cat "$dir/server.log" >&2; exit 1; }
PULSE_SERVER="unix:$dir/native" "$@"
