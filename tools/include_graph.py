#!/usr/bin/env python3
"""Checks the include graph of src/: no include points up the layers, and no circle of includes.

The build holds the layers already (a layer reaches only the headers of those it links); this adds
what it cannot see: a circle of headers inside one layer, and the backends and the macOS sources,
which the build here does not compile as a whole. Exits 1 and names each fault.
"""
import pathlib
import re
import sys

# Each layer and the layers it may include, as the build links them (CMakeLists.txt).
USES = {
    "base": set(),
    "config": {"base"},
    "bridge": {"config", "base"},
    "native": {"config", "base"},
    "native/gtk": {"native", "config", "base"},
    "native/cocoa": {"native", "config", "base"},
    "commands": {"bridge", "native", "config", "base"},
    "app": {"commands", "bridge", "native", "config", "base"},
}
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s+"([^"]+)"', re.M)


def layer_of(path):
    """The layer of a path relative to src/ ("native/gtk/gtk_window.cpp" -> "native/gtk")."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) > 2 and "/".join(parts[:2]) in USES:
        return "/".join(parts[:2])
    return parts[0]


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    files = {
        p.relative_to(src).as_posix(): p
        for p in src.rglob("*")
        if p.suffix in {".hpp", ".cpp", ".mm", ".h"}
    }
    faults = []
    edges = {}
    for name, path in sorted(files.items()):
        own = layer_of(name)
        targets = []
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if included not in files:
                continue  # generated (build settings, embedded data) or a system header
            to = layer_of(included)
            if own in USES and to != own and to not in USES[own]:
                faults.append(f"{name}: includes {included}, {own} may not use {to}")
            targets.append(included)
        edges[name] = targets

    # Circles: a depth-first walk that meets a file still on its path.
    state = {}
    path = []

    def walk(node):
        state[node] = "open"
        path.append(node)
        for to in edges.get(node, []):
            if state.get(to) == "open":
                faults.append("circle: " + " -> ".join(path[path.index(to):] + [to]))
            elif to not in state:
                walk(to)
        path.pop()
        state[node] = "done"

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in state:
            walk(node)

    for fault in faults:
        print(fault, file=sys.stderr)
    if not faults:
        print(f"include graph: {len(files)} files, no include up the layers, no circle")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
