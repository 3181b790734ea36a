#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The checks of run-gadget-e2e on a results folder it wrote:

  - every gadget of the stack enumerated, and every well-formed gadgetfs set
    (one whose comments hold no "# faults:" line) too;
  - every reported device has its report (report all gives one per device,
    in the walk's order, each with the device's label);
  - for every reported device of the stack and of the well-formed gadgetfs
    sets, each field the mapping tables compare agrees with lsusb -v, but
    for the known disagreements below;
  - the default reports of those devices have no ERROR line, but for the
    ones the default report prescribes (below);
  - the same for their extended reports, whose class decoders' blocks are
    compared too (the maps marked extended), but for the known
    disagreements of lsusb below.
  - kavrolen-cli check finds no error on any device or hub of the stack nor
    on the well-formed gadgetfs sets (a false positive is a fault of the
    checker) but for the report.error findings of the ERROR lines the
    reports prescribe (every ERROR line of a report is a finding), and each warning the kernel's descriptor parser logged of a
    device (its dmesg.txt), on the faulty sets too, is matched by a finding
    of check on that device (the table is kernel_warnings.py);
  - each "# expect: RULE TEXT" line of a gadgetfs set names a finding that
    check gives on the set's device: its rule, and TEXT within its message
    (faults the kernel does not log at enumeration, such as string lengths).

  check_gadget_stack.py DIR

