#!/usr/bin/env bash
# The macOS check, in two parts; it type-checks (clang -fsyntax-only for the plain C++), nothing is
# linked or run.
#
# The plain C++ of the macOS build (every file CMake compiles there: src/base, src/config,
# src/bridge, src/native/*.cpp, src/commands, src/app, tools/info_plist.cpp and tools/embed.cpp)
# is compiled with __APPLE__ and __MACH__ defined and Linux's __linux__, __unix__ and __ELF__
# not, so the code's own macOS branches are the ones compiled, and Boost takes its macOS paths as
# on a Mac. Alone that would prove little: Debian's glibc and libstdc++ declare all that Linux has.
# So the headers of tools/macos_check/libc/ are read first: each wraps Debian's header of its
# name and reshapes it to what macOS declares (written from Apple's manual pages and
# documentation): what macOS lacks is hidden (CLOCK_BOOTTIME, getentropy in <unistd.h>,
# getrandom, pipe2, ...), what differs is declared as macOS has it (pthread_setname_np names the
# calling thread), what Apple's C++ library marks unavailable at macOS 11 is marked so
# (floating-point std::to_chars, before 13.3), and the Apple-only headers the program uses hold
# their declarations. What a compile cannot see is the rule tools/macos_check/linux_only.py:
# headers macOS has not at all (<malloc.h>, <linux/...>, <sys/epoll.h>, ...) and paths into
# /proc and /sys, outside code chosen for Linux. A real Apple target (clang -target
# arm64-apple-macos11) would need Apple's SDK, which is not here. What this does not see: a glibc
# extension the stand-ins do not hide; Boost.Asio's kqueue reactor (BOOST_ASIO_DISABLE_KQUEUE:
# it is Asio's code, and <sys/event.h> is not stood in for). The generated data files
# (icon_data.cpp, page_scripts_data.cpp, assets_data.cpp) are tools/embed.cpp's output: arrays.
#
# The Objective-C++ of the macOS backend (src/native/cocoa/*.mm) is compiled with clang, ARC and
# blocks, against GNUstep's AppKit headers, the compatibility header tools/macos_check/compat.h
# (force-included), the declarations-only WebKit stand-in tools/macos_check/WebKit/WebKit.h and
# the same C library stand-ins, and the Linux-only rule reads it too. Warnings are errors, nil
# handed on where the SDK requires a value among them; then it checks that code which may run off
# the main thread opens an autorelease pool (tools/macos_check/any_thread.py) and that API newer
# than macOS 11 is guarded (tools/macos_check/availability.py).
#
# The files are compiled in parallel, KARVELQORVA_MACOS_CHECK_JOBS at once (the processors, at
# most 6).
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=${KARVELQORVA_MACOS_CHECK_CXX:-$(command -v clang++-14 || command -v clang++ || true)}
[ -n "$cxx" ] || { echo "macos check: clang++ is missing (clang)" >&2; exit 1; }
gnustep=/usr/include/GNUstep
gcc_objc="$(gcc -print-file-name=include)/objc"
[ -d "$gnustep/AppKit" ] || { echo "macos check: GNUstep's AppKit headers are missing (libgnustep-gui-dev)" >&2; exit 1; }
[ -f "$gcc_objc/runtime.h" ] || { echo "macos check: the Objective-C runtime headers are missing (libobjc-12-dev)" >&2; exit 1; }
[ -f /usr/include/Block.h ] || { echo "macos check: Block.h is missing (libblocksruntime-dev)" >&2; exit 1; }

out=build/macos-check
rm -rf "$out"
mkdir -p "$out/include/objc" "$out/obj"

