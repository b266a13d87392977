#!/usr/bin/env python3
"""The macOS backend's rule for API newer than its minimum system (macOS 11.0).

The stand-in headers mark such API as the SDK does, "API_AVAILABLE(macos(X))" after the
declaration's name. Clang checks those marks only for an Apple target, whose system headers
are not here, so this rule stands in for -Wunguarded-availability-new: each use of a marked name
in src/native/cocoa/ must sit in the branch of an "if (@available(macOS Y, *))" with Y >= X, on
its line or within the three lines before it. Prints each breach and exits 1 if there is one.
"""
import pathlib
import re
import sys

MINIMUM = (11, 0)
MARKED = re.compile(r"\b(\w+)\s*(?:\)\s*)?API_AVAILABLE\(macos\((\d+)\.(\d+)\)\)")
GUARD = re.compile(r"@available\(macOS (\d+)\.(\d+)")


def marked_names(headers):
    names = {}
    for header in headers:
        for match in MARKED.finditer(header.read_text()):
            version = (int(match[2]), int(match[3]))
            if version > MINIMUM:
                names[match[1]] = version
    return names


def breaches(path, names):
    lines = path.read_text().splitlines()
    for number, line in enumerate(lines):
        for name, version in names.items():
            if not re.search(rf"\b{name}\b", line):
                continue
            guards = [tuple(map(int, g)) for l in lines[max(0, number - 3):number + 1]
                      for g in GUARD.findall(l)]
            if not any(g >= version for g in guards):
                yield (f"{path}:{number + 1}: {name} needs macOS {version[0]}.{version[1]}: "
                       f"use it under if (@available(macOS {version[0]}.{version[1]}, *))")


def main():
    checks = pathlib.Path(sys.argv[1])
    names = marked_names(sorted(checks.rglob("*.h")))
    found = [b for p in sorted(pathlib.Path(sys.argv[2]).glob("*.mm")) for b in breaches(p, names)]
    for b in found:
        print("macos check:", b, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