Prints what it compared and found; exit code 0 when every check passed, 1
when one failed.
"""

import json
import re
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from usbcompare.collection import compare_folder, load_devices, split_reports_into_devices  # noqa: E402
from usbcompare.report_text import parse_report  # noqa: E402

from kernel_warnings import findings_by_port_path, match, parse_dmesg  # noqa: E402


# Disagreements that follow from what the default report prints, each with
# its reason: (test(device, disagreement), reason).
KNOWN_DISAGREEMENTS = []

# Disagreements in the extended reports' class blocks where lsusb is the one
# that is wrong, each with its reason: (test(device, disagreement), reason).
KNOWN_EXTENDED_DISAGREEMENTS = [
    (
        lambda device, d: d.block.startswith("CDC Country Selection Functional Descriptor")
        and d.field == "wCountryCode(n)"
        and isinstance(d.report, int)
        and d.lsusb == ((d.report & 0xFF) << 8 | d.report >> 8),
        "lsusb reads wCountryCode with its bytes swapped; USB fields are little-endian (USB 2.0 §8.1)",
    ),
    (
        lambda device, d: d.block.startswith("VC Encoding Unit Descriptor")
        and d.field == "bmControlsRuntime"
        and isinstance(d.lsusb, int)
        and d.report == d.lsusb & 0xFFFFFF,
        "lsusb shows four bytes of bmControlsRuntime where bControlSize gives three "
        "(UVC 1.5 Table 3-10); the three agree",
    ),
    (
        lambda device, d: d.block == "HID Report Descriptor"
        and d.field == "(number of blocks)"
        and d.report > d.lsusb
        and "** UNAVAILABLE **" in (device.text("lsusb-v.txt") or ""),
        "lsusb cannot read the report descriptor of an interface whose HID driver is bound "
        "(** UNAVAILABLE **); the report reads the kernel's copy in sysfs",
    ),
    (
        lambda device, d: d.block.startswith("Smart Card Device Class Descriptor") and d.field == "bClassEnvelope",
        "lsusb prints bClassGetResponse's byte as bClassEnvelope when the latter is not 0xFF "
        "(CCID 1.1 Table 5.1-1: offsets 48 and 49)",
    ),
    (
        lambda device, d: d.block.startswith("Hub Descriptor")
        and d.field == "PortPwrCtrlMask"
        and d.report == "(no row)"
        and _short_hub_descriptor(device),
        "the hub's descriptor (QEMU's usb-hub) is one byte short: bLength 10 for 8 ports, where "
        "DeviceRemovable and PortPwrCtrlMask take two bytes each (USB 2.0 §11.23.2.1); lsusb "
        "prints a byte beyond bLength as PortPwrCtrlMask's second",
    ),
]

# The hub descriptor of QEMU's usb-hub: 10 bytes for 8 ports, 11 needed.
_SHORT_HUB_ERROR = "ERROR: Descriptor too short for its counts (0x0A bytes, at least 11 needed)"


def _short_hub_descriptor(device):
    return any(
        b.title == "Hub Descriptor" and _SHORT_HUB_ERROR in b.errors
        for b in parse_report(device.text("report-extended.txt")).blocks
    )

# ERROR lines the reports print for devices of the stack: an Audio 1.0
# interface's endpoint of the 7-byte standard form; in the extended report,
# the short hub descriptor of QEMU's usb-hub (see above).
def _prescribed_error(report, line):
    if line == _SHORT_HUB_ERROR:
        return "VID=0x0409 PID=0x55AA" in report.label and any(
            b.title == "Hub Descriptor" and line in b.errors for b in report.blocks
        )
    return line == "ERROR: Invalid descriptor length 0x07" and any(
        b.title == "Endpoint Descriptor (Audio)" and line in b.errors for b in report.blocks
    )


# check holds every ERROR line of a report as a finding: those the reports
# prescribe for the stack (above) are findings of check too, as report.error.
def _prescribed_finding(device, finding):
    message = finding.get("message", "")
    kind = finding.get("buffer", {}).get("kind")
    if message == f'the report says "{_SHORT_HUB_ERROR}"':
        return kind == "hub" and "VID=0x0409 PID=0x55AA" in device.get("label", "")
    return (message == 'the report says "ERROR: Invalid descriptor length 0x07"'
            and kind in ("configuration", "other-speed-configuration")
            and finding.get("descriptorOffset") is not None)


def _is_faulty(set_file):
    try:
        with open(set_file, encoding="utf-8") as f:
            return any(line.startswith("# faults:") for line in f)
    except OSError:
        return False


def _expected_findings(set_file):
    """(rule, text) of each "# expect: RULE TEXT" line of a set."""
    expected = []
    try:
        with open(set_file, encoding="utf-8") as f:
            for line in f:
                if line.startswith("# expect:"):
                    rule, _, text = line[len("# expect:"):].strip().partition(" ")
                    expected.append((rule, text.strip()))
    except OSError:
        pass
    return expected


def check_expected_findings(check, where, set_file, findings):
    """Each expected finding of a set among the findings of its devices."""
    given = [f for device_findings in findings.values() for f in device_findings]
    for rule, text in _expected_findings(set_file):
        if any(f.get("rule") == rule and text in f.get("message", "") for f in given):
            check.notes.append(f"{where}expected {rule} '{text}' found")
        else:
            check.fail(f"{where}no finding {rule} with '{text}' (check gave: "
                       + "; ".join(f"{f.get('rule')}: {f.get('message')}" for f in given) + ")")


class Check:
    def __init__(self):
        self.failures = []
        self.notes = []

    def fail(self, text):
        self.failures.append(text)
        print(f"FAILED: {text}")


def check_folder(check, folder, where, strict, extended=False):
    """Compares and checks the reported devices of a folder (their extended
    reports when `extended`); returns (devices, fields compared, fields
    agreeing, known disagreements)."""
    devices = load_devices(folder)
    known = 0
    compared = agreeing = 0
    report_file = "report-extended.txt" if extended else "report.txt"
    known_disagreements = KNOWN_DISAGREEMENTS + (KNOWN_EXTENDED_DISAGREEMENTS if extended else [])
    kind = "extended" if extended else "default"
    results = compare_folder(folder, report_file)
    for dc in results:
        device = devices[dc.name]
        if dc.problem:
            check.fail(f"{where}{dc.name} ({dc.label}): not compared: {dc.problem}")
            continue
        report = parse_report(device.text(report_file))
        if report.label != device.label:
            check.fail(f"{where}{dc.name}: the report is that of '{report.label}', not '{device.label}'")
            continue
        c = dc.comparison
        compared += c.compared
        agreeing += c.agreeing
        for d in c.disagreements:
            reasons = [reason for test, reason in known_disagreements if test(device, d)]
            if reasons:
                known += 1
                check.notes.append(f"{where}{dc.name}: known: {d.group} / {d.block} / {d.field}: "
                                   f"report {d.report!r}, lsusb {d.lsusb!r}: {reasons[0]}")
            elif strict:
                check.fail(f"{where}{dc.name} ({dc.label}): {d.group} / {d.block} / {d.field}: "
                           f"report {d.report!r}, lsusb {d.lsusb!r}")
        if strict:
            for line in report.errors:
                if not _prescribed_error(report, line):
                    check.fail(f"{where}{dc.name} ({dc.label}): the {kind} report has '{line}'")
    return len(results), compared, agreeing, known


def _read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        return error


class CheckTally:
    """What kavrolen-cli check found, and the kernel warnings it matched."""

    def __init__(self):
        self.devices = 0
        self.well_formed_errors = 0
        self.prescribed_errors = 0  # report.error findings of the prescribed ERROR lines
        self.warnings = 0
        self.matched = 0
        self.excused = []  # (where, warning, reason): not descriptor faults
        self.unmatched = []


def check_findings(check, tally, where, results, well_formed):
    """Counts the devices of a check --json output; on a well-formed device an
    error finding fails the run."""
    if isinstance(results, Exception):
        check.fail(f"{where}check gave no JSON: {results}")
        return {}
    for device in results.get("devices", []):
        tally.devices += 1
        if not well_formed:
            continue
        for f in device.get("findings", []):
            if f.get("rule") == "report.error" and _prescribed_finding(device, f):
                tally.prescribed_errors += 1
                continue
            if f.get("severity") == "error":
                tally.well_formed_errors += 1
                check.fail(f"{where}{device.get('portPath')} ({device.get('label')}): check finds "
                           f"{f.get('rule')} at {f.get('descriptorOffset')}: {f.get('message')}")
    return findings_by_port_path(results)


def match_kernel_warnings(check, tally, where, dmesg_file, findings, note_unchecked=""):
    """Each descriptor warning of a kernel log matched by a finding of check on
    its device."""
    try:
        with open(dmesg_file, encoding="utf-8", errors="replace") as f:
            warnings = parse_dmesg(f.read())
    except OSError:
        return
    for w in warnings:
        if w.rules is None and not w.reason.startswith("unknown"):
            tally.excused.append((where, w, w.reason))
            continue
        tally.warnings += 1
        found = match(w, findings.get(w.device, [])) if w.device in findings else None
        if found:
            tally.matched += 1
            check.notes.append(f"{where}{w.device}: kernel '{w.message}' = {found['rule']} "
                               f"at {found.get('descriptorOffset')}")
            continue
        if w.rules is None:
            reason = w.reason
        elif w.device not in findings:
            reason = note_unchecked or "the device was not checked"
        else:
            reason = "no finding of " + ", ".join(w.rules)
        tally.unmatched.append((where, w, reason))
        check.fail(f"{where}{w.device}: the kernel's '{w.message}' is matched by no finding ({reason})")


def check_with_checker(check, out, set_sources):
    """The checks of kavrolen-cli check: the stack's devices and hubs, then the
    gadgetfs sets."""
    tally = CheckTally()
    stack = {}
    if os.path.exists(os.path.join(out, "check-all.json")):
        stack.update(check_findings(check, tally, "check all: ", _read_json(os.path.join(out, "check-all.json")),
                                    True))
    else:
        check.fail("no check-all.json: check all was not run")
    for name, device in sorted(load_devices(out).items()):
        path = os.path.join(device.folder, "check.json")
        if os.path.exists(path):  # a hub on a port
            stack.update(check_findings(check, tally, f"check {name}: ", _read_json(path), True))
    match_kernel_warnings(check, tally, "", os.path.join(out, "dmesg.txt"), stack)

    sets_folder = os.path.join(out, "gadgetfs")
    for name in sorted(os.listdir(sets_folder)) if os.path.isdir(sets_folder) else []:
        folder = os.path.join(sets_folder, name)
        well_formed = not _is_faulty(os.path.join(set_sources, name + ".hex"))
        findings = {}
        for sysfs_name, device in load_devices(folder).items():
            path = os.path.join(device.folder, "check.json")
            rc = device.text("check.rc").strip()
            if rc not in ("0", "3"):
                check.fail(f"gadgetfs {name}: check {sysfs_name} exited {rc or 'without status'}")
            if os.path.exists(path):
                findings.update(check_findings(check, tally, f"gadgetfs {name}: ", _read_json(path), well_formed))
        match_kernel_warnings(check, tally, f"gadgetfs {name}: ", os.path.join(folder, "dmesg.txt"), findings,
                              "the set did not enumerate, so there was no device to check")
        check_expected_findings(check, f"gadgetfs {name}: ", os.path.join(set_sources, name + ".hex"), findings)
    return tally


_WATCH_LINE = re.compile(
    r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (add|remove) "
    r"(\S+ Bus \d{3} Device \d{3}: ID 4b56:1005 480M .+)$")


def _reader(folder):
    """read(NAME) and rc(NAME) of a rig's results folder: a file's text, a
    command's exit code (None when it is not there)."""

    def read(name):
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                return f.read()
        except OSError:
            return None

    def rc(name):
        text = read(name + ".rc")
        return int(text) if text and text.strip().isdigit() else None

    return read, rc