# The Objective-C runtime's headers as GNUstep includes them. Two gaps are filled here, in the
# build folder: GNUstep asks for <objc/blocks_runtime.h>, which is Block.h on Debian; and the GNU
# runtime's inline object_getClass reads `object->class_pointer`, which clang refuses on `id`
# (GCC accepts it), so that one line goes through a bridged cast.
for header in "$gcc_objc"/*.h; do ln -s "$header" "$out/include/objc/"; done
rm "$out/include/objc/runtime.h"
sed 's/return object->class_pointer;/return ((struct objc_object *)(__bridge void *)object)->class_pointer;/' \
  "$gcc_objc/runtime.h" >"$out/include/objc/runtime.h"
grep -q '__bridge void' "$out/include/objc/runtime.h" || { echo "macos check: runtime.h changed" >&2; exit 1; }
echo '#include <Block.h>' >"$out/include/objc/blocks_runtime.h"

# GNUstep's headers say nothing of nullability; the SDK's do. The values the backend reads that
# may be nil get the SDK's `nullable` in copies of their headers here, found before GNUstep's, so
# that -Wnullable-to-nonnull-conversion sees one handed on where a value is required.
mkdir -p "$out/include/AppKit"
nullable() {  # header, declaration as GNUstep writes it, the same declaration made nullable
  local copy="$out/include/AppKit/$1"
  [ -f "$copy" ] || cp "$gnustep/AppKit/$1" "$copy"
  grep -qF -- "$2" "$copy" || { echo "macos check: $1 changed: no '$2'" >&2; exit 1; }
  DECLARATION="$2" NULLABLE="$3" perl -0pi -e 's/\Q$ENV{DECLARATION}\E/$ENV{NULLABLE}/' "$copy"
}
nullable NSView.h '- (NSWindow*) window;' '- (nullable NSWindow*) window;'
nullable NSWindow.h '- (NSScreen*) screen;' '- (nullable NSScreen*) screen;'
nullable NSWindow.h '- (id) contentView;' '- (nullable id) contentView;'
nullable NSScreen.h '+ (NSScreen*) mainScreen;' '+ (nullable NSScreen*) mainScreen;'
nullable NSEvent.h '- (NSWindow *) window;' '- (nullable NSWindow *) window;'

# The backend sees only the layers it uses, as in the CMake build: a folder per layer holding a
# link to it.
for layer in native config base; do
  mkdir -p "$out/layers/$layer"
  ln -sfn "$PWD/src/$layer" "$out/layers/$layer/$layer"
done

flags=(
  -std=c++20 -x objective-c++ -fobjc-runtime=gnustep-2.0 -fobjc-arc -fblocks -fexceptions
  -DGNUSTEP -DGNUSTEP_BASE_LIBRARY=1 -DGNU_GUI_LIBRARY=1 -DGNU_RUNTIME=1 -DKQ_THREAD_CHECKS=1
  -include tools/macos_check/compat.h
  -I"$out/layers/native" -I"$out/layers/config" -I"$out/layers/base" -Itools/macos_check
  -isystem tools/macos_check/libc -isystem "$out/include" -isystem "$gnustep"
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion -Werror
  -Wnullable-to-nonnull-conversion
)

jobs=${KARVELQORVA_MACOS_CHECK_JOBS:-$(nproc)}
[ -n "${KARVELQORVA_MACOS_CHECK_JOBS:-}" ] || [ "$jobs" -le 6 ] || jobs=6

# The plain C++, as the macOS build compiles it. Each file sees every layer here; the layers'
# boundaries are the CMake build's to hold, on every system.
for layer in bridge commands app; do
  mkdir -p "$out/layers/$layer"
  ln -sfn "$PWD/src/$layer" "$out/layers/$layer/$layer"
done
cpp_flags=(
  -std=c++20 -fsyntax-only -U__linux__ -U__linux -Ulinux -U__gnu_linux__ -U__unix__ -U__unix
  -Uunix -U__ELF__ -D__APPLE__=1 -D__MACH__=1 -DBOOST_ASIO_DISABLE_KQUEUE
  -isystem tools/macos_check/libc
  -I"$out/layers/base" -I"$out/layers/config" -I"$out/layers/bridge" -I"$out/layers/native"
  -I"$out/layers/commands" -I"$out/layers/app"
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion -Werror
)
cpp_files=(src/base/*.cpp src/config/*.cpp src/native/*.cpp src/app/*.cpp
           tools/info_plist.cpp tools/embed.cpp)
mapfile -t -O "${#cpp_files[@]}" cpp_files < <(find src/bridge src/commands -name '*.cpp' | sort)

status=0
printf '%s\0' "${cpp_files[@]}" | xargs -0 -n 1 -P "$jobs" "$cxx" "${cpp_flags[@]}" || status=1
"$cxx" "${cpp_flags[@]}" -x c++ src/config/build_settings.cpp.in || status=1
cpp_headers=()
mapfile -t cpp_headers < <(find src/base src/config src/bridge src/commands src/app \
                           src/native -maxdepth 1 -name '*.hpp' | sort)
mapfile -t -O "${#cpp_headers[@]}" cpp_headers < <(find src/bridge src/commands -mindepth 2 \
                                                   -name '*.hpp' | sort)
python3 tools/macos_check/linux_only.py "${cpp_files[@]}" "${cpp_headers[@]}" src/native/cocoa/* ||
  status=1

files=(src/native/cocoa/*.mm)
# shellcheck disable=SC2016  # expanded by the inner shell
printf '%s\0' "${files[@]}" | xargs -0 -I{} -P "$jobs" bash -c \
  '"${@:2}" -c "$1" -o "$0/$(basename "$1").o"' "$out/obj" {} "$cxx" "${flags[@]}" || status=1
# Code that may run off the main thread opens an autorelease pool; API newer than macOS 11 is
# used only where @available allows it.
python3 tools/macos_check/any_thread.py src/native/cocoa || status=1
python3 tools/macos_check/availability.py tools/macos_check src/native/cocoa || status=1
[ "$status" -eq 0 ] &&
  echo "macos check: $((${#cpp_files[@]} + 1)) C++ and ${#files[@]} Objective-C++ files compiled, no warnings"
exit "$status"
