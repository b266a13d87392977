#!/usr/bin/env python3
"""Samples where the CPU of a call or a key goes, in the raw program and the product (and a plain
window for the editor), with perf: the host process and its web content processes are recorded
for a stretch of one workload, and each process's samples are given as CPU microseconds a call
(or a key), by thread name and function.

Workloads: `sequential` (app|version one at a time through the fetch transport; the raw
program's echo), `message` (the same through the message transport; the raw program's handler
answered by the same script), `guarded` and `guarded_same` (the raw program only: its message
answered by a script in the form of the product's answer, a new one on every call inside a check
of the document's origin; and the same check around the same script), `editor` (59 keys typed into the heavy editor page while two `yes`
run on the same cores, as compare.py's editor rows).

Run it as tools/bench.sh runs compare.py (a display with a window manager, a network namespace
of its own, pinned to two cores), after building the bench programs:
  python3 bench/window/profile.py OUT raw product [--plain-window P] [--only sequential,message]
It leaves OUT/<workload>-<program>.data and .txt (perf report) and prints a summary."""
import argparse
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402

FREQUENCY = 997
SECONDS = 6
ROUNDS = 4  # of the 59 keys, in the editor's profile


def descendants(root):
    """`root` and the pids of its WebKitWebProcess descendants."""
    parents, web = {}, []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                line = f.read()
        except OSError:
            continue
        parents[int(entry)] = int(line.rsplit(")", 1)[1].split()[1])
        if line[line.index("(") + 1:].startswith("WebKitWebProces"):
            web.append(int(entry))
    found = []
    for pid in web:
        p = pid
        while p > 1 and p != root:
            p = parents.get(p, 0)
        if p == root:
            found.append(pid)
    return [root] + found


def threads(pids):
    """{tid: "host" or "web"} of the processes `pids` (the host first)."""
    found = {}
    for n, pid in enumerate(pids):
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                found[int(tid)] = "host" if n == 0 else "web"
        except OSError:
            pass
    return found


def wakeups(pids):
    """{"host"/"web": context switches so far of each process's main thread}: a main thread
    that sleeps in poll() and is woken counts one voluntary switch, so the difference over a
    stretch is how often its loop went round."""
    counts = {}
    for n, pid in enumerate(pids):
        try:
            with open(f"/proc/{pid}/task/{pid}/status") as f:
                text = f.read()
        except OSError:
            continue
        v = int(re.search(r"voluntary_ctxt_switches:\s+(\d+)", text).group(1))
        key = "host" if n == 0 else "web"
        counts[key] = counts.get(key, 0) + v
    return counts


class Recording:
    """perf attached to `pids` for `seconds`, with the main threads' wake-ups over the same
    stretch written beside the data."""

    def __init__(self, pids, data, seconds):
        self.pids, self.data = pids, data
        with open(data + ".tids", "w") as f:
            f.write(" ".join(f"{t}:{w}" for t, w in threads(pids).items()) + f" main:{pids[0]}")
        self.before = wakeups(pids)
        self.proc = record_perf(pids, data, seconds)

    def wait(self):
        self.proc.wait()
        after = wakeups(self.pids)
        with open(self.data + ".wakeups", "w") as f:
            f.write(" ".join(f"{k}:{after.get(k, 0) - v}" for k, v in self.before.items()))


