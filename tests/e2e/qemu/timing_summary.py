#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The timing step of run-gadget-e2e: kavrolen-cli against lsusb on the same
guest, in the same run.

    timing_summary.py DIR

DIR is a results folder of run-gadget-e2e; its timing/ folder holds what the
guest's timing commands wrote:

    report-all.tsv       time-runs of `kavrolen-cli report all`, `lsusb -v`
                         and (named floor) `transfer-floor replay`
    floor.txt            the control transfers and sysfs objects of one
                         `report all`, as transfer-floor recorded them
    floor-replay.txt     what one replay of them did
    list.tsv             time-runs of `kavrolen-cli list` and `lsusb`
    tree.tsv             time-runs of `kavrolen-cli tree` and `lsusb -t`
    before.tsv           (with -B) `report all` of this build and of the other
    strace-report-all.txt, strace-lsusb-v.txt   strace -f of one run each
    usb-nodes.txt        the number of USB nodes in sysfs (hubs and root
                         hubs included, interfaces not)
    report-all-before.txt  (with -B) `report all` of the other build

Prints the medians and their ratios, the syscalls and control transfers of
each program, and writes the same to DIR/timing.txt. A benchmark, not a
timing check: exit code 1 only when a ratio passes its limit in LIMITS
(median against median), or when the other build's `report all` differs
from this one's apart from the build-stamp line; 2 when the step's files
are missing.
"""

import re
import statistics
import sys
from pathlib import Path

RESUMED = re.compile(r"<\.\.\. [a-z0-9_]+ resumed>")
# The requests that are control transfers: usbfs's synchronous control
# request (kavrolen-cli), and the URBs libusb submits for them (lsusb).
TRANSFERS = ("USBDEVFS_CONTROL", "USBDEVFS_SUBMITURB")
# The most each ratio may be before the step fails. `report all` must not be
# slower than `lsusb -v`. `tree` is not yet as fast as `lsusb -t` (1.04 to
# 1.13 on this stack, its start-up and system calls being what is left), so
# its limit only keeps it from falling further behind.
LIMITS = {
    ("report-all", "lsusb-v"): 1.0,
    ("tree", "lsusb-t"): 1.5,
    # The floor is what `report all` cannot go below (its own transfers back
    # to back, one pass over its sysfs objects), so the ratio is at least 1:
    # reported, never a failure.
    ("report-all", "floor"): None,
}
# The line of the report header that names the build.
STAMP = re.compile(r"^Version of Kavrolen: ")


def read_runs(path):
    runs = {}
    for line in path.read_text().splitlines():
        name, _round, seconds, _status = line.split("\t")
        runs.setdefault(name, []).append(float(seconds))
    return runs


def count_calls(path):
    """Syscalls of an strace -f log: each call once (an unfinished call and
    its resumption are one), and the transfer ioctls among them."""
    calls = 0
    transfers = 0
    by_name = {}
    for line in path.read_text(errors="replace").splitlines():
        body = re.sub(r"^(\[pid\s+\d+\]|\d+)\s+", "", line)
        if RESUMED.match(body):
            continue  # counted where it began
        match = re.match(r"([a-z_][a-z0-9_]*)\(", body)
        if not match:
            continue
        calls += 1
        by_name[match.group(1)] = by_name.get(match.group(1), 0) + 1
        if match.group(1) == "ioctl" and any(t in body for t in TRANSFERS):
            transfers += 1
    return calls, transfers, by_name


def without_stamp(text):
    return [line for line in text.splitlines() if not STAMP.search(line)]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    timing = out / "timing"
    try:
        report_runs = read_runs(timing / "report-all.tsv")
        list_runs = read_runs(timing / "list.tsv")
        tree_runs = read_runs(timing / "tree.tsv")
        nodes = int((timing / "usb-nodes.txt").read_text().split()[0])
        ours = count_calls(timing / "strace-report-all.txt")
        theirs = count_calls(timing / "strace-lsusb-v.txt")
    except (OSError, ValueError, IndexError, KeyError) as error:
        print(f"timing_summary: the timing step's files are missing or unreadable: {error}",
              file=sys.stderr)
        return 2

    lines = []
    failed = False

    def medians(runs, ours_name, theirs_name, show_ours=True):
        a = statistics.median(runs[ours_name])
        b = statistics.median(runs[theirs_name])
        ratio = a / b if b > 0 else float("inf")
        if show_ours:
            lines.append(f"{ours_name}: median {a:.3f} s of {len(runs[ours_name])} runs "
                         f"({', '.join(f'{s:.3f}' for s in runs[ours_name])})")
        lines.append(f"{theirs_name}: median {b:.3f} s of {len(runs[theirs_name])} runs "
                     f"({', '.join(f'{s:.3f}' for s in runs[theirs_name])})")
        lines.append(f"ratio {ours_name} / {theirs_name}: {ratio:.3f}")
        return ratio

    for runs, pair in ((report_runs, ("report-all", "lsusb-v")), (list_runs, ("list", "lsusb")),
                       (tree_runs, ("tree", "lsusb-t"))):
        ratio = medians(runs, *pair)
        limit = LIMITS.get(pair)
        if limit is not None and ratio > limit:
            lines.append(f"FAILED: {pair[0]} / {pair[1]} is {ratio:.3f}, above {limit}")
            failed = True
    if "floor" in report_runs:
        medians(report_runs, "report-all", "floor", show_ours=False)
        replayed = timing / "floor-replay.txt"
        if replayed.exists():
            lines.append(f"floor replay: {replayed.read_text(errors='replace').strip()}")
    before = timing / "before.tsv"
    if before.exists():
        medians(read_runs(before), "report-all", "report-all-before")

    for name, (calls, transfers, by_name) in (("report all", ours), ("lsusb -v", theirs)):
        top = ", ".join(f"{k} {v}" for k, v in sorted(by_name.items(), key=lambda kv: -kv[1])[:8])
        lines.append(f"{name}: {calls} syscalls, {transfers} control transfers, "
                     f"{(calls - transfers) / nodes:.1f} syscalls per USB node beyond them "
                     f"({nodes} nodes); most: {top}")

    before_report = timing / "report-all-before.txt"
    if before_report.exists():
        after = (out / "report-all.txt").read_text(errors="replace")
        old = before_report.read_text(errors="replace")
        same = without_stamp(after) == without_stamp(old)
        lines.append(f"report all, this build against the other, build stamp aside: "
                     f"{'byte-identical' if same else 'DIFFERENT'} "
                     f"({len(after.encode())} and {len(old.encode())} bytes)")
        failed |= not same

    text = "\n".join(lines) + "\n"
    (out / "timing.txt").write_text(text)
    sys.stdout.write(text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
