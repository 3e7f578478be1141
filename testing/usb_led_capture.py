#!/usr/bin/env python3
"""Decodes the LED signals a USB keyboard received, from QEMU's capture of
its transfers (usb-kbd's pcap option: Linux usbmon records, link type 220).

Each LED output report is a control transfer SET_REPORT (bmRequestType 0x21,
bRequest 0x09, report type output) with one data byte, recorded with the
transfer's submission: bit 0 Num Lock, bit 1 Caps Lock, bit 2 Scroll Lock. Changes less than a fifth of a step apart are
one batch (the kernel sends each change of a batch as a report of its own,
1 to 1.5 ms apart). From every batch that lights all three locks from all
off, it reads a message as the key device would: each later batch must
change Scroll Lock, and carries the Caps Lock and Num Lock levels as two
bits, high bit first; the lights going all off after exactly 77, 141 or 405
Scroll Lock changes close it.

Exits 0 when the capture holds exactly --messages complete messages, each
with the bytes of --expect and every symbol held at least 1.8 steps, and,
with --untouched OTHER, when the capture OTHER of another keyboard holds no
LED report from the first report of this one's first run that lights a lock
to the last report of its last such run.

With --runs LOG instead (the step floor's measurement), the runs are those
the guest's "vm-floor: run bytes=B step=S message=HEX" lines in LOG name, in
order, each read at its own step time as the key device reads it (by Scroll
Lock alone, read_as_device): one line per run says whether the keyboard
received exactly that message, every symbol's levels standing at least a
step, then the floor, the smallest step time from which every run of both
forms arrived exactly. Exits 0 when that floor is at most --floor-ms.
"""

import argparse
import re
import struct
import sys

FORMS = {19: 77, 35: 141, 101: 405}


def reports(path):
    """(milliseconds, caps, num, scroll) of each LED report, in order."""
    with open(path, "rb") as capture:
        data = capture.read()
    if len(data) < 24:
        return []
    magic = struct.unpack_from("<I", data, 0)[0]
    if magic != 0xA1B2C3D4:
        raise SystemExit("%s: not a little-endian pcap file" % path)
    linktype = struct.unpack_from("<I", data, 20)[0]
    header = {220: 64, 189: 48}.get(linktype)
    if header is None:
        raise SystemExit("%s: link type %d is not usbmon" % (path, linktype))
    found = []
    at = 24
    while at + 16 <= len(data):
        seconds, micros, captured, _ = struct.unpack_from("<IIII", data, at)
        record = data[at + 16:at + 16 + captured]
        at += 16 + captured
        if len(record) < header or record[8:9] != b"S" or record[9] != 2 or record[14] != 0:
            continue
        setup = record[40:48]
        payload = record[header:]
        if setup[0] == 0x21 and setup[1] == 0x09 and setup[3] == 0x02 and len(payload) >= 1:
            leds = payload[0]
            found.append((seconds * 1000.0 + micros / 1000.0, bool(leds & 2), bool(leds & 1), bool(leds & 4)))
    return found


def batches(changes, gap_ms):
    """Groups the changes into batches: (time of the first, levels after)."""
    grouped = []
    for change in changes:
        if grouped and change[0] - grouped[-1][2] < gap_ms:
            grouped[-1] = (grouped[-1][0], change[1:], change[0])
        else:
            grouped.append((change[0], change[1:], change[0]))
    return [(first, levels) for first, levels, _ in grouped]


def decode_from(batches_, start):
    """The complete message read from the start pattern at start, with its
    shortest hold in ms, or None."""
    symbols = []
    holds = [batches_[start + 1][0] - batches_[start][0]] if start + 1 < len(batches_) else []
    levels = batches_[start][1]
    for i in range(start + 1, len(batches_)):
        time, now = batches_[i]
        if now[2] == levels[2]:
            return None  # a change that is no symbol
        changes = len(symbols) + 1
        if not any(now) and changes in FORMS.values() and len(symbols) == changes - 1:
            length = [k for k, v in FORMS.items() if v == changes][0]
            bits = [bit for symbol in symbols for bit in symbol]
            message = [int("".join("1" if b else "0" for b in bits[8 * k:8 * k + 8]), 2) for k in range(length)]
            return message, min(holds) if holds else 0.0
        symbols.append((now[0], now[1]))
        if i + 1 < len(batches_):
            holds.append(batches_[i + 1][0] - time)
        levels = now
        if len(symbols) > max(FORMS.values()):
            return None
    return None


