#!/usr/bin/env python3
"""Times the screens a user waits for, through a pseudo-terminal, on the real program.

usage: screens.py [--sizes=1000000,10000000] [--rounds=5] [--keep]

For each size it builds (Release, into build-bench) folian, folian-admin and the benchmark
binary, makes a catalog folder of that many records (folian-admin init, then the benchmark
catalog's REGULAR.DBF, RTYPE.NTX and RTITLE.NTX, generated on demand into build-bench/data),
starts folian there on an 80x25 pseudo-terminal and times, from the key to the screen being
drawn, the median of --rounds rounds after one not counted:

  main menu, warm     Enter on "Regular" in the selection screen, the catalog's pages cached
  main menu, cold     the same with the catalog's pages dropped from the page cache first
                      (posix_fadvise DONTNEED on its files once the program has let go of them
                      with F3; what stays cached is measured and shown)
  first page, type    Enter on NON-FICTION in the type list (Delete mode) to the picker's page
  first page, "*"     the same on "*"
  delete              "Y" in the delete form to the type list drawn again (the record deleted
                      and the catalog packed)
  export              Enter on "Write records by Title to file .txt" to "Press any key..."
  listing             Enter on "Print all records alphabetically by Title" to the print menu
                      drawn again, the printer command being FOLIAN_PRINTER='wc -c > FILE'
  durable write       the export's and the listing's bytes written and synced to a file in the
                      catalog folder, the floor the export and listing are measured against

A screen is taken as drawn when a text only it shows arrives from the program (for example
"List Of All Items for Type:"). The catalog folder is removed at the end unless --keep is given.
"""
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import time
import fcntl
import termios

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(TOP, "build-bench")

ENTER, ESC, SPACE = b"\r", b"\x1b", b" "
DOWN, UP, HOME, F3 = b"\x1bOB", b"\x1bOA", b"\x1bOH", b"\x1bOR"

SELECTION = b"Move the colorbar up or down"
MAIN_MENU = b"Database Information:"
TYPE_LIST = b"Examples:"
PAGE = b"List Of All Items for Type:"
DELETE_FORM = b"[ DELETE a Record ]"
PRINT_MENU = b"Print all records alphabetically by Title"
EXPORT_DONE = b"Press any key to continue..."
WAITING = b"One Moment Please..."

# Catalog files whose pages a cold start finds on disk.
CATALOG_FILES = ("REGULAR.DBF", "RTYPE.NTX", "RTITLE.NTX")


def build():
    subprocess.run(["cmake", "-S", TOP, "-B", BUILD, "-DFOLIAN_BENCH=ON", "-DFOLIAN_TESTS=OFF",
                    "-DFOLIAN_SANITIZE=OFF", "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g -DNDEBUG"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j8", "--target", "folian", "folian-admin",
                    "folian_bench"], check=True, stdout=subprocess.DEVNULL)


def dataset(records):
    """The benchmark catalog's folder of `records` records, generated when missing."""
    data = os.path.join(BUILD, "data")
    made = subprocess.run([os.path.join(BUILD, "bench", "folian_bench"), f"--data={data}",
                           f"--scratch={os.path.join(BUILD, 'scratch')}", f"--sizes={records}",
                           "--benchmark_filter=^$"], capture_output=True, text=True)
    if made.returncode != 0:
        sys.exit(f"screens.py: the benchmark catalog could not be made:\n{made.stderr}")
    return os.path.join(data, str(records))


def make_catalog(records):
    folder = os.path.join(BUILD, "screens", str(records))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    subprocess.run([os.path.join(BUILD, "folian-admin"), "init", folder], check=True,
                   stdout=subprocess.DEVNULL)
    source = dataset(records)
    for name in CATALOG_FILES:
        target = os.path.join(folder, name)
        shutil.copyfile(os.path.join(source, name), target)
        with open(target, "rb+") as f:
            os.fsync(f.fileno())  # clean pages, so a cold start can drop them
    return folder


