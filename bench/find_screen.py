#!/usr/bin/env python3
"""Times the title picker's find through a pseudo-terminal, on the real program.

usage: find_screen.py BUILD DATA [--word=harbour] [--rounds=5]

BUILD is a Release build holding folian and folian-admin (bench/run.sh makes build-bench); DATA
a folder of the benchmark catalog (REGULAR.DBF, RTYPE.NTX, RTITLE.NTX, as folian_bench builds
them under its --data folder). A catalog folder is made beside DATA's parent (folian-admin init,
then DATA's three files) and folian is started there on an 80x25 pseudo-terminal: Regular,
Locate, "*", then --rounds times after one round not counted: "/", the word, and the time from
Enter in the prompt to the first page of what was found arriving from the program (its heading,
"Found N for"), then Esc back to the whole list. Prints each round and the median.
"""
import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import termios
import time

ENTER, ESC, UP = b"\r", b"\x1b", b"\x1bOA"


class Terminal:
    """The program on an 80x25 pseudo-terminal: keys in, its output watched for a text."""

    def __init__(self, argv, env):
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execve(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        self.seen = b""

    def key(self, keys):
        """Sends `keys`, forgetting what came before; returns when they were sent."""
        self.seen = b""
        sent = time.perf_counter()
        os.write(self.fd, keys)
        return sent

    def wait_for(self, text, timeout=600):
        """Reads until `text` has come since the last key; returns when it completed."""
        deadline = time.monotonic() + timeout
        while text not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                sys.exit(f"find_screen.py: {text!r} did not come; the end of what did: "
                         f"{self.seen[-300:]!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self.seen += os.read(self.fd, 65536)
        return time.perf_counter()

    def close(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--"))
    if len(args) != 2:
        sys.exit(__doc__)
    build, data = args
    word = options.get("word", "harbour").encode()
    rounds = int(options.get("rounds", "5"))

    folder = os.path.join(os.path.dirname(os.path.abspath(data)), "find-screen-catalog")
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([os.path.join(build, "folian-admin"), "init", folder], check=True,
                   stdout=subprocess.DEVNULL)
    for name in ("REGULAR.DBF", "RTYPE.NTX", "RTITLE.NTX"):
        shutil.copyfile(os.path.join(data, name), os.path.join(folder, name))

    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    term = Terminal([os.path.join(build, "folian"), "-C", folder], env)
    try:
        term.wait_for(b"Press Any Key")
        term.key(b" ")
        term.wait_for(b"Regular")
        term.key(ENTER)
        term.wait_for(b"Number of Records")
        term.key(b"l")
        term.wait_for(b"Database in Use")
        term.key(UP + UP)  # the first type, Return, "*"
        term.key(ENTER)
        term.wait_for(b"All Types")
        times = []
        for n in range(rounds + 1):
            term.key(b"/")
            term.wait_for(b"Find:")
            term.key(word)
            time.sleep(0.2)  # the word shown, nothing else pending
            sent = term.key(ENTER)
            drawn = term.wait_for(b"Found ")
            ms = (drawn - sent) * 1000
            print(f"round {n}{' (not counted)' if n == 0 else ''}: {ms:.1f} ms")
            if n > 0:
                times.append(ms)
            term.key(ESC)
            term.wait_for(b"List Of All Items")
        print(f"Enter to the first page found, median of {rounds}: "
              f"{statistics.median(times):.1f} ms (lowest {min(times):.1f}, highest "
              f"{max(times):.1f})")
    finally:
        term.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
