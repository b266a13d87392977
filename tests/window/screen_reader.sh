#!/usr/bin/env bash
# A screen reader's view of the program: a private session bus with the accessibility bus, the
# window probe showing a page (scenario screen_reader_presses_the_button), and screen_reader.py
# reading it over AT-SPI and pressing its button. Both must succeed. Given a scenario, a
# document's title and ROLE|NAME pairs, the reader reads those nodes of that scenario's page, and
# then leaves $HOME/screen-reader-done for the scenario.
# Usage: screen_reader.sh <window probe> [<scenario> <title> ROLE|NAME...]
set -uo pipefail
here=$(dirname "$0")
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${KQ_SCREEN_READER_BUS:-}" ]; then
  exec env KQ_SCREEN_READER_BUS=1 dbus-run-session -- "$0" "$@"
fi
unset GTK_A11Y NO_AT_BRIDGE
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
trap 'kill "$bus" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done
probe_program=$1
scenario=${2:-screen_reader_presses_the_button}
title=${3:-Screen reader page}
shift $(($# < 3 ? $# : 3))
rm -f "$HOME/screen-reader-done"
"$probe_program" "$scenario" &
probe=$!
/usr/bin/python3 "$here/screen_reader.py" "$title" "$@"
reader=$?
touch "$HOME/screen-reader-done"
wait "$probe"
probe_status=$?
echo "screen reader: $reader, probe: $probe_status"
[ "$reader" -eq 0 ] && [ "$probe_status" -eq 0 ]
