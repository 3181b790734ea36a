#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The Linux kernel's descriptor parser (drivers/usb/core/config.c) against
kavrolen-cli check: each warning the parser logs of a device, taken from the
kernel log, and the check rules whose finding on that device matches it.

  kernel_warnings.py DMESG CHECK.JSON

prints each warning of DMESG and the finding of CHECK.JSON (check --json of
the devices) that matches it; exit code 0 when every warning is matched.

The messages are those of the kernel the e2e guest runs (Debian 12's 6.1); a
message of the parser that is not in WARNINGS is never silently passed over:
it is reported as unknown, for the table to be extended.
"""

import json
import re
import sys
from dataclasses import dataclass
from typing import Optional

# What the parser says of a device's descriptors, and the rules of a finding
# that says the same: (pattern of the message after "usb NAME: ", rules).
# The patterns follow the format strings of config.c; %d and %X become
# numbers.
_N = r"-?\d+"
_X = r"0x[0-9A-Fa-f]+"
_WHERE = rf"config {_N} interface {_N} altsetting {_N}"
WARNINGS = [
    # usb_parse_ss_endpoint_companion, usb_parse_ssp_isoc_endpoint_companion
    (rf"No SuperSpeed endpoint companion for {_WHERE} ep {_N}: using minimum values",
     ("ss-companion.missing", "ss-companion.misplaced")),
    (rf"Control endpoint with bMaxBurst = {_N} in {_WHERE} ep {_N}: setting to zero",
     ("ss-companion.max-burst",)),
    (rf"Endpoint with bMaxBurst = {_N} in {_WHERE} ep {_N}: setting to 15", ("ss-companion.max-burst",)),
    (rf"(Control|Bulk) endpoint with bmAttributes = {_N} in {_WHERE} ep {_N}: setting to zero",
     ("ss-companion.attributes",)),
    (rf"Bulk endpoint with more than 65536 streams in {_WHERE} ep {_N}: setting to max",
     ("ss-companion.attributes",)),
    (rf"Isoc endpoint has Mult of {_N} in {_WHERE} ep {_N}: setting to 3", ("ss-companion.attributes",)),
    (rf"\w+ endpoint with wBytesPerInterval of {_N} in {_WHERE} ep {_N}: setting to {_N}",
     ("ss-companion.bytes-per-interval", "ss-companion.zero-bytes-per-interval")),
    (rf"Invalid SuperSpeedPlus isoc endpoint companion for {_WHERE} ep {_N}", ("ssp-isoc-companion.missing",)),
    # usb_parse_endpoint
    (rf"{_WHERE} has an invalid endpoint descriptor of length {_N}, skipping",
     ("descriptor.minimum-length", "descriptor.length")),
    (rf"{_WHERE} has an invalid endpoint with address {_X}, skipping", ("endpoint.address",)),
    (rf"{_WHERE} has a duplicate endpoint with address {_X}, skipping", ("endpoint.duplicate-address",)),
    (rf"{_WHERE} endpoint {_X} has an invalid bInterval {_N}, changing to {_N}",
     ("endpoint.interval", "endpoint.low-speed-interval")),
    (rf"{_WHERE} endpoint {_X} has invalid wMaxPacketSize 0",
     ("endpoint.zero-max-packet-size", "endpoint.max-packet-size")),
    (rf"{_WHERE} endpoint {_X} is Bulk; changing to Interrupt", ("endpoint.transfer-type",)),
    (rf"{_WHERE} endpoint {_X} has invalid maxpacket {_N}, setting to {_N}", ("endpoint.max-packet-size",)),
    (rf"{_WHERE} bulk endpoint {_X} has invalid maxpacket {_N}", ("endpoint.max-packet-size",)),
    # usb_parse_interface
    (rf"Duplicate descriptor for {_WHERE}, skipping", ("interface.duplicate-alternate",)),
    (rf"too many endpoints for {_WHERE}: {_N}, using maximum allowed: {_N}", ("interface.num-endpoints",)),
    (rf"{_WHERE} has {_N} endpoint descriptors?, different from the interface descriptor's value: {_N}",
     ("interface.num-endpoints",)),
    # usb_parse_configuration
    (rf"config {_N} has an invalid descriptor of length {_N}, skipping remainder of the config",
     ("descriptor.length", "descriptor.minimum-length")),
    (rf"config {_N} has an invalid interface descriptor of length {_N}, skipping",
     ("descriptor.minimum-length",)),
    (rf"config {_N} has an invalid interface number: {_N} but max is {_N}",
     ("interface.number", "configuration.num-interfaces")),
    (rf"config {_N} has more interface descriptors, than it declares in bNumInterfaces, "
     rf"ignoring interface number: {_N}", ("configuration.num-interfaces",)),
    (rf"config {_N} has an invalid interface association descriptor of length {_N}, skipping",
     ("descriptor.minimum-length",)),
    (rf"found more Interface Association Descriptors than allocated for in configuration {_N}", ("iad.too-many",)),
    (rf"config {_N} contains an unexpected descriptor of type {_X}, skipping", ("descriptor.unexpected",)),
    (rf"config {_N} has too many interfaces: {_N}, using maximum allowed: {_N}",
     ("configuration.too-many-interfaces",)),
    (rf"config {_N} has {_N} interfaces?, different from the descriptor's value: {_N}",
     ("configuration.num-interfaces",)),
    (rf"config {_N} has no interfaces\?", ("configuration.num-interfaces",)),
    (rf"config {_N} has no interface number {_N}", ("interface.number", "configuration.num-interfaces")),
    (rf"too many alternate settings for config {_N} interface {_N}: {_N}, using maximum allowed: {_N}",
     ("interface.too-many-alternates",)),
    (rf"config {_N} interface {_N} has no altsetting {_N}", ("interface.alternate-setting",)),
    (rf"config {_N} descriptor has {_N} excess bytes?, ignoring",
     ("descriptor.length", "configuration.total-length")),
    # usb_get_configuration
    (rf"too many configurations: {_N}, using maximum allowed: {_N}", ("device.too-many-configurations",)),
    (r"no configurations", ("device.num-configurations",)),
    (rf"invalid descriptor for config index {_N}: type = {_X}, length = {_N}",
     ("descriptor.minimum-length", "configuration.total-length")),
    (rf"config index {_N} descriptor too short \(expected {_N}, got {_N}\)", ("configuration.total-length",)),
    # usb_get_bos_descriptor
    (r"unable to get BOS descriptor or descriptor too short",
     ("bos.missing", "bos.total-length", "descriptor.minimum-length")),
    (r"unable to get BOS descriptor set", ("bos.total-length",)),
    (r"descriptor type invalid, skip", ("bos.capability",)),
]

# Messages of the parser that say nothing wrong of the descriptors (a request
# failed on the wire), each with its reason.
NOT_DESCRIPTOR_FAULTS = [
    (rf"unable to read config index {_N} descriptor/(start|all)(: {_N})?",
     "a GET_DESCRIPTOR request failed; nothing was read to judge"),
    (rf"{_WHERE} has an ignored endpoint with address {_X}, skipping",
     "a quirk entry of the kernel for this very device ignores the endpoint"),
    (rf"can't read configurations, error {_N}", "the configurations could not be read; nothing to judge"),
    (rf"chopping to {_N} config\(s\)", "the kernel's own limit of configurations, logged after the warning"),
]

# What marks a line of the parser that neither table names: the words of
# config.c's messages.
_PARSER_WORDS = re.compile(
    r"\bconfig(uration)? (index )?\d+\b|\baltsetting\b|endpoint companion|\bBOS\b|\bbMaxBurst\b|"
    r"wBytesPerInterval|\bconfigurations\b|Interface Association")

_LINE = re.compile(r"^(?:\[\s*[\d.]+\]\s*)?usb (\S+): (.*?)\s*$")


@dataclass
class KernelWarning:
    device: str  # the sysfs name, e.g. 33-1
    message: str
    rules: Optional[tuple]  # the rules that match it; None when it is no descriptor fault or unknown
    reason: str = ""  # why it is not matched against a finding


def parse_dmesg(text):
    """The parser's warnings in a kernel log, in order."""
    warnings = []
    for line in text.splitlines():
        m = _LINE.match(line)
        if not m:
            continue
        device, message = m.group(1), m.group(2)
        rules = next((r for pattern, r in WARNINGS if re.fullmatch(pattern, message)), None)
        if rules is not None:
            warnings.append(KernelWarning(device, message, rules))
            continue
        reason = next((r for pattern, r in NOT_DESCRIPTOR_FAULTS if re.fullmatch(pattern, message)), None)
        if reason is not None:
            warnings.append(KernelWarning(device, message, None, reason))
        elif _PARSER_WORDS.search(message) and not message.startswith("New USB device"):
            warnings.append(KernelWarning(device, message, None, "unknown: not in the table of kernel_warnings.py"))
    return warnings


def findings_by_port_path(check_json):
    """{port path: [finding]} of kavrolen-cli check --json output."""
    devices = {}
    for device in check_json.get("devices", []):
        devices.setdefault(device.get("portPath", ""), []).extend(device.get("findings", []))
    return devices


def match(warning, findings):
    """The first finding (of the warning's device) whose rule is one of the
    warning's rules, or None."""
    if not warning.rules:
        return None
    return next((f for f in findings if f.get("rule") in warning.rules), None)


def main(argv):
    if len(argv) != 3:
        print("Usage: kernel_warnings.py DMESG CHECK.JSON", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as f:
        warnings = parse_dmesg(f.read())
    with open(argv[2], encoding="utf-8") as f:
        findings = findings_by_port_path(json.load(f))
    unmatched = 0
    for w in warnings:
        found = match(w, findings.get(w.device, []))
        if found:
            print(f"{w.device}: {w.message}\n    matched: {found['rule']}: {found['message']}")
        else:
            unmatched += 1 if w.rules or w.reason.startswith("unknown") else 0
            print(f"{w.device}: {w.message}\n    not matched: {w.reason or 'no finding of ' + ', '.join(w.rules)}")
    return 1 if unmatched else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