def changes_of(found):
    """The reports that change a light."""
    changes = []
    levels = None
    for report in found:
        if report[1:] != levels:
            changes.append(report)
            levels = report[1:]
    return changes


def split_runs(changes, quiet_ms):
    """The changes in runs: runs are apart by a quiet time far longer than
    any hold of a signal; each is read on its own, as every fixture reads
    each run: what a run killed outright left half-sent must not be read
    into the next run."""
    runs = [[]]
    for change in changes:
        if runs[-1] and change[0] - runs[-1][-1][0] > quiet_ms:
            runs.append([])
        runs[-1].append(change)
    return [run for run in runs if run]


def messages_of(run_changes, step_ms):
    """The complete messages of one run's changes, with their shortest holds."""
    run = batches(run_changes, step_ms / 5)
    messages = []
    levels = (False, False, False)
    for i, batch in enumerate(run):
        if batch[1] == (True, True, True) and not any(levels):
            decoded = decode_from(run, i)
            if decoded:
                messages.append(decoded)
        levels = batch[1]
    return messages


def read_as_device(run_changes, step_ms):
    """The first message of one run as the key device reads it, with its
    shortest hold, or None. The device goes by Scroll Lock alone to tell the
    symbols apart: a symbol runs from one Scroll Lock change to the next, and
    its bits are the Caps Lock and Num Lock levels it ends with, which must
    have stood at least one step by then (a report of the batch that comes
    late is part of the symbol, as long as the levels then stand still). The
    start pattern is all three on from all off; the lights all off after
    exactly 77, 141 or 405 Scroll Lock changes close the message."""
    # The start pattern's reports come one light at a time: all on, reached
    # from all off by lights going on only.
    start = None
    rising = True
    for i, change in enumerate(run_changes):
        levels = change[1:]
        if not any(levels):
            rising = True
        elif i > 0 and any(was and not now for was, now in zip(run_changes[i - 1][1:], levels)):
            rising = False
        if levels == (True, True, True) and rising:
            start = i
            break
    if start is None:
        return None
    symbols = []  # (caps, num, hold)
    levels = run_changes[start][1:]
    last_change = run_changes[start][0]
    scroll_changes = 0
    rest = run_changes[start + 1:]
    for i, (time, caps, num, scroll) in enumerate(rest):
        if scroll != levels[2]:
            if scroll_changes > 0:
                symbols.append((levels[0], levels[1], time - last_change))
            scroll_changes += 1
        levels = (caps, num, scroll)
        last_change = time
        # A symbol of two zero bits with Scroll Lock off leaves the lights
        # all off too: the closing step is the one after which nothing
        # changes for two steps.
        quiet = i + 1 == len(rest) or rest[i + 1][0] - time > 2 * step_ms
        if not any(levels) and scroll_changes in FORMS.values() and quiet:
            length = [k for k, v in FORMS.items() if v == scroll_changes][0]
            bits = [bit for caps_, num_, _ in symbols for bit in (caps_, num_)]
            message = [int("".join("1" if b else "0" for b in bits[8 * k:8 * k + 8]), 2) for k in range(length)]
            holds = [hold for _, _, hold in symbols]
            if min(holds) < step_ms:
                return None  # a symbol the device could not read
            return message, min(holds)
        if scroll_changes > max(FORMS.values()):
            return None
    return None


