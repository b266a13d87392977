#!/usr/bin/env bash
# clang-tidy with the project's checks (.clang-tidy) over the program's sources, using the dev
# build's compile commands (the test command builds it first). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/dev/compile_commands.json ] || { echo "build the dev preset first" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! run-clang-tidy -p build/dev -j "${KARVELQORVA_JOBS:-$(nproc)}" -quiet \
    -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-c99-extensions "$PWD/src/" >"$out" 2>&1; then
  grep -E "error:|warning:" -A3 "$out" | head -n 200
  echo "clang-tidy found the above" >&2
  exit 1
fi
echo "clang-tidy: no findings"
