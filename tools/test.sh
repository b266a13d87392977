#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: clang-tidy, the macOS backend's compile
# check, unit tests, in-window tests under Xvfb and Weston, the unit tests again under
# AddressSanitizer/UBSan and ThreadSanitizer, each fuzzer briefly, and the Debian package's checks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=${KARVELQORVA_JOBS:-$(nproc)}
fuzz_seconds=${KARVELQORVA_FUZZ_SECONDS:-20}

step() { printf '\n==> %s\n' "$*"; }

# A private X server for the in-window tests.
start_xvfb() {
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT

step "build (dev)"
cmake --preset dev >/dev/null
cmake --build build/dev -j"$jobs"

step "clang-tidy"
bash tools/tidy.sh

step "macOS build, its C++ against macOS's C library surface and its backend against GNUstep's AppKit headers (tools/macos_check.sh)"
bash tools/macos_check.sh

step "tests (dev)"
flaky='^window\.keys_closing_asks_the_page_first$'
start_xvfb
export GTK_A11Y=none NO_AT_BRIDGE=1
ctest --test-dir build/dev --output-on-failure -j"$jobs" --timeout 300 -E "$flaky"
# The scenario that answers the leave-page dialog by key is given five tries. They were for
# WebKitGTK's own dialog, which now and then took Escape for "leave"; the dialog is now the
# program's own and has passed every run since, and the tries stay until more runs show they are
# no longer needed.
ctest --test-dir build/dev --output-on-failure --timeout 300 -R "$flaky" --repeat until-pass:5

step "in-window scenarios under Wayland (headless Weston)"
bash tools/test_wayland.sh

step "unit tests under AddressSanitizer and UBSan"
cmake --preset asan >/dev/null
cmake --build build/asan -j"$jobs" --target karvelqorva_unit_tests
ASAN_OPTIONS=detect_leaks=1 ./build/asan/tests/karvelqorva_unit_tests --gtest_brief=1

step "unit tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build build/tsan -j"$jobs" --target karvelqorva_unit_tests
TSAN_OPTIONS=halt_on_error=1 ./build/tsan/tests/karvelqorva_unit_tests --gtest_brief=1 \
  --gtest_filter='-*DeathTest*'

step "fuzzers, ${fuzz_seconds}s each"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j"$jobs"
for fuzzer in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  corpus=$(mktemp -d)
  echo "-- $(basename "$fuzzer")"
  "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -max_len=4096 "$corpus" \
    2>&1 | tail -n 2
  rm -rf "$corpus"
done

step "Debian package: validators, lintian, contents and the package kind"
cmake --preset package -DKARVELQORVA_PACKAGE_CHECK=ON >/dev/null
cmake --build build/package -j"$jobs"
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
bash tools/check_package.sh

step "all tests passed"