class Terminal:
    """The program on an 80x25 pseudo-terminal: keys in, the output watched for a text."""

    def __init__(self, argv, cwd, env):
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        self.tail = b""  # the end of what came since the last key, for a text cut in two
        self.seen_waiting = False

    def key(self, keys):
        """Sends `keys`; returns the time they were sent."""
        self.tail = b""
        self.seen_waiting = False
        sent = time.perf_counter()
        os.write(self.fd, keys)
        return sent

    def wait_for(self, text, timeout):
        """Reads until `text` arrives; returns the time of the read that completed it."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {text!r} within {timeout} s; last output: {self.tail!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                raise EOFError(f"the program ended before {text!r}; last output: {self.tail!r}")
            arrived = time.perf_counter()
            window = self.tail + chunk
            self.seen_waiting = self.seen_waiting or WAITING in window
            if text in window:
                self.tail = b""
                return arrived
            self.tail = window[-256:]

    def settle(self, seconds=0.3):
        """Reads whatever comes for `seconds` (after keys that are not timed)."""
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready and not os.read(self.fd, 1 << 16):
                return

    def press(self, keys, text, timeout):
        """Sends `keys` and waits for `text`: the milliseconds between."""
        sent = self.key(keys)
        return (self.wait_for(text, timeout) - sent) * 1000

    def end(self):
        """Waits for the program to end; its exit status."""
        _, status = os.waitpid(self.pid, 0)
        self.pid = None
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)

    def stop(self):
        """Ends the program if it still runs (after a failure)."""
        if self.pid is not None:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
            self.pid = None
            os.close(self.fd)


def resident_percent(folder):
    """How much of the catalog's files the page cache holds, in percent of their bytes."""
    cached = total = 0
    for name in CATALOG_FILES:
        path = os.path.join(folder, name)
        out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES,SIZE",
                              path], capture_output=True, text=True)
        if out.returncode != 0:
            return None
        res, size = out.stdout.split()
        cached += int(res)
        total += int(size)
    return 100.0 * cached / total if total else 0.0


