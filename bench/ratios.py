#!/usr/bin/env python3
"""Pairs the engine's figures with their limits and SQLite from one benchmark run.

usage: ratios.py RUN.json [MEMORY.json]

Benchmarks are named <operation>/<engine|limit|sqlite>/<records>. A ratio is engine time over
reference time, so below 1 the engine is faster. The goals apply at 1M records.
"""
import json
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# operation: (label, reference the goal is against, most the ratio may be)
GOALS = {
    "count": ("open + count by type", "limit", 1.2),
    "locate": ("locate first of a type", None, None),
    "append": ("append one record", "sqlite", 1.0),
    "replace": ("replace TITLE", "sqlite", 1.0),
    "pack": ("delete one + pack", "limit", 1.5),
    "type_titles": ("titles of one type", "limit", 1.5),
    "title_order": ("titles in title order", "limit", 1.2),
    "export": ("export to text, screen echo", "limit", 2.0),
    "listing": ("listing bytes", "limit", 2.0),
}
GOAL_SIZE = 1_000_000


def load(path):
    with open(path) as f:
        run = json.load(f)
    figures = {}
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        if len(parts) < 3 or not parts[2].isdigit():
            continue  # not one of the paired benchmarks (e.g. the index's own ones)
        op, impl, size = parts[:3]
        figures[(op, impl, int(size))] = {
            "ms": b["real_time"] * UNIT_MS[b["time_unit"]],
            "items": b.get("items"),
            "checksum": b.get("checksum"),
        }
    return figures


def show_time(ms):
    if ms is None:
        return "-"
    if ms < 1:
        return f"{ms * 1000:.1f} us"
    return f"{ms:.2f} ms" if ms < 1000 else f"{ms / 1000:.2f} s"


def report(figures):
    sizes = sorted({size for (_, _, size) in figures})
    for size in sizes:
        print(f"== {size} records ==")
        print(f"{'operation':24} {'engine':>11} {'limit':>11} {'eng/lim':>8} "
              f"{'sqlite':>11} {'eng/sql':>8}  goal")
        for op, (label, goal_ref, goal_max) in GOALS.items():
            engine = figures.get((op, "engine", size))
            if engine is None:
                continue
            limit = figures.get((op, "limit", size))
            sqlite = figures.get((op, "sqlite", size))
            ratios = {}
            for name, ref in (("limit", limit), ("sqlite", sqlite)):
                ratios[name] = engine["ms"] / ref["ms"] if ref and ref["ms"] > 0 else None
            goal = ""
            if goal_ref:
                goal = f"<= {goal_max:g}x {goal_ref}"
                r = ratios[goal_ref]
                if size == GOAL_SIZE and r is not None:
                    goal += "  MET" if r <= goal_max else "  MISSED"
            fmt = lambda r: "-" if r is None else f"{r:.2f}"
            print(f"{label:24} {show_time(engine['ms']):>11} "
                  f"{show_time(limit['ms'] if limit else None):>11} {fmt(ratios['limit']):>8} "
                  f"{show_time(sqlite['ms'] if sqlite else None):>11} {fmt(ratios['sqlite']):>8}  "
                  f"{goal}")
            synced = figures.get((op, "limit_fsync", size))
            if synced:
                print(f"{'  beside limit + fsync':24} {'':>11} {show_time(synced['ms']):>11} "
                      f"{engine['ms'] / synced['ms']:>8.2f}")
            for name, ref in (("limit", limit), ("sqlite", sqlite)):
                if ref and engine["items"] is not None and ref["items"] is not None:
                    if (engine["items"], engine["checksum"]) != (ref["items"], ref["checksum"]):
                        print(f"  ! {op}: engine gave {engine['items']:.0f} items "
                              f"(checksum {engine['checksum']:.0f}), {name} "
                              f"{ref['items']:.0f} (checksum {ref['checksum']:.0f})")
        print()


def report_memory(path):
    print("== peak resident memory ==")
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            m = json.loads(line)
            print(f"{m['operation']:6} at {m['records']} records: peak {m['peak_rss_kb'] / 1024:.1f} MiB"
                  f" (before {m['rss_before_kb'] / 1024:.1f} MiB; table file "
                  f"{m['table_bytes'] / 1048576:.1f} MiB); own memory (RssAnon) peak "
                  f"{m['peak_anon_kb'] / 1024:.1f} MiB (before {m['anon_before_kb'] / 1024:.1f} MiB)"
                  + ("" if m["peak_reset"] else "  [peak not reset: includes set-up]"))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    report(load(sys.argv[1]))
    if len(sys.argv) == 3:
        report_memory(sys.argv[2])


if __name__ == "__main__":
    main()