def check_rig(check, out):
    """What guest/rig-watch kept: watch and --wait on the printer gadget."""
    folder = os.path.join(out, "rig")
    if not os.path.isdir(folder):
        check.fail("rig: no results (rig-watch was not run or failed)")
        return
    read, rc = _reader(folder)

    def seconds(name):
        text = read(name + ".seconds")
        try:
            return float(text)
        except (TypeError, ValueError):
            return None

    for name in ("watch", "watch-json", "watch-other"):
        if rc(name) != 0:
            check.fail(f"rig: {name} ended with exit {rc(name)} on SIGTERM: {read(name + '.stderr')!r}")
    lines = (read("watch.txt") or "").splitlines()
    matched = [_WATCH_LINE.match(line) for line in lines]
    if len(lines) != 2 or not all(matched):
        check.fail(f"rig: watch gave {lines!r}, not one add and one remove line of 4b56:1005")
    elif [m.group(2) for m in matched] != ["add", "remove"] or matched[0].group(3) != matched[1].group(3):
        check.fail(f"rig: watch gave {lines!r}: not an add, then a remove of the same device")
    json_lines = (read("watch-json.txt") or "").splitlines()
    try:
        events = [json.loads(line) for line in json_lines]
        actions = [(e["kind"], e["action"], e["node"]["idVendor"], e["node"]["idProduct"],
                    e["node"]["serialNumber"]) for e in events]
    except (ValueError, KeyError, TypeError) as error:
        actions = [str(error)]
    masked = "X" * len("KTG-0x1005")  # gadget-stack's serial number, under --mask-serials
    if actions != [("watch", "add", 0x4B56, 0x1005, masked), ("watch", "remove", 0x4B56, 0x1005, masked)]:
        check.fail(f"rig: watch --json gave {json_lines!r}")
    try:
        import jsonschema
    except ImportError:
        check.notes.append("rig: watch --json not held against the schema (no python3-jsonschema)")
    else:
        schema_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "docs",
                                   "kavrolen.schema.json")
        with open(schema_path, encoding="utf-8") as f:
            validator = jsonschema.Draft202012Validator(json.load(f))
        for line in json_lines:
            try:
                errors = [e.message[:200] for e in validator.iter_errors(json.loads(line))]
            except ValueError as error:
                errors = [str(error)]
            if errors:
                check.fail(f"rig: a line of watch --json is not valid against the schema: {errors}")
    if read("watch-other.txt"):
        check.fail(f"rig: watch -d 4b56:ffff gave {read('watch-other.txt')!r}")

    appears, appeared_after = rc("wait-appears"), seconds("wait-appears")
    if appears != 0 or appeared_after is None or not 2 <= appeared_after < 10:
        check.fail(f"rig: check --wait=10 started 2 s before the gadget was bound: exit {appears} after "
                   f"{appeared_after} s: {read('wait-appears.stderr')!r}")
    never, never_after = rc("wait-never"), seconds("wait-never")
    never_err = read("wait-never.stderr") or ""
    if never != 1 or never_after is None or not 2 <= never_after < 6 or "after waiting 2 s" not in never_err:
        check.fail(f"rig: check --wait=2 without the gadget: exit {never} after {never_after} s: {never_err!r}")
    existing = (read("existing.txt") or "").splitlines()
    if rc("existing") != 0 or len(existing) != 1 or " add " not in existing[0]:
        check.fail(f"rig: watch --existing | head -1: exit {rc('existing')}, {existing!r}, "
                   f"{read('existing.stderr')!r}")
    print(f"rig: watch {len(lines)} lines, check --wait=10 exit {appears} after {appeared_after} s, "
          f"check --wait=2 exit {never} after {never_after} s, watch --existing | head -1 "
          f"exit {rc('existing')} after {seconds('existing')} s")


