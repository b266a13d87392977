#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: clang-tidy, the macOS backend's compile
# check, unit tests, in-window tests under Xvfb and Weston, the unit tests again under
# AddressSanitizer/UBSan and ThreadSanitizer, each fuzzer briefly, and the Debian package's checks.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${KARVELQORVA_JOBS:-$(nproc)}
fuzz_seconds=${KARVELQORVA_FUZZ_SECONDS:-20}

# Each step's wall time and the CPU time (user + system) of all it ran, printed when the step ends
# and all together at the end (also when a step fails). With fewer cores a build step takes about
# its CPU time divided by the cores; the serial window scenarios take their wall time anywhere.
ticks=$(getconf CLK_TCK)
cpu_ticks() {  # user + system time of a shell's finished children (this one's), in clock ticks
  local stat
  read -r -a stat </proc/"${1:-$$}"/stat
  echo $((stat[15] + stat[16]))
}
started=$(date +%s)
step_name= step_wall= step_cpu= times_table=
end_step() {
  [ -n "$step_name" ] || return 0
  local line
  line=$(printf '%6ds wall %6ds CPU  %s' $(($(date +%s) - step_wall)) \
    $((($(cpu_ticks) - step_cpu) / ticks)) "$step_name")
  printf '<== %s\n' "$line"
  times_table+="$line"$'\n'
  step_name=
}
step() {
  end_step
  printf '\n==> %s\n' "$*"
  step_name=$* step_wall=$(date +%s) step_cpu=$(cpu_ticks)
}
summary() {
  end_step
  printf '\nStep times:\n%s%6ds wall %6ds CPU  in all\n' "$times_table" $(($(date +%s) - started)) \
    $(($(cpu_ticks) / ticks))
}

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
xvfb_pid= background_pid=
trap 'summary; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
[ -n "$background_pid" ] && kill -- "-$background_pid" 2>/dev/null || true' EXIT

step "set-up (tools/setup.sh)"
bash tools/setup.sh

step "include graph of src/: no include up the layers, no circle"
python3 tools/include_graph.py

step "build (dev)"
cmake --preset dev >/dev/null
cmake --build build/dev -j"$jobs"

# What needs no display runs in the background, at the lowest priority, while the in-window
# scenarios run: they run one at a time and mostly wait (on 6 cores the Xvfb scenarios took 220 s
# and 28 s of CPU), so with few cores these builds and checks take the time the scenarios leave
# over instead of adding theirs. Their output, with each part's time, is shown when the scenarios
# are done, and a failure there fails the run as before.
step "started in the background: clang-tidy, the macOS check, the asan, tsan, fuzz and package builds"
mkdir -p build
background_log=build/background.log
set -m  # its own process group, so that the exit trap can end all of it
(
  set -euo pipefail
  renice -n 19 -p "$BASHPID" >/dev/null
  part() {  # name, command...: runs it, then says how long it took
    local me=$BASHPID part_wall part_cpu
    part_wall=$(date +%s) part_cpu=$(cpu_ticks "$me")
    printf '\n--> %s\n' "$1"
    "${@:2}"
    printf '<-- %6ds wall %6ds CPU  %s\n' $(($(date +%s) - part_wall)) \
      $((($(cpu_ticks "$me") - part_cpu) / ticks)) "$1"
  }
  configure_and_build() {  # preset, build arguments...
    cmake --preset "$1" "${configure_args[@]}" >/dev/null
    cmake --build "build/$1" -j"$jobs" "${@:2}"
  }
  part "clang-tidy" bash tools/tidy.sh
  part "macOS build, its C++ against macOS's C library surface and its backend against GNUstep's AppKit headers (tools/macos_check.sh)" \
    bash tools/macos_check.sh
  configure_args=()
  part "build (asan)" configure_and_build asan --target karvelqorva_unit_tests
  part "build (tsan)" configure_and_build tsan --target karvelqorva_unit_tests
  part "build (fuzz)" configure_and_build fuzz
  configure_args=(-DKARVELQORVA_PACKAGE_CHECK=ON)
  part "build (package)" configure_and_build package
) >"$background_log" 2>&1 &
background_pid=$!
set +m

step "unit tests (dev)"
ctest --test-dir build/dev --output-on-failure -j"$jobs" --timeout 300 -LE window

step "in-window scenarios under Xvfb (dev)"
flaky='^window\.keys_closing_asks_the_page_first$'
start_xvfb
export GTK_A11Y=none NO_AT_BRIDGE=1
ctest --test-dir build/dev --output-on-failure -j"$jobs" --timeout 300 -L window -E "$flaky"
# The scenario that answers the leave-page dialog by key is given five tries. They were for
# WebKitGTK's own dialog, which now and then took Escape for "leave"; the dialog is now the
# program's own and has passed every run since, and the tries stay until more runs show they are
# no longer needed.
ctest --test-dir build/dev --output-on-failure --timeout 300 -R "$flaky" --repeat until-pass:5

step "waiting for the background: clang-tidy, the macOS check, the asan, tsan, fuzz and package builds"
background_status=0
wait "$background_pid" || background_status=$?
background_pid=
cat "$background_log"
# Its parts in the table; its CPU time also counts in the step during which it ended.
times_table+=$(sed -n 's/^<-- \(.*\)/\1 (in the background)/p' "$background_log")$'\n'
[ "$background_status" -eq 0 ] || { echo "the background's work failed (above)" >&2; exit 1; }

# After the background, on a quiet machine: the Wayland run repeats the window commands ten times to
# catch races with the compositor. Beside the background's compiles on two cores one of those runs
# failed once (a size set just after the window's decorations came back came out 52 px too large),
# which fifty runs on a quiet machine, and thirty beside busy loops, did not show.
step "in-window scenarios under Wayland (headless Weston)"
bash tools/test_wayland.sh

step "unit tests under AddressSanitizer and UBSan"
ASAN_OPTIONS=detect_leaks=1 ./build/asan/tests/karvelqorva_unit_tests --gtest_brief=1

step "unit tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1 ./build/tsan/tests/karvelqorva_unit_tests --gtest_brief=1 \
  --gtest_filter='-*DeathTest*'

step "fuzzers, ${fuzz_seconds}s each"
# As many at a time as there are jobs: each is one process on one core for its seconds.
fuzz() {  # fuzzer, seconds: runs it from an empty corpus, then prints its last lines
  local corpus log status=0
  corpus=$(mktemp -d)
  log=$corpus.log
  "$1" -max_total_time="$2" -rss_limit_mb=2048 -max_len=4096 "$corpus" >"$log" 2>&1 || status=$?
  printf -- '-- %s\n%s\n' "$(basename "$1")" \
    "$(tail -n "$([ "$status" -eq 0 ] && echo 2 || echo 60)" "$log")"
  rm -rf "$corpus" "$log"
  return "$status"
}
export -f fuzz
find build/fuzz/tests/fuzz -maxdepth 1 -name 'fuzz_*' -type f -executable -print0 | sort -z |
  xargs -0 -P "$jobs" -I{} bash -c 'fuzz "$1" "$2"' fuzz {} "$fuzz_seconds"

step "Debian package: validators, lintian, contents and the package kind"
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
bash tools/check_package.sh

end_step
echo "all tests passed"
