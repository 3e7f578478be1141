#!/usr/bin/env python3
"""Types on QEMU's keyboard when the guest asks for it: follows the machine's
console log and, for each line "vm-fixture: type LETTERS", sends one
"sendkey" per letter through QEMU's human monitor (a UNIX socket), 300 ms
apart. With --qmp, a line "vm-fixture: type on ID: LETTERS" presses and
releases each letter on the QEMU input device ID alone, through QMP's
input-send-event (the human monitor's sendkey cannot choose the keyboard).
Ends when the QEMU process given by --pid ends.

The guest cannot type on its own keyboard: what matters is that the letters
come from the USB keyboard, through the kernel and libinput, as a person's.
"""

import argparse
import json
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


def qmp_connect(path, pid):
    """A QMP session past its greeting and capabilities, or None."""
    qmp = connect(path, pid)
    if qmp is None:
        return None
    qmp.setblocking(True)
    qmp.settimeout(5)
    reader = qmp.makefile("rb")
    reader.readline()  # the greeting
    qmp.sendall(b'{"execute": "qmp_capabilities"}\n')
    reader.readline()
    return qmp, reader


def qmp_key(session, device, letter, down):
    qmp, reader = session
    command = {"execute": "input-send-event",
               "arguments": {"device": device, "events": [
                   {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": letter}}}]}}
    qmp.sendall(json.dumps(command).encode() + b"\n")
    # Events may come before the answer.
    while True:
        answer = json.loads(reader.readline() or b"{}")
        if "return" in answer or "error" in answer or not answer:
            break
    if "error" in answer:
        print("vm: QMP refused a key for %s: %s" % (device, answer["error"]), file=sys.stderr)


def type_on(session, line):
    """Types the letters of "ID: LETTERS" on the device ID."""
    device, _, letters = line.partition(": ")
    for letter in letters:
        if letter.isalpha():
            qmp_key(session, device, letter.lower(), True)
            time.sleep(0.1)
            qmp_key(session, device, letter.lower(), False)
            time.sleep(0.3)
    print("vm: typed %r on %s" % (letters, device), file=sys.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("monitor")
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--qmp", help="QEMU's QMP socket, for typing on one device")
    arguments = parser.parse_args()

    monitor = None
    qmp = None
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
            if arguments.qmp and line.startswith("vm-fixture: type on "):
                if qmp is None:
                    qmp = qmp_connect(arguments.qmp, arguments.pid)
                    if qmp is None:
                        return 0
                type_on(qmp, line[len("vm-fixture: type on "):])
                continue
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
