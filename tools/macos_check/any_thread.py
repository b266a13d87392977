#!/usr/bin/env python3
"""The macOS backend's rule for code that runs off the main thread.

Such code has no autorelease pool around it (the run loop's pool is the main thread's), so
whatever it autoreleases would leak. Each function or lambda of src/native/cocoa/ that may run on
another thread carries the comment "// Any thread." right above it, and the first statement of
its body opens a pool ("@autoreleasepool {"). The native interface's own entry point for other
threads, CocoaPlatform::post, must carry the mark. Prints each breach and exits 1 if there is one.
"""
import pathlib
import sys

MARK = "// Any thread."
REQUIRED = ["void CocoaPlatform::post("]


def breaches(path):
    lines = path.read_text().splitlines()
    for number, line in enumerate(lines):
        if line.strip() != MARK:
            continue
        # The body opens at the first line, from the header on, that ends with "{".
        k = number + 1
        while k < len(lines) and not lines[k].rstrip().endswith("{"):
            k += 1
        body = next((l.strip() for l in lines[k + 1:] if l.strip()), "")
        if k >= len(lines) or not body.startswith("@autoreleasepool {"):
            yield f"{path}:{number + 2}: runs off the main thread but opens no autorelease pool"
    for header in REQUIRED:
        for number, line in enumerate(lines):
            if line.startswith(header) and (number == 0 or lines[number - 1].strip() != MARK):
                yield f"{path}:{number + 1}: {header.strip('(')} runs on any thread: mark it {MARK!r}"


def main():
    found = [b for p in sorted(pathlib.Path(sys.argv[1]).glob("*.mm")) for b in breaches(p)]
    for b in found:
        print("macos check:", b, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
