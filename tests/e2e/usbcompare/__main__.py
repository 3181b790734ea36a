# SPDX-License-Identifier: Apache-2.0
"""Compares Kavrolen reports with `lsusb -v`, field by field.

  python3 -m usbcompare device LSUSB-V.txt REPORT.txt
      one device: lsusb -v output (of that device alone) and its report
  python3 -m usbcompare folder DIR [--extended]
      every reported device of a results folder of run-gadget-e2e (or of
      one of its gadgetfs/SET folders); --extended compares the extended
      reports
  python3 -m usbcompare split DIR
      writes each report of DIR/report-all.txt and report-all-extended.txt
      into the folder of its device

Each prints, per device, the fields compared and the fields agreeing, then
every disagreement and what was left out, and at the end the totals. Exit
code 0 when every compared field agrees, 1 when one does not, 2 when the
input cannot be read.

Run it from tests/e2e (or with tests/e2e on PYTHONPATH).
"""

import argparse
import sys

from usbcompare.collection import compare_folder, split_reports_into_devices
from usbcompare.comparison import compare
from usbcompare.lsusb_text import parse_lsusb
from usbcompare.report_text import parse_report


def print_comparison(title, comparison, out):
    print(f"{title}: {comparison.compared} fields compared, {comparison.agreeing} agree", file=out)
    for d in comparison.disagreements:
        print(f"  disagreement: {d.group} / {d.block} / {d.field}: report {d.report!r}, lsusb {d.lsusb!r}", file=out)
    for group, block, reason in comparison.left_out:
        print(f"  left out: {group} / {block}: {reason}", file=out)


def main(argv=None, out=sys.stdout):
    parser = argparse.ArgumentParser(prog="usbcompare", description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    device = commands.add_parser("device")
    device.add_argument("lsusb")
    device.add_argument("report")
    folder = commands.add_parser("folder")
    folder.add_argument("folder")
    folder.add_argument("--extended", action="store_true")
    split = commands.add_parser("split")
    split.add_argument("folder")
    args = parser.parse_args(argv)

    if args.command == "split":
        problems = split_reports_into_devices(args.folder)
        for p in problems:
            print(p, file=out)
        return 1 if problems else 0

    if args.command == "device":
        try:
            with open(args.lsusb, encoding="utf-8", errors="replace") as f:
                devices = parse_lsusb(f.read())
            with open(args.report, encoding="utf-8", errors="replace", newline="") as f:
                report = parse_report(f.read())
        except OSError as error:
            print(f"usbcompare: {error}", file=sys.stderr)
            return 2
        if len(devices) != 1:
            print(f"usbcompare: {args.lsusb} holds {len(devices)} devices, not one", file=sys.stderr)
            return 2
        comparison = compare(report, devices[0])
        print_comparison(report.label, comparison, out)
        return 0 if not comparison.disagreements else 1

    compared = agreeing = 0
    failed = False
    for dc in compare_folder(args.folder, "report-extended.txt" if args.extended else "report.txt"):
        if dc.problem:
            print(f"{dc.name} {dc.label}: not compared: {dc.problem}", file=out)
            failed = True
            continue
        print_comparison(f"{dc.name} {dc.label}", dc.comparison, out)
        compared += dc.comparison.compared
        agreeing += dc.comparison.agreeing
    print(f"total: {compared} fields compared, {agreeing} agree, {compared - agreeing} disagree", file=out)
    return 1 if failed or compared != agreeing else 0


if __name__ == "__main__":
    sys.exit(main())
