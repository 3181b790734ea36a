# SPDX-License-Identifier: Apache-2.0
import unittest

from usbcompare.comparison import compare
from usbcompare.lsusb_text import parse_lsusb
from usbcompare.report_text import parse_report


def block(title, *rows):
    return [title, "------------------------------", "", "Value\tValuename", *rows, "Hex dump: ", "0x00 ", ""]


def report_text(speed="Super", extra_endpoint=False):
    lines = ["Information for device Gadget (VID=0x4B56 PID=0x1001): ", "", "Connection Information:",
             "------------------------------", "", f"Device actual bus speed: {speed} ", ""]
    lines += block("Device Descriptor:", "0x12\tbLength", "0x0320\tbcdUSB", "0x02\tiProduct   (Gadget)",
                   "0x00\tiSerialNumber", "0x01\tbNumConfigurations")
    lines += block("Configuration Descriptor:", "0x09\tbLength", "0x01\tbNumInterfaces",
                   "0xE0\tbmAttributes   (Self-powered Device, Remote-Wakeup)", "0x32\tMaxPower   (100 mA)")
    lines += block("Interface Descriptor:", "0x00\tbInterfaceNumber", "0x02\tbNumEndPoints", "0x08\tbInterfaceClass   (Mass Storage Device Class)")
    for address, direction in (("0x81", "In"), ("0x02", "Out")):
        lines += block("Endpoint Descriptor:", f"{address}\tbEndpointAddress   ({direction}-Endpoint)",
                       "0x02\tbmAttributes", "   Transfer Type:           Bulk-Transfer",
                       "   Synchronization Type:    None", "   Usage Type:              Data",
                       "0x0400\twMaxPacketSize   (1024 Bytes) ", "0x00\tbIntervall")
        lines += block("SuperSpeed Endpoint Companion Descriptor:", "0x0F\tbMaxBurst   (16 packet(s))",
                       "0x04\tbmAttributes   (16 streams)")
    if extra_endpoint:
        lines += block("Endpoint Descriptor:", "0x83\tbEndpointAddress   (In-Endpoint)", "0x03\tbmAttributes",
                       "   Transfer Type:           Interrupt-Transfer", "   Synchronization Type:    None",
                       "   Usage Type:              Data", "0x1400\twMaxPacketSize   (3 x 1024 Bytes per microframe) ",
                       "0x01\tbIntervall")
    lines += block("Other Speed Configuration Descriptor:", "0x09\tbLength")
    lines += block("Interface Descriptor:", "0x07\tbInterfaceNumber")
    return "\r\n".join(lines)


LSUSB = """
Bus 008 Device 002: ID 4b56:1001 Kavrolen Test Gadgets Gadget
Device Descriptor:
  bLength                18
  bcdUSB               3.20
  iProduct                2 Gadget
  iSerial                 0 
  bNumConfigurations      1
  Configuration Descriptor:
    bLength                 9
    bNumInterfaces          1
    bmAttributes         0xe0
      Self Powered
      Remote Wakeup
    MaxPower              100mA
    Interface Descriptor:
      bInterfaceNumber        0
      bNumEndpoints           2
      bInterfaceClass         8 Mass Storage
      Endpoint Descriptor:
        bEndpointAddress     0x81  EP 1 IN
        bmAttributes            2
          Transfer Type            Bulk
          Synch Type               None
          Usage Type               Data
        wMaxPacketSize     0x0400  1x 1024 bytes
        bInterval               0
        bMaxBurst              15
        MaxStreams             16
      Endpoint Descriptor:
        bEndpointAddress     0x02  EP 2 OUT
        bmAttributes            2
          Transfer Type            Bulk
          Synch Type               None
          Usage Type               Data
        wMaxPacketSize     0x0400  1x 1024 bytes
        bInterval               0
        bMaxBurst              15
        MaxStreams             16
Device Qualifier (for other device speed):
  bLength                10
"""

