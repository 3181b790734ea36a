#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""check as root and as a normal user, on a guest's real USB stack.

    check_access.py DIR

DIR holds what the guest command of CHECK_ACCESS_COMMAND wrote:
check-root.json / check-root.rc and check-user.json / check-user.rc
(`kavrolen-cli check all --hubs --json` and its exit code, as root and as
the unprivileged user), and for every hub and device on a port its default
and extended reports as each: rep-root-PATH.txt, ext-root-PATH.txt,
rep-user-PATH.txt, ext-user-PATH.txt.

Holds that
  - every ERROR line of a node's reports (default and extended, root's and
    the user's) is one check's JSON lists in reportErrors, and that a finding
    holds it: an error at the same buffer and descriptor offset, or the note
    of a part not checked for want of access;
  - the user's check has root's errors and warnings, only notes beside them,
    and the same exit code; but for what only root can read (the device
    qualifier, the hub descriptor): a finding of root's there must be a note
    of the user's that the part was not checked (the exit code may then be 0);
  - the user's notes of what was not checked name the node's usbfs node.

Prints the figures (errors, warnings, notes, parts not checked) of both runs
and exits 1 when a check failed.
"""
import json
import os
import re
import sys

# The guest command that writes DIR (run in DIR).
CHECK_ACCESS_COMMAND = (
    "kavrolen-cli check all --hubs --json >check-root.json; echo $? >check-root.rc; "
    "as-user kavrolen-cli check all --hubs --json >check-user.json; echo $? >check-user.rc; "
    "for p in $(kavrolen-cli list --hubs | awk '$2 !~ /^usb/ { print $2 }'); do "
    "kavrolen-cli report $p >rep-root-$p.txt; kavrolen-cli report $p --extended >ext-root-$p.txt; "
    "as-user kavrolen-cli report $p >rep-user-$p.txt; "
    "as-user kavrolen-cli report $p --extended >ext-user-$p.txt; done; true"
)

# An ERROR line of a report, as the report core tells them: "ERROR" at the
# line's start, after blanks or after "(".
ERROR_LINE = re.compile(r"(^|[ \t(])ERROR")


def error_lines(path):
    lines = []
    with open(path, encoding="latin-1") as f:
        for line in f.read().replace("\r\n", "\n").split("\n"):
            if ERROR_LINE.search(line):
                lines.append(line.lstrip(" \t"))
    return lines


def judged(finding):
    """What makes two findings the same finding."""
    return (finding["severity"], finding["rule"], finding["buffer"]["kind"],
            finding["buffer"]["index"], finding["descriptorOffset"], finding["fieldOffset"],
            finding["message"])


def main(folder):
    failures = []
    runs = {}
    for who in ("root", "user"):
        with open(os.path.join(folder, f"check-{who}.json"), encoding="utf-8") as f:
            document = json.load(f)
        with open(os.path.join(folder, f"check-{who}.rc")) as f:
            rc = int(f.read().strip())
        runs[who] = (document, rc)
        report_lines = 0
        for device in document["devices"]:
            path = device["portPath"]
            quoted = [e["line"] for e in device["reportErrors"]]
            for e in device["reportErrors"]:
                if e["finding"] is None:
                    failures.append(f"{who}: {path}: no finding holds the report's {e['line']!r}")
                    continue
                f = device["findings"][e["finding"]]
                same_buffer = (f["buffer"]["kind"] == e["buffer"]["kind"]
                               and f["buffer"]["index"] == e["buffer"]["index"])
                held = f["rule"] == "check.no-access" or (
                    f["severity"] == "error" and f["descriptorOffset"] == e["descriptorOffset"])
                if not (same_buffer and held):
                    failures.append(f"{who}: {path}: {e['line']!r} is held by {f}")
            for kind in ("rep", "ext"):
                name = os.path.join(folder, f"{kind}-{who}-{path}.txt")
                if not os.path.exists(name):
                    failures.append(f"{who}: no report {name}")
                    continue
                for line in error_lines(name):
                    report_lines += 1
                    if line not in quoted:
                        failures.append(f"{who}: {path}: the {kind} report's {line!r} is no "
                                        "finding of check")
        runs[who] = (document, rc, report_lines)

    root, root_rc, root_lines = runs["root"]
    user, user_rc, user_lines = runs["user"]
    root_devices = {d["portPath"]: d for d in root["devices"]}
    user_devices = {d["portPath"]: d for d in user["devices"]}
    if set(root_devices) != set(user_devices):
        failures.append(f"root checked {sorted(root_devices)}, the user {sorted(user_devices)}")
    # What only root can read (the device qualifier, the hub descriptor) the
    # user's check cannot judge: a finding of root's in such a part must be a
    # note of the user's that the part was not checked, never a finding.
    explained = 0
    for path in sorted(set(root_devices) & set(user_devices)):
        r = root_devices[path]
        u = user_devices[path]
        serious = lambda d: [judged(f) for f in d["findings"] if f["severity"] != "note"]
        unread = {(f["buffer"]["kind"], f["buffer"]["index"]) for f in u["findings"]
                  if f["rule"] == "check.no-access"}
        # The other speed configurations are asked for as the qualifier names
        # them: without it, none was read.
        if ("qualifier", 0) in unread:
            unread |= {("other-speed-configuration", f["buffer"]["index"]) for f in r["findings"]}
        for f in serious(u):
            if f not in serious(r):
                failures.append(f"{path}: the user's check finds what root's does not: {f}")
        for f in serious(r):
            if f in serious(u):
                continue
            if (f[2], f[3]) in unread:
                explained += 1
            else:
                failures.append(f"{path}: root's {f} is missing from the user's check, and no "
                                "note says that part was not checked")
        root_notes = [judged(f) for f in r["findings"] if f["severity"] == "note"]
        for f in u["findings"]:
            if f["severity"] != "note" or judged(f) in root_notes:
                continue
            if f["rule"] != "check.no-access":
                failures.append(f"{path}: the user's note is not root's: {f}")
            elif u["bus"] is not None and u["deviceNumber"] is not None:
                node = "/dev/bus/usb/%03d/%03d" % (u["bus"], u["deviceNumber"])
                if node not in f["message"]:
                    failures.append(f"{path}: the note names no {node}: {f['message']}")
    if root_rc != user_rc and not (explained and user_rc == 0 and user["errors"] == 0):
        failures.append(f"check all exits {root_rc} as root, {user_rc} as a normal user")

    for who, (document, rc, lines) in (("root", runs["root"]), ("user", runs["user"])):
        print(f"check all --hubs as {who}: {len(document['devices'])} nodes, "
              f"{document['errors']} errors, {document['warnings']} warnings, "
              f"{document['notes']} notes ({document['notChecked']} parts not checked), "
              f"exit {rc}; {lines} ERROR lines in the reports, each a finding")
    print(f"root's errors and warnings in parts the user could not read (noted as not "
          f"checked): {explained}")
    for failure in failures[:30]:
        print(f"check_access: FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--command":
        print(CHECK_ACCESS_COMMAND)
        sys.exit(0)
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
