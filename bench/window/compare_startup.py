#!/usr/bin/env python3
"""Runs the raw program and the product alternately and prints the medians of the time from
process start to the main frame's load and of the host's RSS after load, with their ratios.

usage: compare_startup.py <raw-binary> <product-binary> [runs]"""
import os
import re
import statistics
import subprocess
import sys


def measure(binary):
    out = subprocess.run([binary], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, GTK_A11Y="none", NO_AT_BRIDGE="1")).stdout
    m = re.search(r"loaded_ms=([\d.]+) rss_mib=([\d.]+)", out)
    if not m:
        raise SystemExit(f"{binary} reported nothing")
    return float(m.group(1)), float(m.group(2))


def main():
    raw, product = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    measure(raw), measure(product)  # warm the caches
    results = {raw: [], product: []}
    for _ in range(runs):
        for binary in (raw, product):
            results[binary].append(measure(binary))
    med = {b: (statistics.median(t for t, _ in r), statistics.median(m for _, m in r))
           for b, r in results.items()}
    print(f"runs: {runs} each, alternating")
    print(f"{'':10} {'start->load ms':>15} {'host RSS MiB':>13}")
    print(f"{'raw':10} {med[raw][0]:15.1f} {med[raw][1]:13.1f}")
    print(f"{'product':10} {med[product][0]:15.1f} {med[product][1]:13.1f}")
    print(f"{'ratio':10} {med[product][0] / med[raw][0]:15.3f} "
          f"{'+%.1f MiB' % (med[product][1] - med[raw][1]):>13}")


if __name__ == "__main__":
    main()
