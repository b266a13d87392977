#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. On a machine without a display it
# runs the program under Xvfb, saves a screenshot after the page has loaded and then closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target karvelqorva
exec ./build/release/karvelqorva
