#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
import unittest

from kernel_warnings import findings_by_port_path, match, parse_dmesg

# A kernel log as the guest writes it: the parser's lines among others.
DMESG = """\
[    9.112233] usb 33-1: new high-speed USB device number 2 using dummy_hcd
[    9.201000] usb 33-1: config 1 interface 0 altsetting 0 endpoint 0x83 has an invalid bInterval 0, changing to 7
[    9.201100] usb 33-1: config 1 interface 0 altsetting 0 has a duplicate endpoint with address 0x81, skipping
[    9.201200] usb 33-1: config 1 interface 0 altsetting 0 has 2 endpoint descriptors, different from the interface descriptor's value: 4
[    9.201300] usb 33-1: config 1 has 1 interface, different from the descriptor's value: 2
[    9.201400] usb 33-1: config 1 descriptor has 1 excess byte, ignoring
[    9.201500] usb 33-1: unable to read config index 0 descriptor/all
[    9.201600] usb 33-1: config 1 interface 0 altsetting 0 has a strange new fault
[    9.300000] usb 33-1: New USB device found, idVendor=4b56, idProduct=1023, bcdDevice= 1.00
[    9.300100] usb 33-1: Product: Endpoint Faults
[    9.300200] hub 1-0:1.0: config 1 is not a device line
"""


class ParseDmesgTest(unittest.TestCase):
    def test_each_parser_line_with_its_rules_or_reason(self):
        warnings = parse_dmesg(DMESG)
        self.assertEqual([(w.device, w.rules) for w in warnings], [
            ("33-1", ("endpoint.interval", "endpoint.low-speed-interval")),
            ("33-1", ("endpoint.duplicate-address",)),
            ("33-1", ("interface.num-endpoints",)),
            ("33-1", ("configuration.num-interfaces",)),
            ("33-1", ("descriptor.length", "configuration.total-length")),
            ("33-1", None),  # a failed request: no descriptor fault
            ("33-1", None),  # a message the table does not know
        ])
        self.assertIn("request failed", warnings[5].reason)
        self.assertTrue(warnings[6].reason.startswith("unknown"), warnings[6].reason)


class MatchTest(unittest.TestCase):
    CHECK = {"devices": [
        {"device": 1, "portPath": "33-1", "findings": [
            {"rule": "interface.num-endpoints", "message": "bNumEndpoints is 4, 3 follow"},
            {"rule": "endpoint.interval", "message": "bInterval 0"},
        ]},
        {"device": 2, "portPath": "33-2", "findings": [
            {"rule": "endpoint.duplicate-address", "message": "0x81 twice"},
        ]},
    ]}

    def test_a_warning_is_matched_only_by_a_finding_of_its_rules_on_its_device(self):
        findings = findings_by_port_path(self.CHECK)
        interval, duplicate, count = parse_dmesg(DMESG)[:3]
        self.assertEqual(match(interval, findings["33-1"])["rule"], "endpoint.interval")
        self.assertEqual(match(count, findings["33-1"])["rule"], "interface.num-endpoints")
        # The duplicate endpoint is found on another device, not on 33-1.
        self.assertIsNone(match(duplicate, findings["33-1"]))
        self.assertIsNotNone(match(duplicate, findings["33-2"]))

    def test_no_rule_no_match(self):
        findings = findings_by_port_path(self.CHECK)
        unknown = parse_dmesg(DMESG)[6]
        self.assertIsNone(match(unknown, findings["33-1"]))


if __name__ == "__main__":
    unittest.main()
