#!/usr/bin/env python3
"""Runs the raw program and the product alternately with the bridge workload and prints the
medians of every figure side by side, with the product/raw ratio where both have the figure.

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


if __name__ == "__main__":
    main()