INTERRUPT_ENDPOINT = """      Endpoint Descriptor:
        bEndpointAddress     0x83  EP 3 IN
        bmAttributes            3
          Transfer Type            Interrupt
          Synch Type               None
          Usage Type               Data
        wMaxPacketSize     0x1400  3x 1024 bytes
        bInterval               1
"""


def run(report, lsusb):
    return compare(parse_report(report), parse_lsusb(lsusb)[0])


class CompareTest(unittest.TestCase):
    def test_agreeing_device(self):
        result = run(report_text(), LSUSB)
        self.assertEqual(result.disagreements, [])
        fields = {(r.block, r.field) for r in result.results}
        # String texts are compared where the index is not 0 only.
        self.assertIn(("Device Descriptor 1", "iProduct text"), fields)
        self.assertNotIn(("Device Descriptor 1", "iSerialNumber text"), fields)
        # The companion is compared with the fields lsusb prints in its endpoint.
        self.assertIn(("SuperSpeed Endpoint Companion Descriptor 2", "bMaxBurst"), fields)
        self.assertIn(("SuperSpeed Endpoint Companion Descriptor 1", "bmAttributes streams"), fields)
        self.assertEqual(result.compared, result.agreeing)
        # The other-speed configuration has no counterpart and is not compared;
        # the qualifier lsusb shows is left out at SuperSpeed.
        self.assertFalse(any(r.group.startswith("other-speed") for r in result.results))
        self.assertEqual(result.left_out, [("qualifier 1", "-", "the report shows it at high speed only")])

    def test_each_planted_difference_is_one_named_disagreement(self):
        cases = [
            ("bcdUSB               3.20", "bcdUSB               3.10", "Device Descriptor 1", "bcdUSB"),
            ("iProduct                2 Gadget", "iProduct                2 Widget", "Device Descriptor 1", "iProduct text"),
            ("MaxPower              100mA", "MaxPower              800mA", "Configuration Descriptor 1", "MaxPower (mA)"),
            ("      Remote Wakeup\n", "", "Configuration Descriptor 1", "bmAttributes remote wakeup"),
            ("bNumEndpoints           2", "bNumEndpoints           1", "Interface Descriptor 1", "bNumEndPoints"),
            ("0x02  EP 2 OUT", "0x02  EP 2 IN", "Endpoint Descriptor 2", "bEndpointAddress direction"),
            ("Synch Type               None\n          Usage Type               Data\n        wMaxPacketSize     0x0400  1x 1024 bytes\n        bInterval               0\n        bMaxBurst              15\n        MaxStreams             16\nDevice",
             "Synch Type               Adaptive\n          Usage Type               Data\n        wMaxPacketSize     0x0400  1x 1024 bytes\n        bInterval               0\n        bMaxBurst              15\n        MaxStreams             16\nDevice",
             "Endpoint Descriptor 2", "bmAttributes synchronization type"),
            ("bMaxBurst              15\n        MaxStreams             16\nDevice", "bMaxBurst               3\n        MaxStreams             16\nDevice",
             "SuperSpeed Endpoint Companion Descriptor 2", "bMaxBurst"),
        ]
        for old, new, block_label, field in cases:
            with self.subTest(field=field):
                self.assertIn(old, LSUSB)
                result = run(report_text(), LSUSB.replace(old, new))
                self.assertEqual([(d.block, d.field) for d in result.disagreements], [(block_label, field)])

    def test_a_block_lsusb_does_not_have_is_a_disagreement(self):
        result = run(report_text(extra_endpoint=True), LSUSB)
        self.assertEqual([(d.block, d.field, d.report, d.lsusb) for d in result.disagreements],
                         [("Endpoint Descriptor", "(number of blocks)", 3, 2)])

    def test_transactions_per_microframe(self):
        lsusb = LSUSB.replace("        MaxStreams             16\nDevice Qualifier",
                              "        MaxStreams             16\n" + INTERRUPT_ENDPOINT + "Device Qualifier")
        result = run(report_text(extra_endpoint=True), lsusb)
        self.assertEqual(result.disagreements, [])
        self.assertIn(("Endpoint Descriptor 3", "wMaxPacketSize transactions and size", (3, 1024)),
                      [(r.block, r.field, r.report) for r in result.results])

    def test_qualifier_at_high_speed(self):
        # At high speed the report would show the qualifier lsusb shows: its
        # absence is a disagreement.
        result = run(report_text(speed="High"), LSUSB)
        self.assertEqual([(d.group, d.field) for d in result.disagreements], [("qualifier 1", "(group in the report)")])

    def test_undecoded_block_is_left_out_but_keeps_the_pairing(self):
        report = report_text().replace(
            "Endpoint Descriptor:\r\n------------------------------\r\n\r\nValue\tValuename\r\n0x81",
            "Endpoint Descriptor:\r\n------------------------------\r\n\r\nERROR: Invalid descriptor length 0x08\r\nValue\tValuename\r\n0x81",
        )
        report = report.replace("Value\tValuename\r\n0x81\tbEndpointAddress   (In-Endpoint)\r\n0x02\tbmAttributes\r\n"
                                "   Transfer Type:           Bulk-Transfer\r\n   Synchronization Type:    None\r\n"
                                "   Usage Type:              Data\r\n0x0400\twMaxPacketSize   (1024 Bytes) \r\n"
                                "0x00\tbIntervall\r\n", "")
        result = run(report, LSUSB)
        self.assertIn(("configuration 1", "Endpoint Descriptor 1", "ERROR: Invalid descriptor length 0x08"), result.left_out)
        # The second endpoint still pairs with lsusb's second.
        self.assertEqual(result.disagreements, [])
        self.assertIn(("Endpoint Descriptor 2", "bEndpointAddress"), [(r.block, r.field) for r in result.results])


