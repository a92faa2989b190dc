#!/usr/bin/env python3
"""Pairs the engine's figures with their limits and SQLite from one benchmark run.

usage: ratios.py RUN.json [MEMORY.json]

Benchmarks are named <operation>/<engine|limit|limit_fsync|sqlite>/<records>, each run several
times (--benchmark_repetitions). A figure is the median of its repetitions, shown with their
spread (lowest to highest, as a percentage of the median): the page cache of a shared machine
drifts from run to run. A ratio is engine median over reference median, so below 1 the engine is
faster. The goals apply at 1M records and are marked MET or MISSED.
"""
import json
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# operation: (label, reference the goal is against ("absolute": a time), most allowed)
GOALS = {
    "count": ("open + count by type", "limit", 1.2),
    "reopen": ("reopen held, other order", "absolute", 1.0),  # milliseconds
    "locate": ("locate first of a type", None, None),
    "goto": ("go to a picked record", None, None),
    # Durable when they return: against SQLite in WAL with synchronous=FULL, one transaction each;
    # then the same with every sync left out (SQLite with synchronous=OFF): the cost of durability.
    "append": ("append one record", "sqlite", 1.0),
    "append_nosync": ("  the same, no syncs", None, None),
    "replace": ("replace TITLE", "sqlite", 1.0),
    "replace_nosync": ("  the same, no syncs", None, None),
    # A safe pack must make its files durable: its goal is against the limit with its fsync.
    "pack": ("delete one + pack", "limit_fsync", 1.5),
    "type_titles": ("picker list, one type", "limit", 1.5),
    "title_order": ("picker list, title order", "limit", 1.5),
    "export": ("export to text, screen echo", "limit", 2.0),
    "listing": ("listing bytes", "limit", 2.0),
    "find": ("find, as the screen runs it", "limit", 1.2),
    "jump_all": ("jump in \"*\", one key", "absolute", 1.0),  # milliseconds
    "jump_type": ("jump in one type, no match", "limit", 1.2),
    "find_command": ("folian-admin find, command", "grep", 1.5),
    "export_csv": ("folian-admin export, CSV", "limit", 1.5),
    "import_csv": ("import CSV, empty catalog", "limit", 2.0),
    # 1,000 rows into the catalog of that size, against 1,000 single appends of the same records.
    "import_small": ("import 1,000 rows", "appends", 3.0),
    # The change form's first entry with its trash write, against an UPDATE and an INSERT into
    # a history table in one transaction, synchronous=FULL.
    "trash_replace": ("replace TITLE + trash", "sqlite", 1.0),
    # Against tar czf + sha256sum of the same files, and tar xzf + the same check.
    "backup": ("folian-admin backup", "tar", 1.5),
    "restore": ("folian-admin restore", "tar", 1.5),
}
GOAL_SIZE = 1_000_000


def load(path):
    with open(path) as f:
        run = json.load(f)
    runs = {}
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        if len(parts) < 3 or not parts[2].isdigit():
            continue  # not one of the paired benchmarks (e.g. the index's own ones)
        op, impl, size = parts[:3]
        entry = runs.setdefault((op, impl, int(size)), {"times": [], "results": set()})
        entry["times"].append(b["real_time"] * UNIT_MS[b["time_unit"]])
        entry["results"].add((b.get("items"), b.get("checksum")))
    figures = {}
    for key, entry in runs.items():
        times = entry["times"]
        median = statistics.median(times)
        figures[key] = {
            "ms": median,
            "spread": (max(times) - min(times)) / median * 100 if median > 0 else 0.0,
            "runs": len(times),
            "results": entry["results"],
        }
    return figures


def show_time(ms):
    if ms is None:
        return "-"
    if ms < 1:
        return f"{ms * 1000:.1f} us"
    return f"{ms:.2f} ms" if ms < 1000 else f"{ms / 1000:.2f} s"


def show(fig):
    if fig is None:
        return f"{'-':>19}"
    return f"{show_time(fig['ms']):>11} ±{fig['spread'] / 2:4.0f}%"


def report(figures):
    sizes = sorted({size for (_, _, size) in figures})
    for size in sizes:
        print(f"== {size} records (medians; ± half the spread of the repetitions) ==")
        print(f"{'operation':26} {'engine':>19} {'limit':>19} {'eng/lim':>8} "
              f"{'sqlite':>19} {'eng/sql':>8}  goal")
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
            if goal_ref == "absolute":
                goal = f"< {goal_max:g} ms"
                if size == GOAL_SIZE:
                    goal += "  MET" if engine["ms"] < goal_max else "  MISSED"
            elif goal_ref:
                goal = f"<= {goal_max:g}x {goal_ref}"
                ref = figures.get((op, goal_ref, size))
                r = engine["ms"] / ref["ms"] if ref and ref["ms"] > 0 else None
                if size == GOAL_SIZE and r is not None:
                    goal += "  MET" if r <= goal_max else "  MISSED"
            fmt = lambda r: "-" if r is None else f"{r:.2f}"
            print(f"{label:26} {show(engine)} {show(limit)} {fmt(ratios['limit']):>8} "
                  f"{show(sqlite)} {fmt(ratios['sqlite']):>8}  {goal}")
            for other in ("limit_fsync", "appends", "grep"):
                ref = figures.get((op, other, size))
                if ref:
                    print(f"{'  beside ' + other.replace('_', ' + '):26} {'':>19} {show(ref)} "
                          f"{engine['ms'] / ref['ms']:>8.2f}")
            for name, ref in (("limit", limit), ("sqlite", sqlite)):
                if ref is None:
                    continue
                results = engine["results"] | ref["results"]
                # A reference that writes bytes of its own gives no checksum: its items count.
                if any(checksum is None for _, checksum in results):
                    results = {(items, None) for items, _ in results}
                if len(results) > 1 and all(items is not None for items, _ in results):
                    print(f"  ! {op}: engine and {name} disagree: {sorted(results)}")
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
            if m["operation"] == "import":
                budget = 2 * m["table_bytes"] / 1048576
                peak = m["peak_rss_kb"] / 1024
                print(f"{'':6}   goal: peak <= 2 x the table it writes ({budget:.1f} MiB)"
                      f"  {'MET' if peak <= budget else 'MISSED'}")
            if "budget_kb" in m:
                grown = (m["peak_anon_kb"] - m["anon_before_kb"]) / 1024
                budget = m["budget_kb"] / 1024
                print(f"{'':6}   the list of {m['titles']} titles ({m['title_bytes'] / 1048576:.1f} MiB"
                      f" of titles): own memory grew {grown:.1f} MiB, goal <= {budget:.1f} MiB"
                      f" (1.5 x (title bytes + 8 a title))  {'MET' if grown <= budget else 'MISSED'}")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    report(load(sys.argv[1]))
    if len(sys.argv) == 3:
        report_memory(sys.argv[2])


if __name__ == "__main__":
    main()