# What diff --capture must show of the ACM gadget rebuilt by guest/rig-diff
# (MaxPower 250 mA for 100, a loopback interface added), in its configuration
# and in its other-speed configuration: each line of REQUIRED at least once,
# and no line that no pattern of REQUIRED or ALLOWED matches.
_CONFIGURATION = r"[~+] (other-speed )?configuration 1"
_RIG_DIFF_REQUIRED = [
    re.compile(r"~ configuration 1 / MaxPower: 0x32 \(100 mA\) at 0x0008 -> 0x7D \(250 mA\) at 0x0008$"),
    re.compile(r"\+ configuration 1 / interface 2 alt 0: Interface Descriptor, 9 bytes at 0x[0-9A-F]{4}$"),
    re.compile(r"\+ configuration 1 / interface 2 alt 0 / endpoint 0x8[1-9A-F]: Endpoint Descriptor, "),
    re.compile(r"\+ configuration 1 / interface 2 alt 0 / endpoint 0x0[1-9A-F]: Endpoint Descriptor, "),
]
_RIG_DIFF_ALLOWED = [
    re.compile(_CONFIGURATION + r" / MaxPower: 0x32 \(100 mA\) at 0x0008 -> 0x7D \(250 mA\) at 0x0008$"),
    re.compile(_CONFIGURATION + r" / wTotalLength: 0x[0-9A-F]{4} at 0x0002 -> 0x[0-9A-F]{4} at 0x0002$"),
    re.compile(_CONFIGURATION + r" / bNumInterfaces: 0x02 at 0x0004 -> 0x03 at 0x0004$"),
    re.compile(_CONFIGURATION + r" / interface 2 alt 0(: | / endpoint 0x[08][1-9A-F]: )"),
    re.compile(r'\+ string \d+ \(0x0409\): "loop input to output"$'),
]


