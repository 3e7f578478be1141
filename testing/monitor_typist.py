#!/usr/bin/env python3
"""Types on QEMU's keyboard when the guest asks for it: follows the machine's
console log and, for each line "vm-fixture: type LETTERS", sends one
"sendkey" per letter through QEMU's human monitor (a UNIX socket), 300 ms
apart. Ends when the QEMU process given by --pid ends.

The guest cannot type on its own keyboard: what matters is that the letters
come from the USB keyboard, through the kernel and libinput, as a person's.
"""

import argparse
import os
import socket
import sys
import time


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    return True


def connect(path, pid):
    while alive(pid):
        try:
            monitor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            monitor.connect(path)
            monitor.setblocking(False)
            return monitor
        except OSError:
            time.sleep(0.1)
    return None


def drain(monitor):
    try:
        while monitor.recv(4096):
            pass
    except BlockingIOError:
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("monitor")
    parser.add_argument("--pid", type=int, required=True)
    arguments = parser.parse_args()

    monitor = None
    seen = b""
    offset = 0
    while alive(arguments.pid):
        try:
            with open(arguments.log, "rb") as log:
                log.seek(offset)
                chunk = log.read()
        except FileNotFoundError:
            chunk = b""
        offset += len(chunk)
        seen += chunk
        *lines, seen = seen.split(b"\n")
        for line in lines:
            line = line.strip(b"\r").decode("ascii", "replace")
            if not line.startswith("vm-fixture: type "):
                continue
            if monitor is None:
                monitor = connect(arguments.monitor, arguments.pid)
                if monitor is None:
                    return 0
            for letter in line[len("vm-fixture: type "):]:
                if letter.isalpha():
                    monitor.sendall(b"sendkey %s\n" % letter.lower().encode())
                    drain(monitor)
                    time.sleep(0.3)
            print("vm: typed %r on the USB keyboard" % line[len("vm-fixture: type "):], file=sys.stderr)
        time.sleep(0.05)
    return 0


if __name__ == "__main__":
    sys.exit(main())
