#!/usr/bin/env python3
"""Runs the raw program and the product alternately with the bridge workload and prints the
medians of every figure side by side, with the product/raw ratio where both have the figure, then
the command figures against the raw round trip.

usage: compare_bridge.py <raw-binary> <product-binary> [runs]"""
import os
import re
import statistics
import subprocess
import sys


def measure(binary):
    out = subprocess.run([binary, "roundtrips"], capture_output=True, text=True, timeout=300,
                         env=dict(os.environ, GTK_A11Y="none", NO_AT_BRIDGE="1")).stdout
    figures = {k: float(v) for k, v in re.findall(r"^(\w+)=([\d.]+)$", out, re.M)}
    if "sequential_ms" not in figures:
        raise SystemExit(f"{binary} reported: {out}")
    return figures


def main():
    raw, product = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    results = {raw: [], product: []}
    for _ in range(runs):
        for binary in (raw, product):
            results[binary].append(measure(binary))
    med = {b: {k: statistics.median(r[k] for r in rs if k in r) for k in rs[0]}
           for b, rs in results.items()}
    names = [k for k in med[product] if k != "loaded_ms" and k != "rss_mib"]
    print(f"runs: {runs} each, alternating")
    print(f"{'figure':26} {'raw':>12} {'product':>12} {'ratio':>8}")
    for k in names:
        r, p = med[raw].get(k), med[product][k]
        ratio = f"{p / r:8.3f}" if r else "       -"
        print(f"{k:26} {r if r is not None else '-':>12} {p:>12} {ratio}")
    # Commands against the raw round trip, and what asking the main thread adds to a command.
    base = med[raw]["sequential_ms"]
    commands = [k for k in names if k.startswith("cmd_")]
    if commands:
        print(f"\n{'command':26} {'ms':>12} {'over raw, us':>14}")
        for k in commands:
            print(f"{k:26} {med[product][k]:>12.4f} {(med[product][k] - base) * 1000:>14.1f}")
        main_thread = med[product]["cmd_window_inner_size_ms"] - med[product]["cmd_app_version_ms"]
        print(f"main-thread command over a dispatched one: {main_thread * 1000:.1f} us")


if __name__ == "__main__":
    main()
