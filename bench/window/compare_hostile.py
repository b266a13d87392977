#!/usr/bin/env python3
"""Runs the product once per attack of the hostile workload, alternating with an idle run, and
prints for each attack the median (min, max) of how much it raised the host's peak memory over
the idle host, of the longest wait for the host's main thread, and of the longest trivial call
the page made while the attack was under way (which includes the page's own work on it).

usage: compare_hostile.py <product-binary> [runs] [attack...]

The attacks of a frame sending 1 GiB headers (frame_header_*) and the flood of refused texts
(message_not_object_300k) run only when named: each of the first needs several GiB."""
import os
import re
import statistics
import subprocess
import sys

ATTACKS = ["fetch_wrong_key_64", "fetch_over_limit_64", "fetch_refused_30", "fetch_accepted_30",
           "message_wrong_key_30", "message_over_limit_64"]


def measure(binary, attack):
    out = subprocess.run([binary, "hostile", attack], capture_output=True, text=True, timeout=300,
                         env=dict(os.environ, GTK_A11Y="none", NO_AT_BRIDGE="1")).stdout
    figures = {k: float(v) for k, v in re.findall(r"^(\w+)=([\d.]+)$", out, re.M)}
    if not {"peak_mib", "longest_trivial_ms", "longest_main_wait_ms"} <= figures.keys():
        raise SystemExit(f"{attack} reported: {out}")
    return figures


def spread(values):
    return f"{statistics.median(values):8.1f} ({min(values):.1f}, {max(values):.1f})"


def main():
    product = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    attacks = sys.argv[3:] or ATTACKS
    idle, seen = [], {a: [] for a in attacks}
    for _ in range(runs):
        for attack in attacks:
            idle.append(measure(product, "idle"))
            seen[attack].append(measure(product, attack))
    base_peak = statistics.median(r["peak_mib"] for r in idle)
    print(f"runs: {runs} per attack, each after an idle run; median (min, max)")
    print(f"idle host: peak {spread([r['peak_mib'] for r in idle])} MiB, "
          f"main thread held {spread([r['longest_main_wait_ms'] for r in idle])} ms, "
          f"trivial call {spread([r['longest_trivial_ms'] for r in idle])} ms")
    print(f"{'attack':24} {'peak rise, MiB':>26} {'main thread held, ms':>26} "
          f"{'trivial call, ms':>26}")
    for attack, results in seen.items():
        rise = [r["peak_mib"] - base_peak for r in results]
        held = [r["longest_main_wait_ms"] for r in results]
        call = [r["longest_trivial_ms"] for r in results]
        print(f"{attack:24} {spread(rise):>26} {spread(held):>26} {spread(call):>26}")


if __name__ == "__main__":
    main()
