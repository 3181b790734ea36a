# SPDX-License-Identifier: Apache-2.0
"""A results folder of tests/e2e/qemu/run-gadget-e2e: its devices, their
lsusb and Kavrolen texts, and their comparison.

The folder holds devices/NAME/ per USB device (sysfs/, lsusb-v.txt and,
once split_reports has run, report.txt and report-extended.txt),
report-all.txt and report-all-extended.txt (kavrolen-cli report all), and
gadgetfs/SET/ per gadgetfs descriptor set (devices/NAME/, report.txt,
report-extended.txt, status).
"""

import os
import re
from dataclasses import dataclass, field

from usbcompare.comparison import Comparison, compare
from usbcompare.lsusb_text import parse_lsusb
from usbcompare.report_text import parse_report, split_reports


def _read(path, mode="r"):
    try:
        with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8", "errors": "replace", "newline": ""})) as f:
            return f.read()
    except OSError:
        return None


@dataclass
class Device:
    name: str  # sysfs name: 3-1.2, usb3
    folder: str
    attributes: dict = field(default_factory=dict)  # sysfs attribute -> text

    def attribute(self, key):
        return self.attributes.get(key, "")

    @property
    def is_root_hub(self):
        return self.name.startswith("usb")

    @property
    def is_hub(self):
        return self.attribute("bDeviceClass") == "09"

    @property
    def bus(self):
        return int(self.attribute("busnum") or 0)

    @property
    def walk_key(self):
        """Where the walk meets the device: bus, then port by port (a root
        hub, usbN, before the devices of its bus)."""
        if self.is_root_hub:
            return (int(self.name[3:]),)
        return tuple(int(p) for p in re.split(r"[-.]", self.name))

    @property
    def label(self):
        """The label Kavrolen gives the device in its list and report."""
        vendor = self.attribute("idVendor").upper()
        product = self.attribute("idProduct").upper()
        if self.attribute("product"):
            return f"{self.attribute('product')} (VID=0x{vendor} PID=0x{product})"
        return f"USB\\Vendor_{vendor}_Product_{product}"

    def text(self, file):
        return _read(os.path.join(self.folder, file))


def load_devices(folder):
    """The devices of a devices/ folder, by sysfs name."""
    devices = {}
    base = os.path.join(folder, "devices")
    if not os.path.isdir(base):
        return devices
    for name in sorted(os.listdir(base)):
        device = Device(name, os.path.join(base, name))
        sysfs = os.path.join(device.folder, "sysfs")
        if os.path.isdir(sysfs):
            for attribute in os.listdir(sysfs):
                path = os.path.join(sysfs, attribute)
                if os.path.isfile(path) and attribute != "descriptors":
                    text = _read(path)
                    if text is not None:
                        device.attributes[attribute] = text.strip()
        devices[name] = device
    return devices


def reported_devices(devices):
    """The devices that `report all` reports, in its order: every device that
    is neither a root hub nor a hub, by bus and port path."""
    return sorted(
        (d for d in devices.values() if not d.is_root_hub and not d.is_hub),
        key=lambda d: d.walk_key,
    )


def split_reports_into_devices(folder):
    """Writes each report of report-all.txt (and report-all-extended.txt) to
    the devices/NAME/ folder of its device; returns the problems found (a
    count that differs, a label that is not the device's)."""
    problems = []
    devices = reported_devices(load_devices(folder))
    for source, target in (("report-all.txt", "report.txt"), ("report-all-extended.txt", "report-extended.txt")):
        text = _read(os.path.join(folder, source))
        if text is None:
            problems.append(f"{source}: missing")
            continue
        pieces = split_reports(text)
        if len(pieces) != len(devices):
            problems.append(f"{source}: {len(pieces)} reports for {len(devices)} devices")
        for device, piece in zip(devices, pieces):
            label = parse_report(piece).label
            if label != device.label:
                problems.append(f"{source}: the report for {device.name} is that of '{label}', not '{device.label}'")
                continue
            with open(os.path.join(device.folder, target), "w", encoding="utf-8", newline="") as f:
                f.write(piece)
    return problems


@dataclass
class DeviceComparison:
    name: str
    label: str
    comparison: Comparison = None
    problem: str = ""  # why it could not be compared


def compare_device(device, report_file="report.txt"):
    lsusb_text = device.text("lsusb-v.txt")
    report_text = device.text(report_file)
    if lsusb_text is None:
        return DeviceComparison(device.name, device.label, problem="no lsusb -v output")
    if report_text is None:
        return DeviceComparison(device.name, device.label, problem=f"no {report_file}")
    lsusb_devices = parse_lsusb(lsusb_text)
    if len(lsusb_devices) != 1:
        return DeviceComparison(device.name, device.label, problem=f"{len(lsusb_devices)} devices in lsusb-v.txt")
    extended = report_file.endswith("extended.txt")
    return DeviceComparison(
        device.name, device.label, compare(parse_report(report_text), lsusb_devices[0], extended=extended)
    )


def devices_with_reports(devices, report_file="report.txt"):
    """The reported devices, and the hubs that have a report of their own,
    in the order of the walk."""
    reported = {d.name for d in reported_devices(devices)}
    return sorted(
        (d for d in devices.values() if d.name in reported or os.path.exists(os.path.join(d.folder, report_file))),
        key=lambda d: d.walk_key,
    )


def compare_folder(folder, report_file="report.txt"):
    """DeviceComparison of every reported device of a folder (the results
    folder, or a gadgetfs/SET folder), and of every hub with a report."""
    return [compare_device(d, report_file) for d in devices_with_reports(load_devices(folder), report_file)]
