#!/usr/bin/env python3
"""Prints one table from the JSON files that talvo_bench wrote (--benchmark_out)."""

import json
import os
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def show_seconds(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def show_bytes(count):
    if count >= 1024 * 1024:
        return f"{count / (1024 * 1024):.2f} MiB"
    return f"{count / 1024:.1f} KiB"


def shown_name(name):
    """The benchmark's name without the run settings that Google Benchmark appends."""
    parts = [part for part in name.split("/") if not part.startswith(("iterations:", "repeats:"))
             and part not in ("real_time", "manual_time")]
    return "/".join(parts)


def chosen_runs(benchmarks):
    """The median aggregate of a repeated benchmark, or its single run, in file order."""
    medians = {b["run_name"] for b in benchmarks if b.get("aggregate_name") == "median"}
    for bench in benchmarks:
        if bench.get("error_occurred"):
            yield bench
        elif bench["run_name"] in medians:
            if bench.get("aggregate_name") == "median":
                yield bench
        elif bench.get("run_type") == "iteration":
            yield bench


def rows_of(bench):
    name = shown_name(bench["run_name"])
    if bench.get("error_occurred"):
        return [(name, "-", "-", "failed: " + bench.get("error_message", ""))]
    counters = {key: value for key, value in bench.items() if isinstance(value, (int, float)) and key not in (
        "family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
        "iterations", "real_time", "cpu_time")}
    per_iteration = bench["real_time"] * TIME_UNITS[bench["time_unit"]]
    notes = []
    rows = []
    # Per-call percentiles: "p50"/"p99", or "<part>_p50"/"<part>_p99" for a benchmark that
    # times several kinds of call in one run.
    parts = sorted({key[: -len("p50")] for key in counters if key.endswith("p50") and key[: -3] + "p99" in counters})
    median, p99 = show_seconds(per_iteration), "-"
    for part in parts:
        p50_value, p99_value = counters.pop(part + "p50"), counters.pop(part + "p99")
        if part == "":
            median, p99 = show_seconds(p50_value), show_seconds(p99_value)
        else:
            rows.append((f"{name} [{part.rstrip('_')}]", show_seconds(p50_value), show_seconds(p99_value), ""))
    # Memory at idle before memory after the calls.
    ordered = sorted(counters, key=lambda key: (not key.startswith("idle"), "100k" in key))
    for key in ordered:
        value = counters[key]
        if key == "bytes_per_second":
            notes.append(f"{value / (1024 * 1024):.0f} MiB/s")
        elif key == "items_per_second":
            notes.append(f"{value:.3g} items/s")
        elif "_per_" in key:
            notes.append(f"{key.replace('_per_', '/')} {value:.2f}×")
        elif "rss" in key or "heap" in key or key.endswith("bytes"):
            notes.append(f"{key} {show_bytes(value)}")
        else:
            notes.append(f"{key} {value:g}")
    cpu = bench["cpu_time"] * TIME_UNITS[bench["time_unit"]]
    if not parts and bench["cpu_time"] < 0.8 * bench["real_time"]:
        # Wall time well above CPU time: waiting, or other work on the machine.
        notes.append(f"cpu {show_seconds(cpu)}")
    if bench.get("aggregate_name") == "median":
        notes.append(f"median of {bench.get('repetitions', '?')} runs")
    return [(name, median, p99, ", ".join(notes))] + rows


def main(paths):
    rows = [("Benchmark", "Median", "p99", "Notes")]
    loads = []
    for path in paths:
        with open(path) as file:
            results = json.load(file)
        # Other work on the machine inflates wall times; the load at the start says how busy it was.
        loads.append(", ".join(f"{load:.1f}" for load in results["context"].get("load_avg", [])))
        for bench in chosen_runs(results["benchmarks"]):
            rows.extend(rows_of(bench))
    print(f"Load average at the start of each run: {'; '.join(loads)} ({os.cpu_count()} cores)")
    widths = [max(len(row[column]) for row in rows) for column in range(3)]
    for index, row in enumerate(rows):
        print("  ".join(cell.ljust(width) for cell, width in zip(row[:3], widths)) + "  " + row[3])
        if index == 0:
            print("  ".join("-" * width for width in widths) + "  " + "-" * 5)


if __name__ == "__main__":
    main(sys.argv[1:])