def drop_cached(folder):
    for name in CATALOG_FILES:
        fd = os.open(os.path.join(folder, name), os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def table_records(path):
    with open(path, "rb") as f:
        return struct.unpack("<I", f.read(8)[4:8])[0]


def durable_write_ms(folder, size, rounds):
    """Writing `size` bytes to a new file and syncing it, as the export must at least."""
    path = os.path.join(folder, "DURABLE.TMP")
    block = b"x" * (1 << 18)
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        left = size
        while left > 0:
            left -= os.write(fd, block[:min(left, len(block))])
        os.fsync(fd)
        os.close(fd)
        times.append((time.perf_counter() - start) * 1000)
        os.remove(path)
    return times


def measure(records, rounds, keep):
    folder = make_catalog(records)
    listing_bytes = os.path.join(folder, "LISTING.BYTES")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
           "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
           "FOLIAN_PRINTER": f"wc -c > {listing_bytes}"}
    # Long enough for the slowest screen at 10M records on a loaded machine.
    timeout = max(60, records // 10000)
    term = Terminal([os.path.join(BUILD, "folian")], folder, env)
    times = {}
    waited = {}
    runs = rounds + 1  # the first of each is not counted

    def rounds_of(name, one):
        """`one()` gives the milliseconds of one round and whether the waiting text showed."""
        values, shown = [], False
        for i in range(runs):
            ms, waiting = one()
            if i > 0:
                values.append(ms)
                shown = shown or waiting
        times[name] = values
        waited[name] = shown

    def timed(keys, text):
        ms = term.press(keys, text, timeout)
        return ms, term.seen_waiting

    try:
        term.wait_for(b"[ Press Any Key To Continue ]", timeout)
        term.press(SPACE, SELECTION, timeout)
        term.press(ENTER, MAIN_MENU, timeout)

        def main_menu(cold):
            term.press(F3, SELECTION, timeout)
            if cold:
                drop_cached(folder)
                resident.append(resident_percent(folder))
            return timed(ENTER, MAIN_MENU)

        resident = []
        rounds_of("main menu after Enter, warm", lambda: main_menu(False))
        rounds_of("main menu after Enter, cold", lambda: main_menu(True))
        main_menu(False)

        term.press(b"D", TYPE_LIST, timeout)
        for _ in range(4):  # to NON-FICTION
            term.key(DOWN)
            term.settle(0.1)

        def first_page():
            result = timed(ENTER, PAGE)
            term.press(ESC, TYPE_LIST, timeout)
            return result

        rounds_of("first page of a type (NON-FICTION)", first_page)
        for _ in range(2):  # to "*"
            term.key(DOWN)
            term.settle(0.1)
        rounds_of('first page of "*"', first_page)
        for _ in range(4):  # to AUTO-BIOGRAPHY, the smallest type
            term.key(UP)
            term.settle(0.1)

        def delete():
            term.press(ENTER, PAGE, timeout)
            term.press(ENTER, DELETE_FORM, timeout)
            return timed(b"Y", TYPE_LIST)

        rounds_of("back to the type list after a delete", delete)
        term.press(ESC, MAIN_MENU, timeout)

        term.press(b"P", PRINT_MENU, timeout)
        for _ in range(3):  # to the export in title order
            term.key(DOWN)
            term.settle(0.1)

        def export():
            result = timed(ENTER, EXPORT_DONE)
            term.press(SPACE, PRINT_MENU, timeout)
            return result

        rounds_of("export, title order", export)
        export_size = os.path.getsize(os.path.join(folder, "REGULAR.TXT"))
        term.key(HOME)
        term.settle(0.2)
        rounds_of("listing, title order", lambda: timed(ENTER, PRINT_MENU))
        with open(listing_bytes) as f:
            listing_size = int(f.read().split()[0])
        term.press(ESC, MAIN_MENU, timeout)
        term.key(ESC)  # ends the program
        status = term.end()
        if status != 0:
            raise RuntimeError(f"folian ended with status {status}")
        left = table_records(os.path.join(folder, "REGULAR.DBF"))
        if left != records - runs:
            raise RuntimeError(f"{left} records left after {runs} deletes of {records}")
        times["durable write of the export's bytes"] = durable_write_ms(folder, export_size, rounds)
        times["durable write of the listing's bytes"] = durable_write_ms(folder, listing_size,
                                                                         rounds)
    finally:
        term.stop()
        if not keep:
            shutil.rmtree(folder, ignore_errors=True)
    return times, waited, resident, {"export": export_size, "listing": listing_size}


def show(values):
    median = statistics.median(values)
    text = f"{median:.0f} ms" if median < 1000 else f"{median / 1000:.2f} s"
    return f"{text} ({min(values):.0f}-{max(values):.0f})"


# The goals of the screens: (row, records, most milliseconds or "2x durable write").
GOALS = {
    (1_000_000, "main menu after Enter, warm"): 100,
    (1_000_000, "first page of a type (NON-FICTION)"): 100,
    (1_000_000, 'first page of "*"'): 100,
    (1_000_000, "back to the type list after a delete"): 100,
    (10_000_000, "main menu after Enter, warm"): 1000,
    (10_000_000, "main menu after Enter, cold"): 1000,
    (10_000_000, "first page of a type (NON-FICTION)"): 1000,
    (10_000_000, 'first page of "*"'): 1000,
    (10_000_000, "back to the type list after a delete"): 1000,
}
AGAINST_WRITE = {"export, title order": "durable write of the export's bytes",
                 "listing, title order": "durable write of the listing's bytes"}


def report(results, rounds):
    sizes = sorted(results)
    print(f"screens through a pseudo-terminal: median of {rounds} rounds (lowest-highest), ms")
    print("| screen | " + " | ".join(f"{s} records" for s in sizes) + " |")
    print("|---|" + "---|" * len(sizes))
    missed = []
    rows = list(results[sizes[0]][0])
    for row in rows:
        cells = []
        for size in sizes:
            times, waited, resident, _ = results[size]
            values = times[row]
            cell = show(values)
            median = statistics.median(values)
            goal = GOALS.get((size, row))
            if goal is not None:
                met = median <= goal
                cell += f" {'MET' if met else 'MISSED'} (<= {goal} ms)"
                if not met:
                    missed.append(f"{row} at {size}: {median:.0f} ms, goal {goal} ms")
            if row in AGAINST_WRITE and size >= 10_000_000:
                floor = statistics.median(times[AGAINST_WRITE[row]])
                met = median <= 2 * floor
                cell += f" {median / floor:.1f}x write {'MET' if met else 'MISSED'} (<= 2x)"
                if not met:
                    missed.append(f"{row} at {size}: {median / floor:.1f}x its durable write")
            if waited.get(row):
                cell += ', "One Moment Please..." shown'
            if row.endswith("cold") and resident:
                cell += f"; {max(resident):.0f}% of the catalog still cached"
            cells.append(cell)
        print(f"| {row} | " + " | ".join(cells) + " |")
    for size in sizes:
        sizes_of = results[size][3]
        print(f"at {size}: export file {sizes_of['export'] / 1e6:.0f} MB, "
              f"listing {sizes_of['listing'] / 1e6:.0f} MB")
    return missed


def main():
    sizes, rounds, keep = [1_000_000, 10_000_000], 5, False
    for arg in sys.argv[1:]:
        if arg.startswith("--sizes="):
            sizes = [int(s) for s in arg[len("--sizes="):].split(",")]
        elif arg.startswith("--rounds="):
            rounds = int(arg[len("--rounds="):])
        elif arg == "--keep":
            keep = True
        else:
            sys.exit(__doc__)
    build()
    with open("/proc/loadavg") as f:
        print(f"{os.cpu_count()} processors; load average at the start: "
              + " ".join(f.read().split()[:3]))
    results = {size: measure(size, rounds, keep) for size in sizes}
    missed = report(results, rounds)
    with open("/proc/loadavg") as f:
        print("load average at the end: " + " ".join(f.read().split()[:3]))
    if missed:
        print("\nMISSED:")
        for line in missed:
            print(f"  {line}")
        sys.exit(1)


if __name__ == "__main__":
    main()
