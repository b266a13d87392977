#!/usr/bin/env python3
"""Runs the raw GTK + WebKitGTK program and the product alternately, discards the warm-up runs,
and prints every figure of the speed and memory goals: the median with its minimum and maximum
for each program, and the product's figure against the raw one.

The product against the raw program is the ratio (or difference) of the two programs' medians;
the runs alternate, so that a machine that slows down or speeds up during them moves both alike.

Typing runs measure three things: the idle CPU of each program while its text field's cursor
blinks, keys typed on a quiet machine, and keys typed while two busy processes hold the cores
(as on a loaded virtual machine or a remote desktop without a GPU). Editor runs type the same
keys into a heavy editor page (a 5,000-line file in the monaco-editor package, at line 2500)
while two `yes` run on the same cores, the raw program, the product and a plain window in turn.
Beside the call and editor rows go the CPU a call (a key) of the host's main thread and of its
web content processes.

usage: compare.py <raw-binary> <product-binary> [--startup-runs N] [--bridge-runs N]
                  [--typing-runs N] [--idle-seconds S] [--warm N] [--editor-runs N]
                  [--editor-dir DIR] [--plain-window PROGRAM] [--only startup,bridge,typing,editor]"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ENV = dict(os.environ, GTK_A11Y="none", NO_AT_BRIDGE="1")


def run(binary, *args, timeout=300):
    out = subprocess.run([binary, *args], capture_output=True, text=True, timeout=timeout,
                         env=ENV).stdout
    figures = {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", out)}
    if "loaded_ms" not in figures:
        raise SystemExit(f"{binary} {' '.join(args)} reported: {out}")
    return figures


TYPED = "The quick brown fox jumps over the lazy dog while typing 59 keys!"[:59]


def cpu_ticks(root):
    """CPU time used so far, in clock ticks, by the process `root` and all its descendants (the
    web and network processes of a web view)."""
    parents, ticks = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
        ticks[int(entry)] = int(fields[11]) + int(fields[12])  # utime + stime
    total = 0
    for pid, t in ticks.items():
        p = pid
        while p > 1 and p != root:
            p = parents.get(p, 0)
        if p == root:
            total += t
    return total


def process_cpu_us(root):
    """[the main thread of process `root`, its WebKitWebProcess descendants]: CPU microseconds
    used so far. The main thread's from /proc/<pid>/task/<pid>/schedstat, in nanoseconds: its
    stat counts 10 ms ticks, which over 59 keys reads in steps of 170 us a key; the web
    processes' from the utime + stime of /proc/<pid>/stat (every thread, also those that ended),
    tens of ms a key."""
    parents, ticks, web = {}, {}, set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                line = f.read()
        except OSError:
            continue
        fields = line.rsplit(")", 1)[1].split()
        parents[int(entry)] = int(fields[1])
        ticks[int(entry)] = int(fields[11]) + int(fields[12])
        if line[line.index("(") + 1:].startswith("WebKitWebProces"):
            web.add(int(entry))
    with open(f"/proc/{root}/task/{root}/schedstat") as f:
        main_us = int(f.read().split()[0]) / 1000
    total = 0
    for pid in web:
        p = pid
        while p > 1 and p != root:
            p = parents.get(p, 0)
        if p == root:
            total += ticks[pid]
    tick_us = 1e6 / os.sysconf("SC_CLK_TCK")
    return [main_us, total * tick_us]


def find_window(pid):
    """The visible X window of process `pid`, once it has one. (A search can come back empty
    while a window manager frames a new window.)"""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True, timeout=60).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    raise SystemExit(f"process {pid} showed no window")


def run_typing(binary, idle_seconds=0.0):
    """Starts `binary` with the typing workload and types into its window through the X server,
    as a person types (18 ms between keys). With `idle_seconds`, first measures the CPU the
    program and its web processes use that long while the focused field's cursor blinks."""
    proc = subprocess.Popen([binary, "typing"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, env=ENV)
    window = find_window(proc.pid)
    time.sleep(1.5)  # the page loads and its field takes the keyboard
    idle = None
    if idle_seconds:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=60)
        time.sleep(1.0)
        t0, c0 = time.monotonic(), cpu_ticks(proc.pid)
        time.sleep(idle_seconds)
        t1, c1 = time.monotonic(), cpu_ticks(proc.pid)
        idle = 100.0 * (c1 - c0) / os.sysconf("SC_CLK_TCK") / (t1 - t0)
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "type", "--delay", "18", TYPED],
                   timeout=60)
    out = proc.communicate(timeout=120)[0]
    figures = {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", out)}
    if "typing_ms" not in figures:
        raise SystemExit(f"{binary} typing reported: {out}")
    if idle is not None:
        figures["idle_cpu_percent"] = idle
    return figures


class EditorServer:
    """The heavy editor page on the programs' origin, http://127.0.0.1:48765/ (run the bench in a
    network namespace of its own): editor.html from bench/window/editor, the editor's files from
    the monaco-editor package installed under `editor_dir`; the page POSTs /ready when it can be
    typed into and /result with its figures."""

    PORT = 48765

    def __init__(self, editor_dir):
        import http.server
        import queue
        import threading
        here = os.path.dirname(os.path.abspath(__file__))
        roots = {"/vs/": os.path.join(editor_dir, "node_modules/monaco-editor/min/vs/"),
                 "/": os.path.join(here, "editor/")}
        self.posts = queue.Queue()
        posts = self.posts

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                path = path.split("?", 1)[0]
                for prefix, root in roots.items():
                    if path.startswith(prefix):
                        return os.path.join(root, path[len(prefix):])
                return ""

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
                posts.put((self.path, body))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.PORT), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.PORT}/editor.html"

    def wait(self, path, timeout=90):
        deadline = time.monotonic() + timeout
        while True:
            got, body = self.posts.get(timeout=max(0.1, deadline - time.monotonic()))
            if got == path:
                return body