def record_perf(pids, data, seconds):
    return subprocess.Popen(["perf", "record", "-q", "-F", str(FREQUENCY), "--call-graph",
                             "dwarf,16384", "-o", data, "-p", ",".join(map(str, pids)), "--",
                             "sleep", str(seconds)], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def perf_report(data, *args):
    return subprocess.run(["perf", "report", "-i", data, "--stdio", *args], capture_output=True,
                          text=True, timeout=1800).stdout


def report(data, units, unit_name):
    """perf's samples of `data` as CPU us a unit: by process and thread, then the functions of
    the host's main thread and of the web process's main thread with what they call (children),
    and the functions over 1 us a unit by themselves (self)."""
    with open(data + ".tids") as f:
        words = dict(w.split(":") for w in f.read().split() if not w.startswith("main:"))
        f.seek(0)
        main = re.search(r"main:(\d+)", f.read()).group(1)
    per = lambda n: n / FREQUENCY * 1e6 / units  # noqa: E731
    rows = []
    for line in perf_report(data, "--no-children", "--sort", "pid,dso,sym", "-g", "none",
                            "-F", "sample,pid,dso,sym").splitlines():
        m = re.match(r"\s*(\d+)\s+(\d+):(\S.{0,14}?)\s{2,}(\S+)\s+\[.\]\s+(.*)", line)
        if m:
            samples, tid, comm, dso, sym = m.groups()
            rows.append((int(samples), words.get(tid, "?"), tid, comm.strip(), dso, sym.strip()))
    out = [f"{unit_name}s in the recorded stretch: {units:.0f}"]
    if os.path.exists(data + ".wakeups"):
        with open(data + ".wakeups") as f:
            for word in f.read().split():
                where, n = word.split(":")
                out.append(f"{where} main thread woken {int(n) / units:.2f} times a {unit_name}")
    by_thread = {}
    for n, where, tid, comm, _, _ in rows:
        key = (where, tid, comm + (" (main thread)" if tid == main else ""))
        by_thread[key] = by_thread.get(key, 0) + n
    for where in ("host", "web"):
        total = sum(n for (w, _, _), n in by_thread.items() if w == where)
        out.append(f"{where}: {per(total):.1f} us a {unit_name}")
        for (w, tid, comm), n in sorted(by_thread.items(), key=lambda kv: -kv[1]):
            if w == where and per(n) >= 0.5:
                out.append(f"  {comm} [{tid}]: {per(n):.1f}")
    # The main threads' functions with their callees.
    web_mains = {t for (w, t, c), _ in by_thread.items() if w == "web" and c == "WebKitWebProces"}
    for title, tids in (("host main thread", {main}), ("web process main thread", web_mains)):
        total = sum(n for (_, t, _), n in by_thread.items() if t in tids)
        if not total:
            continue
        out.append(f"{title}, with callees (us a {unit_name}; {per(total):.1f} in all):")
        # Percentages of all the recording's CPU time (its event count, in ns).
        text = perf_report(data, "--children", "--sort", "sym", "-g", "none", "--tid",
                           ",".join(tids), "--percent-limit", "0.3")
        ns = float(re.search(r"Event count \(approx.\): (\d+)", text).group(1))
        us = lambda pct: float(pct) / 100 * ns / 1000 / units  # noqa: E731
        for line in text.splitlines():
            m = re.match(r"\s*([\d.]+)%\s+([\d.]+)%\s+\[.\]\s+(.*)", line)
            if m and not m.group(3).startswith("0x"):
                out.append(f"  {us(m.group(1)):7.1f} (self {us(m.group(2)):5.1f})  "
                           f"{m.group(3)[:160]}")
    out.append(f"functions over 1 us a {unit_name} by themselves:")
    for n, where, tid, comm, dso, sym in sorted(rows, reverse=True):
        if per(n) < 1:
            break
        out.append(f"  {per(n):7.1f}  {where} / {comm} / {dso} / {sym}")
    return "\n".join(out)


def profile_loop(binary, workload, data):
    proc = subprocess.Popen([binary, "profile", workload], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, env=compare.ENV)
    proc.stdout.readline()  # loaded_ms=
    # The loop starts 3 s after the (last) load; the product's message loop loads a second page.
    time.sleep(6)
    recorder = Recording(descendants(proc.pid), data, SECONDS)
    recorder.wait()
    out = proc.communicate(timeout=60)[0]
    ms = float(re.search(r"profile_ms=([\d.]+)", out).group(1))
    return SECONDS * 1000 / ms, ms


def profile_editor(server, command, data):
    while not server.posts.empty():
        server.posts.get()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=compare.ENV)
    try:
        server.wait("/ready")
        window = compare.find_window(proc.pid)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=60)
        time.sleep(0.5)
        # The 59 keys typed ROUNDS times, 18 ms apart (about 1.1 s a round unloaded); the
        # recording covers them and the frames after, and is counted as 59 * ROUNDS keys.
        recorder = Recording(descendants(proc.pid), data, 2 + 1.6 * ROUNDS)
        time.sleep(0.3)
        for _ in range(ROUNDS):
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "type", "--delay", "18",
                            compare.TYPED], timeout=60)
        result = server.wait("/result")
        recorder.wait()
    finally:
        proc.terminate()
        proc.wait(timeout=10)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("raw")
    parser.add_argument("product")
    parser.add_argument("--plain-window")
    parser.add_argument("--editor-dir", default="build/bench-editor")
    parser.add_argument("--only", default="sequential,message,editor")
    a = parser.parse_args()
    os.makedirs(a.out, exist_ok=True)
    programs = {"raw": a.raw, "product": a.product}
    for workload in a.only.split(","):
        if workload == "editor":
            server = compare.EditorServer(a.editor_dir)
            commands = {n: [b, "editor", server.url] for n, b in programs.items()}
            if a.plain_window:
                commands["plain"] = [a.plain_window, server.url]
            with compare.BusyYes():
                for name, command in commands.items():
                    data = f"{a.out}/editor-{name}.data"
                    result = profile_editor(server, command, data)
                    text = f"editor {name}: {result}\n" + report(data, ROUNDS * len(compare.TYPED), "key")
                    open(f"{a.out}/editor-{name}.txt", "w").write(text + "\n")
                    print(text, flush=True)
            continue
        for name, binary in programs.items():
            if workload.startswith("guarded") and name != "raw":
                continue  # the raw program's own answer forms
            data = f"{a.out}/{workload}-{name}.data"
            calls, ms = profile_loop(binary, workload, data)
            text = f"{workload} {name}: {ms:.4f} ms a call\n" + report(data, calls, "call")
            open(f"{a.out}/{workload}-{name}.txt", "w").write(text + "\n")
            print(text, flush=True)


if __name__ == "__main__":
    main()
