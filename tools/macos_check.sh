#!/usr/bin/env bash
# The macOS check: compiles every Objective-C++ file of the macOS backend (src/native/cocoa/)
# with clang, ARC and blocks, against GNUstep's AppKit headers, the compatibility header
# tools/macos_check/compat.h (force-included) and the declarations-only WebKit stand-in
# tools/macos_check/WebKit/WebKit.h. Warnings are errors, nil handed on where the SDK requires a
# value among them; then it checks that code which may run off the main thread opens an
# autorelease pool (tools/macos_check/any_thread.py) and that API newer than macOS 11 is guarded
# (tools/macos_check/availability.py). It type-checks; nothing is linked or run.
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
  -isystem "$out/include" -isystem "$gnustep"
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion -Werror
  -Wnullable-to-nonnull-conversion
)

status=0
files=(src/native/cocoa/*.mm)
for file in "${files[@]}"; do
  if ! "$cxx" "${flags[@]}" -c "$file" -o "$out/obj/$(basename "$file").o"; then
    status=1
  fi
done
# Code that may run off the main thread opens an autorelease pool; API newer than macOS 11 is
# used only where @available allows it.
python3 tools/macos_check/any_thread.py src/native/cocoa || status=1
python3 tools/macos_check/availability.py tools/macos_check src/native/cocoa || status=1
[ "$status" -eq 0 ] && echo "macos check: ${#files[@]} files compiled, no warnings"
exit "$status"
