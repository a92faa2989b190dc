#!/usr/bin/env python3
"""Pairs the engine's figures with their limits and SQLite from one benchmark run.

usage: ratios.py RUN.json [MEMORY.json]

Benchmarks are named <operation>/<engine|limit|sqlite>/<records> and run in rounds: each round
runs the engine and then each reference once, back to back. A time is the median of the rounds,
shown with their spread (lowest to highest, as a percentage of the median): the machine is shared
and its speed drifts. A ratio is taken round by round (engine over reference, so below 1 the
engine is faster) and shown as the median of the rounds with the lowest and highest. The goals
apply at 1M records; a goal is judged on the median ratio of the rounds.

Exits with 1 when a goal is missed, when a benchmark failed (a result that differs from the
answer computed from the table alone, or an error), or when the engine and a reference
disagree; 0 otherwise.
"""
import json
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# operation: (label, reference the goal is against ("absolute": a time), most allowed)
GOALS = {
    "count": ("open + count, 4 threads", "limit", 1.5),
    "count_1cpu": ("open + count, 1 processor", "limit", 1.5),
    "reopen": ("reopen held, other order", "absolute", 1.0),  # milliseconds
    "locate": ("locate first of a type", None, None),
    "goto": ("go to a picked record", None, None),
    # Durable when they return: against SQLite in WAL with synchronous=FULL, one transaction each;
    # then the same with every sync left out (SQLite with synchronous=OFF): the cost of durability.
    "append": ("append one record", "sqlite", 1.0),
    "append_nosync": ("  the same, no syncs", None, None),
    "replace": ("replace TITLE", "sqlite", 1.0),
    "replace_nosync": ("  the same, no syncs", None, None),
    "pack": ("delete one + pack", "limit", 1.5),
    "type_titles": ("titles of one type", "limit", 1.5),
    "title_order": ("every title, title order", "limit", 1.5),
    "listing": ("listing bytes", "limit", 1.5),
    "export": ("export, screen echo", "limit", 1.5),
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
# References shown on a row of their own below the operation, beside the limit and SQLite.
OTHER_REFERENCES = ("appends", "grep")
GOAL_SIZE = 1_000_000


def load(path):
    """{(op, impl, size): {"times": [ms of each good round], "rounds": [ms, or None for a round
    that failed, in run order], "results": {(items, checksum)}}}, and the runs that failed."""
    with open(path) as f:
        run = json.load(f)
    runs, errors = {}, []
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        if len(parts) < 3 or not parts[2].isdigit():
            continue  # not one of the paired benchmarks (e.g. the index's own ones)
        op, impl, size = parts[:3]
        entry = runs.setdefault((op, impl, int(size)), {"times": [], "rounds": [], "results": set()})
        if b.get("error_occurred"):
            errors.append(f"{b['name']}: {b.get('error_message', 'failed')}")
            entry["rounds"].append(None)  # keeps the rounds of the engine and its references paired
            continue
        ms = b["real_time"] * UNIT_MS[b["time_unit"]]
        entry["times"].append(ms)
        entry["rounds"].append(ms)
        entry["results"].add((b.get("items"), b.get("checksum")))
    return runs, errors


def spread(values):
    median = statistics.median(values)
    return median, ((max(values) - min(values)) / median * 100 if median > 0 else 0.0)


def round_ratios(engine, reference):
    pairs = zip(engine["rounds"], reference["rounds"])
    return [e / r for e, r in pairs if e is not None and r is not None and r > 0]


def show_time(ms):
    if ms < 1:
        return f"{ms * 1000:.1f} us"
    return f"{ms:.2f} ms" if ms < 1000 else f"{ms / 1000:.2f} s"


def show_figure(entry):
    if entry is None or not entry["times"]:
        return "-"
    median, width = spread(entry["times"])
    return f"{show_time(median)} ±{width / 2:.0f}%"


def show_ratio(ratios):
    if not ratios:
        return "-"
    return f"{statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})"


def report(runs):
    """Prints one table a size; returns the list of failures (missed goals, disagreements)."""
    failures = []
    sizes = sorted({size for (_, _, size) in runs})
    for size in sizes:
        print(f"== {size} records: medians of {rounds(runs, size)} rounds (± half their spread); "
              "ratios by round: median (lowest-highest) ==")
        print("| operation | FOLIAN | limit | FOLIAN/limit | SQLite | FOLIAN/SQLite | goal |")
        print("|---|---|---|---|---|---|---|")
        for op, (label, goal_ref, goal_max) in GOALS.items():
            engine = runs.get((op, "engine", size))
            if engine is None:
                continue
            refs = {name: runs.get((op, name, size))
                    for name in ("limit", "sqlite") + OTHER_REFERENCES}
            ratios = {name: round_ratios(engine, ref) if ref else [] for name, ref in refs.items()}
            goal = ""
            if goal_ref == "absolute":
                goal = f"< {goal_max:g} ms"
                if size == GOAL_SIZE and engine["times"]:
                    met = statistics.median(engine["times"]) < goal_max
                    goal += " MET" if met else " MISSED"
                    if not met:
                        failures.append(f"{label} at {size}: over {goal_max:g} ms")
            elif goal_ref:
                goal = f"<= {goal_max:g}x {goal_ref}"
                if size == GOAL_SIZE and ratios[goal_ref]:
                    ratio = statistics.median(ratios[goal_ref])
                    goal += " MET" if ratio <= goal_max else " MISSED"
                    if ratio > goal_max:
                        failures.append(f"{label} at {size}: {ratio:.2f}x {goal_ref}, "
                                        f"goal {goal_max:g}x")
            print(f"| {label} | {show_figure(engine)} | {show_figure(refs['limit'])} | "
                  f"{show_ratio(ratios['limit'])} | {show_figure(refs['sqlite'])} | "
                  f"{show_ratio(ratios['sqlite'])} | {goal} |")
            for name in OTHER_REFERENCES:
                if refs[name]:
                    print(f"| beside {name} | | {show_figure(refs[name])} | "
                          f"{show_ratio(ratios[name])} | | | |")
            for name, ref in refs.items():
                if ref is None:
                    continue
                results = engine["results"] | ref["results"]
                # A reference that writes bytes of its own gives no checksum: its items count.
                if any(checksum is None for _, checksum in results):
                    results = {(items, None) for items, _ in results}
                if len(results) > 1 and all(items is not None for items, _ in results):
                    failures.append(f"{op} at {size}: engine and {name} disagree: "
                                    f"{sorted(results)}")
        print()
    return failures


def rounds(runs, size):
    counts = [len(e["times"]) for (_, impl, s), e in runs.items() if s == size and impl == "engine"]
    return max(counts) if counts else 0


def report_memory(path):
    print("== peak resident memory ==")
    failures = []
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
                met = peak <= budget
                print(f"{'':6}   goal: peak <= 2 x the table it writes ({budget:.1f} MiB)"
                      f"  {'MET' if met else 'MISSED'}")
                if not met:
                    failures.append(f"the import's peak memory at {m['records']}: {peak:.1f} MiB")
            if "budget_kb" in m:
                grown = (m["peak_anon_kb"] - m["anon_before_kb"]) / 1024
                budget = m["budget_kb"] / 1024
                met = grown <= budget
                print(f"{'':6}   the list of {m['titles']} titles ({m['title_bytes'] / 1048576:.1f} MiB"
                      f" of titles): own memory grew {grown:.1f} MiB, goal <= {budget:.1f} MiB"
                      f" (1.5 x (title bytes + 8 a title))  {'MET' if met else 'MISSED'}")
                if not met:
                    failures.append(f"the list's memory at {m['records']}: {grown:.1f} MiB")
    return failures


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    runs, errors = load(sys.argv[1])
    failures = [f"failed: {e}" for e in errors]
    failures += report(runs)
    if len(sys.argv) == 3:
        failures += report_memory(sys.argv[2])
    if not any(size == GOAL_SIZE for (_, _, size) in runs):
        print(f"\n(no run at {GOAL_SIZE} records: no goal judged)")
    if failures:
        print("\nFAILED:")
        for failure in failures:
            print(f"  {failure}")
        sys.exit(1)
    print("\nevery goal met, every result as computed from the table")


if __name__ == "__main__":
    main()