def run_editor_typing(server, command):
    """Starts `command` (a program showing `server`'s editor page), types into the editor once it
    is ready and returns the page's figures."""
    while not server.posts.empty():
        server.posts.get()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=ENV)
    try:
        server.wait("/ready")
        window = find_window(proc.pid)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=60)
        time.sleep(0.5)
        cpu0 = process_cpu_us(proc.pid)
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "type", "--delay", "18",
                        TYPED], timeout=60)
        out = server.wait("/result")
        cpu1 = process_cpu_us(proc.pid)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    figures = {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", out)}
    if figures.get("line") != 2500:
        raise SystemExit(f"{command[0]}: the editor's caret is not on line 2500: {out}")
    # The CPU a key, from before the first key to the page's figure (the last frame and its post).
    figures["host_main_us"] = (cpu1[0] - cpu0[0]) / len(TYPED)
    figures["web_us"] = (cpu1[1] - cpu0[1]) / len(TYPED)
    return figures


class BusyYes:
    """Two `yes >/dev/null` on the cores this harness may use, for as long as the block runs."""

    def __enter__(self):
        cores = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
        self.procs = [subprocess.Popen(["taskset", "-c", cores, "yes"], stdout=subprocess.DEVNULL)
                      for _ in range(2)]
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
            p.wait()


class BusyCores:
    """Two processes that spin for as long as the block runs."""

    def __enter__(self):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                      for _ in range(2)]
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
            p.wait()


def alternate(raw, product, args, runs, warm, idle_seconds=0.0):
    """`runs` pairs (raw, product) of figures, after `warm` discarded pairs."""
    pairs = []
    for k in range(warm + runs if runs else 0):
        if args == ["typing"]:
            pair = (run_typing(raw, idle_seconds), run_typing(product, idle_seconds))
        else:
            pair = (run(raw, *args), run(product, *args))
        if k >= warm:
            pairs.append(pair)
        print(f"  {'warm-up' if k < warm else 'run'} {k + 1 - (warm if k >= warm else 0)}",
              file=sys.stderr)
    return pairs


