#!/usr/bin/env python3
"""A device on a pseudo-terminal that does not read what the app writes.

The terminal's output queue is filled up front, so the app's first write waits until the
device starts reading: a connection attempt stays pending for as long as the test likes.

Prints the path of the terminal (the side the app opens) as the first line on stdout.
A line "drain" on stdin makes the device read (and drop) everything from then on; the
device exits when stdin ends.
"""

import fcntl
import os
import select
import sys
import time
import tty


def main() -> int:
    master, slave = os.openpty()
    tty.setraw(slave)
    # Fill the queue towards the device side, which nobody reads yet.
    writer = os.open(os.ttyname(slave), os.O_WRONLY | os.O_NOCTTY)
    flags = fcntl.fcntl(writer, fcntl.F_GETFL)
    fcntl.fcntl(writer, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    # The kernel moves queued bytes on to the reading side's own buffer a moment later,
    # which frees room again: fill until a write after a pause still finds none.
    full_after_pause = 0
    while full_after_pause < 3:
        wrote = False
        try:
            while True:
                os.write(writer, b"\0" * 256)
                wrote = True
        except BlockingIOError:
            pass
        full_after_pause = 0 if wrote else full_after_pause + 1
        time.sleep(0.05)
    os.close(writer)

    sys.stdout.write(os.ttyname(slave) + "\n")
    sys.stdout.flush()

    stdin = sys.stdin.fileno()
    watched = [stdin]
    while True:
        ready, _, _ = select.select(watched, [], [])
        if master in ready:
            os.read(master, 65536)
        if stdin in ready:
            data = os.read(stdin, 4096)
            if not data:
                break
            if b"drain" in data and master not in watched:
                watched.append(master)
    os.close(master)
    os.close(slave)
    return 0


if __name__ == "__main__":
    sys.exit(main())