def check_rig_diff(check, out):
    """What guest/rig-diff kept: diff --capture of the ACM gadget before and
    after it was rebuilt."""
    folder = os.path.join(out, "rig-diff")
    if not os.path.isdir(folder):
        check.fail("rig-diff: no results (rig-diff was not run or failed)")
        return
    read, rc = _reader(folder)
    for name in ("capture-before", "list-after", "capture-after", "list-restored"):
        if rc(name) != 0:
            check.fail(f"rig-diff: {name} exited {rc(name)}: {read(name + '.stderr')!r}")
    if rc("diff") != 1 or rc("diff-json") != 1:
        check.fail(f"rig-diff: diff --capture exited {rc('diff')} (--json {rc('diff-json')}), not 1: "
                   f"{read('diff.stderr')!r}")
    lines = (read("diff.txt") or "").splitlines()
    changes = [line for line in lines if not line.startswith(("--- ", "+++ "))]
    if len(lines) - len(changes) != 2:
        check.fail(f"rig-diff: diff --capture compared {(len(lines) - len(changes)) // 2} pairs, not one")
    for line in changes:
        if not any(p.match(line) for p in _RIG_DIFF_REQUIRED + _RIG_DIFF_ALLOWED):
            check.fail(f"rig-diff: a difference the rebuild did not make: {line!r}")
    for pattern in _RIG_DIFF_REQUIRED:
        if not any(pattern.match(line) for line in changes):
            check.fail(f"rig-diff: no line matches {pattern.pattern!r}")
    try:
        comparisons = json.loads(read("diff.json") or "")["comparisons"]
        json_lines = [d["line"] for c in comparisons for d in c["differences"]]
    except (ValueError, KeyError, TypeError) as error:
        json_lines = [str(error)]
    if json_lines != changes:
        check.fail(f"rig-diff: diff --json holds {json_lines!r}, the text {changes!r}")
    print(f"rig-diff: diff --capture exit {rc('diff')}, {len(changes)} differences")