def measure_floor(found, log_path, quiet_ms, floor_ms):
    """The step floor's measurement: see --runs."""
    pattern = re.compile(r"^vm-floor: run bytes=(\d+) step=(\d+) message=([0-9a-f:]+)")
    sent = []
    with open(log_path, errors="replace") as log:
        for line in log:
            match = pattern.match(line.replace("\r", ""))
            if match:
                sent.append((int(match.group(1)), int(match.group(2)), [int(b, 16) for b in match.group(3).split(":")]))
    # The reports of the keyboard's enumeration light nothing: no run.
    runs = [run for run in split_runs(changes_of(found), quiet_ms) if any(any(change[1:]) for change in run)]
    print("vm: the USB keyboard received %d LED reports in %d runs; the guest made %d runs"
          % (len(found), len(runs), len(sent)))
    if len(runs) != len(sent):
        print("vm: FAILED: the runs of the capture and of the guest do not pair")
        return 1
    exact = {}
    for (length, step, message), changes in zip(sent, runs):
        read = read_as_device(changes, step)
        got = [read] if read else []
        good = len(got) == 1 and got[0][0] == message and got[0][1] >= step
        exact[(length, step)] = good
        if not got:
            what = "no complete message"
        elif got[0][0] != message:
            what = "a message OTHER than sent"
        else:
            what = "exactly the message sent"
        hold = (", shortest hold %.1f ms" % got[0][1]) if got else ""
        print("vm-floor: %3d bytes at %2d ms steps: %s%s" % (length, step, what, hold))
    steps = sorted({step for _, step in exact})
    floor = None
    for step in reversed(steps):
        if not all(good for (_, at), good in exact.items() if at >= step):
            break
        floor = step
    print("vm-floor: the smallest step time from which both forms arrived exactly: %s"
          % ("none" if floor is None else "%d ms" % floor))
    if floor is None or floor > floor_ms:
        print("vm: FAILED: the tool lets %d ms steps through" % floor_ms)
        return 1
    return 0


def untouched(runs, other_path):
    """Whether the other keyboard got no LED report while the runs went on."""
    lit = [run for run in runs if any(any(change[1:]) for change in run)]
    others = reports(other_path)
    if not lit:
        print("vm: FAILED: no run lit a lock, so no time to hold the other keyboard to")
        return False
    start, end = lit[0][0][0], lit[-1][-1][0]
    during = [report for report in others if start <= report[0] <= end]
    print("vm: the other keyboard received %d LED reports in all, %d in the %.1f s of the runs"
          % (len(others), len(during), (end - start) / 1000.0))
    return not during


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("--step-ms", type=float)
    parser.add_argument("--messages", type=int)
    parser.add_argument("--quiet-ms", type=float, default=700, help="the least quiet time between two runs")
    parser.add_argument("--expect", help="the message's bytes, hex, colon-separated")
    parser.add_argument("--untouched", help="another keyboard's capture, which must hold no report meanwhile")
    parser.add_argument("--runs", help="the guest's log of the step floor's runs")
    parser.add_argument("--floor-ms", type=int, help="with --runs: the smallest step time the tool takes")
    arguments = parser.parse_args()
    found = reports(arguments.capture)
    if arguments.runs:
        return measure_floor(found, arguments.runs, arguments.quiet_ms, arguments.floor_ms)
    expected = [int(b, 16) for b in arguments.expect.split(":")]

    changes = changes_of(found)
    runs = split_runs(changes, arguments.quiet_ms)
    print("vm: the USB keyboard received %d LED reports, %d changes in %d batches, %d runs"
          % (len(found), len(changes), len(batches(changes, arguments.step_ms / 5)), len(runs)))
    messages = []
    for run in runs:
        messages.extend(messages_of(run, arguments.step_ms))
    good = True
    for message, hold in messages:
        exact = message == expected
        long_enough = hold >= 1.8 * arguments.step_ms
        print("vm: the USB keyboard received a complete %d-byte message, %s, shortest hold %.1f ms"
              % (len(message), "exactly the one sent" if exact else "OTHER than sent: " +
                 ":".join("%02x" % b for b in message), hold))
        good = good and exact and long_enough
    if len(messages) != arguments.messages:
        print("vm: FAILED: %d complete messages, %d expected" % (len(messages), arguments.messages))
        good = False
    if arguments.untouched and not untouched(runs, arguments.untouched):
        print("vm: FAILED: the other keyboard received LED reports")
        good = False
    if not good:
        print("vm: FAILED: what the USB keyboard received")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
