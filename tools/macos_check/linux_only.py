#!/usr/bin/env python3
"""The macOS build's rule for what only Linux has, in the plain C++ files it compiles.

Compiled against Debian's headers with the reshaped ones of tools/macos_check/libc/ first, a file
that includes a header macOS has not would still build here, and a path into Linux's kernel file
systems builds anywhere and fails when it runs. So outside code chosen for Linux (an
"#ifdef __linux__" or "#ifndef __APPLE__" branch, or the "#else" of an "#ifdef __APPLE__"), this
rule refuses each include of a Linux-only header and each string that names a file under /proc or
/sys. Prints each breach and exits 1 if there is one.
"""
import pathlib
import re
import sys

# Headers that macOS has not: glibc's own and the Linux kernel's.
LINUX_HEADERS = {
    "malloc.h", "features.h", "mntent.h", "endian.h", "byteswap.h", "error.h", "argp.h",
    "mcheck.h", "printf.h", "shadow.h", "values.h", "gshadow.h", "pty.h", "utmpx.h",
    "sys/epoll.h", "sys/prctl.h", "sys/inotify.h", "sys/eventfd.h", "sys/signalfd.h",
    "sys/timerfd.h", "sys/sysinfo.h", "sys/sendfile.h", "sys/vfs.h", "sys/statfs.h",
    "sys/auxv.h", "sys/personality.h", "sys/fsuid.h", "sys/klog.h", "sys/memfd.h",
    "sys/fanotify.h", "sys/pidfd.h", "sys/io.h", "sys/raw.h", "sys/swap.h", "sys/sysmacros.h",
}
LINUX_HEADER_FOLDERS = ("linux/", "asm/", "asm-generic/", "bits/", "gnu/", "scsi/")
INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
KERNEL_FILES = re.compile(r'"/(proc|sys)/')
CONDITION = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)')
LINUX = re.compile(r'__linux__|\b__linux\b|__gnu_linux__')
APPLE = re.compile(r'__APPLE__|__MACH__')


def branch(directive, condition):
    """Which OS the body of an #if, #ifdef or #ifndef is for: "linux", "apple" or None."""
    negated = directive == "ifndef" or re.match(r'\s*!\s*defined', condition)
    if LINUX.search(condition):
        return "apple" if negated else "linux"
    if APPLE.search(condition) and not re.search(r'&&|\|\|', condition):
        return "linux" if negated else "apple"
    return None


def breaches(path):
    frames = []  # per open #if: the OS of its current branch
    for number, line in enumerate(path.read_text().splitlines(), 1):
        directive = CONDITION.match(line)
        if directive:
            kind, condition = directive[1], directive[2]
            if kind in ("if", "ifdef", "ifndef"):
                frames.append(branch(kind, condition))
            elif kind == "elif" and frames:
                frames[-1] = None
            elif kind == "else" and frames:
                frames[-1] = {"linux": "apple", "apple": "linux"}.get(frames[-1])
            elif kind == "endif" and frames:
                frames.pop()
            continue
        if "linux" in frames:
            continue
        include = INCLUDE.match(line)
        if include:
            header = include[1]
            if header in LINUX_HEADERS or header.startswith(LINUX_HEADER_FOLDERS):
                yield f"{path}:{number}: <{header}> is Linux's: macOS has no such header"
        if KERNEL_FILES.search(line):
            yield (f"{path}:{number}: /proc and /sys are Linux's: choose the macOS call "
                   f"in src/base/os_calls.cpp")


def main():
    found = [b for name in sys.argv[1:] for b in breaches(pathlib.Path(name))]
    for b in found:
        print("macos check:", b, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