def spread(values):
    return (f"{statistics.median(values):.3f} ({min(values):.3f}-{max(values):.3f})"
            if values else "-")


# The goals: (title, how the product's figure of one pair is compared, goal text, the test).
# A comparison is either a ratio product/raw of a figure both have, a difference of figures, or
# a figure of one program alone.
ROWS = [
    ("start -> main-frame load finished", ("ratio", "startup", "loaded_ms"), "<= 1.05",
     lambda v: v <= 1.05),
    ("host RSS after load, MiB over raw", ("minus", "startup", "rss_mib"), "<= 5",
     lambda v: v <= 5),
    ("sequential invoke, fetch transport", ("ratio", "bridge", "sequential_ms"), "<= 1.05",
     lambda v: v <= 1.05),
    ("the same call as a bare fetch, without the page script", ("cross", "bridge",
     ("sequential_ms", "bare_fetch_ms")), "-", None),
    ("sequential invoke: the host's main-thread CPU a call, us",
     ("ratio", "bridge", "sequential_host_main_us"), "-", None),
    ("sequential invoke: the web content process's CPU a call, us",
     ("ratio", "bridge", "sequential_web_us"), "-", None),
    ("the same as a bare fetch: the host's main-thread CPU a call, us", ("cross", "bridge",
     ("sequential_host_main_us", "bare_fetch_host_main_us")), "-", None),
    ("the same as a bare fetch: the web content process's CPU a call, us", ("cross", "bridge",
     ("sequential_web_us", "bare_fetch_web_us")), "-", None),
    ("16 calls in flight, calls per second", ("ratio", "bridge", "parallel16_calls_per_s"),
     ">= 0.95", lambda v: v >= 0.95),
    ("the same 16 in flight as bare fetches, without the page script", ("cross", "bridge",
     ("parallel16_calls_per_s", "parallel16_bare_fetch_calls_per_s")), "-", None),
    ("bare fetches that also read the two response headers, over without them",
     ("product", "bridge", lambda p: p["parallel16_bare_fetch_headers_calls_per_s"]
      / p["parallel16_bare_fetch_calls_per_s"]), "-", None),
    ("16 in flight: the host's main-thread CPU a call, us",
     ("ratio", "bridge", "parallel16_host_main_us"), "-", None),
    ("16 in flight: the web content process's CPU a call, us",
     ("ratio", "bridge", "parallel16_web_us"), "-", None),
    ("16 in flight: the host's CPU a call on all its threads, us",
     ("ratio", "bridge", "parallel16_host_us"), "-", None),
    ("the same as bare fetches: the host's main-thread CPU a call, us", ("cross", "bridge",
     ("parallel16_host_main_us", "parallel16_bare_fetch_host_main_us")), "-", None),
    ("raw: its echo taking the request's headers from WebKit and answering with a bridge's, "
     "over its plain echo, one at a time",
     ("raw", "bridge", lambda r: r["headed_ms"] / r["sequential_ms"]), "-", None),
    ("raw: the same, 16 in flight",
     ("raw", "bridge", lambda r: r["parallel16_headed_calls_per_s"]
      / r["parallel16_calls_per_s"]), "-", None),
    ("raw: the same, its main thread's CPU a call, us over its plain echo",
     ("raw", "bridge", lambda r: r["parallel16_headed_host_main_us"]
      - r["parallel16_host_main_us"]), "-", None),
    ("message transport round trip", ("ratio", "bridge", "message_ms"), "<= 1.10",
     lambda v: v <= 1.10),
    ("message round trip: the host's main-thread CPU a call, us",
     ("ratio", "bridge", "message_host_main_us"), "-", None),
    ("message round trip: the web content process's CPU a call, us",
     ("ratio", "bridge", "message_web_us"), "-", None),
    ("the same call as a bare message, without invoke()", ("cross", "bridge",
     ("message_ms", "message_bare_ms")), "-", None),
    ("the same as a bare message: the web content process's CPU a call, us", ("cross", "bridge",
     ("message_web_us", "message_bare_web_us")), "-", None),
    ("raw: its message answered through one fixed function, over its evaluated script",
     ("raw", "bridge", lambda r: r["message_function_ms"] / r["message_ms"]), "-", None),
    ("raw: answered by a script that differs on every call, over the same script",
     ("raw", "bridge", lambda r: r["message_new_script_ms"] / r["message_ms"]), "-", None),
    ("raw: answered through the message's reply, over its evaluated script",
     ("raw", "bridge", lambda r: r["message_reply_ms"] / r["message_ms"]), "-", None),
    ("raw: posted through a relay in a script world of its own, over posted directly",
     ("raw", "bridge", lambda r: r["message_relayed_ms"] / r["message_ms"]), "-", None),
    ("raw: relayed and answered by a new guarded script (the product's form until January 2027), "
     "over posted directly and answered by the same script",
     ("raw", "bridge", lambda r: r["message_relayed_guarded_ms"] / r["message_ms"]), "-", None),
    ("raw: relayed and answered through the reply, handed back by an event, over the same",
     ("raw", "bridge", lambda r: r["message_relayed_reply_ms"] / r["message_ms"]), "-", None),
    ("raw: relayed and answered as a one-argument call in the relay's world (the product's form "
     "since January 2027), handed back by an event, over the same",
     ("raw", "bridge", lambda r: r["message_relayed_jsonp_ms"] / r["message_ms"]), "-", None),
    ("raw: a one-argument call that differs on every call, in the page, over the same script",
     ("raw", "bridge", lambda r: r["message_jsonp_ms"] / r["message_ms"]), "-", None),
    ("raw: relayed, the one-argument call in the relay's world: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_relayed_jsonp_web_us"]), "-", None),
    ("raw: relayed, the reply: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_relayed_reply_web_us"]), "-", None),
    ("raw: relayed, the new guarded script: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_relayed_guarded_web_us"]), "-", None),
    ("raw: message answered by the same script each time, ms",
     ("raw", "bridge", lambda r: r["message_ms"]), "-", None),
    ("raw: answered by a script that differs on every call, ms",
     ("raw", "bridge", lambda r: r["message_new_script_ms"]), "-", None),
    ("raw: answered by a new script inside a check of the document's origin, ms",
     ("raw", "bridge", lambda r: r["message_guarded_ms"]), "-", None),
    ("raw: answered by the same script inside that check, ms",
     ("raw", "bridge", lambda r: r["message_guarded_same_ms"]), "-", None),
    ("raw: answered by calling one fixed function with the text as argument, ms",
     ("raw", "bridge", lambda r: r["message_function_ms"]), "-", None),
    ("raw: answered through the message's reply, ms",
     ("raw", "bridge", lambda r: r["message_reply_ms"]), "-", None),
    ("raw: the same script: its main-thread CPU a call, us",
     ("raw", "bridge", lambda r: r["message_host_main_us"]), "-", None),
    ("raw: a new script: its main-thread CPU a call, us",
     ("raw", "bridge", lambda r: r["message_new_script_host_main_us"]), "-", None),
    ("raw: a new guarded script: its main-thread CPU a call, us",
     ("raw", "bridge", lambda r: r["message_guarded_host_main_us"]), "-", None),
    ("raw: the fixed function: its main-thread CPU a call, us",
     ("raw", "bridge", lambda r: r["message_function_host_main_us"]), "-", None),
    ("raw: the reply: its main-thread CPU a call, us",
     ("raw", "bridge", lambda r: r["message_reply_host_main_us"]), "-", None),
    ("raw: the same script: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_web_us"]), "-", None),
    ("raw: a new script: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_new_script_web_us"]), "-", None),
    ("raw: a new guarded script: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_guarded_web_us"]), "-", None),
    ("raw: the same guarded script: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_guarded_same_web_us"]), "-", None),
    ("raw: the fixed function: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_function_web_us"]), "-", None),
    ("raw: the reply: the web process's CPU a call, us",
     ("raw", "bridge", lambda r: r["message_reply_web_us"]), "-", None),
    ("message transport, 1 MiB JSON result, ms",
     ("product", "bridge", lambda p: p["message_json1mib_ms"]), "-", None),
    ("message transport, 16 MiB JSON result, ms",
     ("product", "bridge", lambda p: p["message_json16mib_ms"]), "-", None),
    ("1 MiB JSON result", ("ratio", "bridge", "json1mib_ms"), "<= 1.05", lambda v: v <= 1.05),
    ("16 MiB bytes round trip", ("ratio", "bridge", "bytes16mib_ms"), "<= 1.00",
     lambda v: v <= 1.00),
    ("main-thread command over a dispatched one, us",
     ("product", "bridge", lambda p: (p["cmd_window_inner_size_ms"] - p["cmd_app_version_ms"])
      * 1000), "< 50", lambda v: v < 50),
    ("59 keys typed (18 ms apart): first key to the last one painted",
     ("ratio", "typing", "typing_ms"), "<= 1.10", lambda v: v <= 1.10),
    ("the same 59 keys with two busy processes on the cores",
     ("ratio", "typing_busy", "typing_ms"), "<= 1.10", lambda v: v <= 1.10),
    ("59 keys in a 5,000-line editor at line 2500, two `yes` on the cores, ms",
     ("ratio", "editor_busy", "typing_ms"), "-", None),
    ("the same: the host's main-thread CPU a key, us",
     ("ratio", "editor_busy", "host_main_us"), "-", None),
    ("the same: the web content process's CPU a key, us",
     ("ratio", "editor_busy", "web_us"), "-", None),
    ("the same: the product over a plain WebKitGTK window (plain-window)",
     ("plain", "editor_busy", "typing_ms"), "-", None),
    ("the same over the plain window: the host's main-thread CPU a key, us",
     ("plain", "editor_busy", "host_main_us"), "-", None),
    ("the same over the plain window: the web content process's CPU a key, us",
     ("plain", "editor_busy", "web_us"), "-", None),
    ("idle with a blinking text cursor, CPU % (with the web processes), points over raw",
     ("minus", "typing", "idle_cpu_percent"), "<= 2", lambda v: v <= 2),
    ("image|new 1024 x 1024 with its body made once, ms",
     ("product", "bridge", lambda p: p["cmd_image_new_1024_host_ms"]),
     "<= 60", lambda v: v <= 60),
    ("image|new's body carried to the host, over the raw program carrying the same body",
     ("cross", "bridge", ("image_body_ms", "cmd_image_new_1024_host_ms")), "-", None),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("raw")
    parser.add_argument("product")
    parser.add_argument("--startup-runs", type=int, default=21)
    parser.add_argument("--bridge-runs", type=int, default=9)
    parser.add_argument("--typing-runs", type=int, default=7)
    parser.add_argument("--idle-seconds", type=float, default=5.0)
    parser.add_argument("--warm", type=int, default=1)
    parser.add_argument("--editor-runs", type=int, default=7)
    parser.add_argument("--editor-dir", default="build/bench-editor",
                        help="where `npm install monaco-editor` was run")
    parser.add_argument("--plain-window", help="a plain WebKitGTK window program: PROGRAM URL")
    parser.add_argument("--only", help="only these workloads, comma-separated: "
                        "startup,bridge,typing,editor")
    a = parser.parse_args()
    only = set(a.only.split(",")) if a.only else {"startup", "bridge", "typing", "editor"}
    if not os.path.isdir(os.path.join(a.editor_dir, "node_modules/monaco-editor")):
        print(f"no monaco-editor under {a.editor_dir}: the editor rows are left out",
              file=sys.stderr)
        a.editor_runs = 0
    if "startup" not in only:
        a.startup_runs = 0
    if "bridge" not in only:
        a.bridge_runs = 0
    if "typing" not in only:
        a.typing_runs = 0
    if "editor" not in only:
        a.editor_runs = 0

    print(f"start-up: {a.startup_runs} pairs", file=sys.stderr)
    pairs = {"startup": alternate(a.raw, a.product, [], a.startup_runs, a.warm)}
    print(f"bridge: {a.bridge_runs} pairs", file=sys.stderr)
    pairs["bridge"] = alternate(a.raw, a.product, ["roundtrips"], a.bridge_runs, a.warm)
    print(f"typing: {a.typing_runs} pairs", file=sys.stderr)
    pairs["typing"] = (alternate(a.raw, a.product, ["typing"], a.typing_runs, a.warm,
                                 a.idle_seconds) if a.typing_runs else [])
    print(f"typing beside two busy processes: {a.typing_runs} pairs", file=sys.stderr)
    with BusyCores():
        pairs["typing_busy"] = (alternate(a.raw, a.product, ["typing"], a.typing_runs, a.warm)
                                if a.typing_runs else [])

    pairs["editor_busy"] = []
    pairs["plain_editor_busy"] = []
    if a.editor_runs:
        print(f"editor typing beside two busy processes: {a.editor_runs} runs of each",
              file=sys.stderr)
        server = EditorServer(a.editor_dir)
        commands = [[a.raw, "editor", server.url], [a.product, "editor", server.url]]
        if a.plain_window:
            commands.append([a.plain_window, server.url])
        with BusyYes():
            for k in range(a.warm + a.editor_runs):
                # Each run in turn, its first program a different one each time.
                order = [(k + j) % len(commands) for j in range(len(commands))]
                got = {j: run_editor_typing(server, commands[j]) for j in order}
                if k >= a.warm:
                    pairs["editor_busy"].append((got[0], got[1]))
                    if a.plain_window:
                        pairs["plain_editor_busy"].append((got[2], got[1]))
                print(f"  {'warm-up' if k < a.warm else 'run'} {k + 1}: "
                      + " ".join(f"{got[j]['typing_ms']:.0f}" for j in range(len(commands))),
                      file=sys.stderr)

    print(f"pairs: start-up {a.startup_runs}, bridge {a.bridge_runs}, typing {a.typing_runs} "
          f"(idle CPU over {a.idle_seconds:g} s), typing beside busy cores {a.typing_runs}, "
          f"after {a.warm} warm-up "
          f"pair(s) each; editor typing beside two busy processes {a.editor_runs} "
          "(raw, product and plain window in turn); median (min-max)")
    print("| figure | goal | raw | product | product vs raw (of the medians) | met |")
    print("|---|---|---|---|---|---|")
    for title, (kind, workload, figure), goal, met in ROWS:
        if kind == "plain":  # the product against the plain window, in the same column as raw
            kind, workload = "ratio", "plain_" + workload
        ps = pairs[workload]
        if not ps:  # not measured (--typing-runs 0, as under Wayland, where xdotool cannot type)
            continue
        if kind in ("product", "raw"):
            values = [figure(p if kind == "product" else r) for r, p in ps]
            raw_text, product_text = "-", spread(values)
            value = statistics.median(values)
        else:
            raw_figure, product_figure = figure if kind == "cross" else (figure, figure)
            raws = [r[raw_figure] for r, _ in ps]
            products = [p[product_figure] for _, p in ps]
            raw_text, product_text = spread(raws), spread(products)
            value = (statistics.median(products) / statistics.median(raws) if kind != "minus"
                     else statistics.median(products) - statistics.median(raws))
        verdict = "-" if met is None else "yes" if met(value) else "no"
        print(f"| {title} | {goal} | {raw_text} | {product_text} | {value:.3f} | {verdict} |")


if __name__ == "__main__":
    main()
