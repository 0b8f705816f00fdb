#!/usr/bin/env python3
"""A stand-in serial device on a pseudo-terminal, for the end-to-end tests.

Prints the path of the terminal (the side the app opens) as the first line on stdout.
Then, until stdin ends:
  - every line read from stdin is written to the terminal with its newline replaced by CR;
  - every chunk the app writes to the terminal is printed as one line of lowercase hex.
"""

import os
import select
import sys
import tty


def main() -> int:
    master, slave = os.openpty()
    # Raw until the app sets its own line settings: no echo back to us, no line editing.
    tty.setraw(slave)
    # The slave stays open here as well, so the master never reads EIO while the app
    # hasn't opened the port yet or has closed it between two connections.
    out = sys.stdout
    out.write(os.ttyname(slave) + "\n")
    out.flush()

    stdin = sys.stdin.fileno()
    pending = b""
    while True:
        ready, _, _ = select.select([stdin, master], [], [])
        if master in ready:
            data = os.read(master, 4096)
            if data:
                out.write(data.hex() + "\n")
                out.flush()
        if stdin in ready:
            data = os.read(stdin, 4096)
            if not data:
                break
            pending += data
            *complete, pending = pending.split(b"\n")
            for line in complete:
                os.write(master, line.rstrip(b"\r") + b"\r")
    os.close(master)
    os.close(slave)
    return 0


if __name__ == "__main__":
    sys.exit(main())