if __name__ == "__main__":
    unittest.main()


class ExtendedMapsTest(unittest.TestCase):
    """A map marked extended pairs blocks only extended reports have."""

    REPORT = "\r\n".join(
        ["Information for device Camera (VID=0x4B56 PID=0x3001): ", ""]
        + block("Configuration Descriptor:", "0x09\tbLength")
        + block("Interface Descriptor:", "0x00\tbInterfaceNumber")
        + block("VS Uncompressed Format Descriptor:", "0x1B\tbLength",
                "{32595559-0000-0010-8000-00AA00389B71}\tguidFormat   (YUY2: YUV 4:2:2, packed)")
    )
    LSUSB = """
Bus 033 Device 002: ID 4b56:3001 Kavrolen Test Gadgets Camera
Device Descriptor:
  bLength                18
  Configuration Descriptor:
    bLength                 9
    Interface Descriptor:
      bInterfaceNumber        0
      VideoStreaming Interface Descriptor:
        bLength                            27
        guidFormat                            {32595559-0000-0010-8000-00aa00389b71}
"""

    def maps(self):
        from usbcompare.mapping import BlockMap, Field, Group

        groups = [Group("configuration", "Configuration Descriptor", "Configuration Descriptor")]
        video = BlockMap(
            "VS Uncompressed Format Descriptor",
            "VideoStreaming Interface Descriptor",
            extended=True,
            fields=[
                Field("bLength"),
                Field("guidFormat", report_value=lambda r: r.value.lower(), lsusb_value=lambda f: f.value),
            ],
        )
        return groups, [video]

    def test_used_for_extended_reports_only(self):
        report = parse_report(self.REPORT)
        lsusb = parse_lsusb(self.LSUSB)[0]
        extended = compare(report, lsusb, self.maps(), extended=True)
        self.assertEqual((extended.compared, extended.agreeing), (2, 2))
        default = compare(report, lsusb, self.maps())
        self.assertEqual(default.compared, 0)

    def test_guid_rows_hold_their_text(self):
        row = parse_report(self.REPORT).blocks_titled("VS Uncompressed Format Descriptor")[0].row("guidFormat")
        self.assertEqual(row.value, "{32595559-0000-0010-8000-00AA00389B71}")
        self.assertEqual(row.words, "(YUY2: YUV 4:2:2, packed)")