def main(argv):
    if len(argv) != 2:
        print("Usage: check_gadget_stack.py DIR", file=sys.stderr)
        return 2
    out = argv[1]
    check = Check()

    # The gadgets.
    gadgets = []
    try:
        with open(os.path.join(out, "gadgets.tsv"), encoding="utf-8") as f:
            gadgets = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError:
        check.fail("no gadgets.tsv: the gadget stack did not come up")
    devices = load_devices(out)
    for row in gadgets:
        name, controller, sysfs = row[0], row[1], row[5]
        if sysfs == "-":
            check.fail(f"gadget {name} on {controller} did not enumerate")
        elif sysfs not in devices:
            check.fail(f"gadget {name} ({sysfs}) was not collected")

    for problem in split_reports_into_devices(out):
        check.fail(problem)
    reported, compared, agreeing, known = check_folder(check, out, "", True)

    # The gadgetfs sets.
    sets_folder = os.path.join(out, "gadgetfs")
    set_sources = os.environ.get("KAVROLEN_GADGETFS_SETS", os.path.join(os.path.dirname(__file__), "gadgetfs"))
    well_formed = faulty = 0
    compared_folders = [(out, "")]
    for name in sorted(os.listdir(sets_folder)) if os.path.isdir(sets_folder) else []:
        folder = os.path.join(sets_folder, name)
        faults = _is_faulty(os.path.join(set_sources, name + ".hex"))
        try:
            with open(os.path.join(folder, "status"), encoding="utf-8") as f:
                status = f.read().strip()
        except OSError:
            status = "no status"
        if faults:
            faulty += 1
            check.notes.append(f"gadgetfs {name} (faulty): {status}")
            continue
        well_formed += 1
        if not status.startswith("enumerated"):
            check.fail(f"gadgetfs {name}: {status}")
            continue
        compared_folders.append((folder, f"gadgetfs {name}: "))
        n, c, a, k = check_folder(check, folder, f"gadgetfs {name}: ", True)
        reported += n
        compared += c
        agreeing += a
        known += k

    # The extended reports of the same devices: every map, the class
    # decoders' among them.
    extended = [0, 0, 0, 0]
    for folder, where in compared_folders:
        for i, value in enumerate(check_folder(check, folder, f"extended: {where}", True, extended=True)):
            extended[i] += value

    tally = check_with_checker(check, out, set_sources)
    check_rig(check, out)
    check_rig_diff(check, out)

    for note in check.notes:
        print(f"note: {note}")
    for where, w, reason in tally.excused:
        print(f"note: {where}{w.device}: kernel '{w.message}' is no descriptor fault: {reason}")
    enumerated = sum(1 for row in gadgets if row[5] != "-")
    print(f"{enumerated} of {len(gadgets)} gadgets enumerated; gadgetfs sets: {well_formed} well-formed, "
          f"{faulty} faulty; {reported} devices compared with lsusb -v: {compared} fields, {agreeing} agree, "
          f"{known} known disagreements, {compared - agreeing - known} other disagreements")
    e_reported, e_compared, e_agreeing, e_known = extended
    print(f"extended reports: {e_reported} devices compared with lsusb -v: {e_compared} fields, "
          f"{e_agreeing} agree, {e_known} known disagreements, "
          f"{e_compared - e_agreeing - e_known} other disagreements")
    print(f"check: {tally.devices} devices checked, {tally.well_formed_errors} errors on well-formed devices "
          f"({tally.prescribed_errors} more: the reports' prescribed ERROR lines); "
          f"kernel descriptor warnings: {tally.warnings} seen, {tally.matched} matched by a finding, "
          f"{len(tally.unmatched)} unmatched, {len(tally.excused)} other parser messages")
    if check.failures:
        print(f"{len(check.failures)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
