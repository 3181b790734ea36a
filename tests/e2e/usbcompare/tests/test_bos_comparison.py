# SPDX-License-Identifier: Apache-2.0
import unittest

from usbcompare.comparison import compare
from usbcompare.lsusb_text import parse_lsusb
from usbcompare.report_text import parse_report


def block(title, *rows):
    return [title, "------------------------------", "", "Value\tValuename", *rows, "Hex dump: ", "0x00 ", ""]


def report_text(with_bos=True):
    lines = ["Information for device Gadget (VID=0x4B56 PID=0x1001): ", "", "Connection Information:",
             "------------------------------", "", "Device actual bus speed: Super ", ""]
    lines += block("Device Descriptor:", "0x12\tbLength", "0x0320\tbcdUSB", "0x00\tiProduct")
    if with_bos:
        lines += block("BOS Descriptor:", "0x05\tbLength", "0x0F\tbDescriptorType", "0x0039\twTotalLength",
                       "0x03\tbNumDeviceCaps")
        lines += block("USB 2.0 Extension Device Capability Descriptor:", "0x07\tbLength", "0x10\tbDescriptorType",
                       "0x02\tbDevCapabilityType   (USB 2.0 Extension)", "0x00000006\tbmAttributes",
                       "   D1: Link Power Management (LPM) supported",
                       "   D2: BESL and alternate HIRD definitions supported")
        lines += block("SuperSpeed USB Device Capability Descriptor:", "0x0A\tbLength", "0x10\tbDescriptorType",
                       "0x03\tbDevCapabilityType   (SuperSpeed USB)", "0x00\tbmAttributes",
                       "0x000E\twSpeedsSupported", "   D1: Full speed (12 Mbit/s)",
                       "0x01\tbFunctionalitySupport   (full speed)", "0x0A\tbU1DevExitLat   (less than 10 us)",
                       "0x07FF\twU2DevExitLat   (less than 2047 us)")
        lines += block("Container ID Device Capability Descriptor:", "0x14\tbLength", "0x10\tbDescriptorType",
                       "0x04\tbDevCapabilityType   (Container ID)", "0x00\tbReserved",
                       "{8000564B-0100-0200-A0B1-C2D3E4F50617}\tContainerID")
    return "\r\n".join(lines)


LSUSB = """
Bus 008 Device 002: ID 4b56:1001 Kavrolen Test Gadgets Gadget
Device Descriptor:
  bLength                18
  bcdUSB               3.20
  iProduct                0 
Binary Object Store Descriptor:
  bLength                 5
  bDescriptorType        15
  wTotalLength       0x0039
  bNumDeviceCaps          3
  USB 2.0 Extension Device Capability:
    bLength                 7
    bDescriptorType        16
    bDevCapabilityType      2
    bmAttributes   0x00000006
      BESL Link Power Management (LPM) Supported
  SuperSpeed USB Device Capability:
    bLength                10
    bDescriptorType        16
    bDevCapabilityType      3
    bmAttributes         0x00
    wSpeedsSupported   0x000e
      Device can operate at Full Speed (12Mbps)
    bFunctionalitySupport   1
      Lowest fully-functional device speed is Full Speed (12Mbps)
    bU1DevExitLat          10 micro seconds
    bU2DevExitLat        2047 micro seconds
  Container ID Device Capability:
    bLength                20
    bDescriptorType        16
    bDevCapabilityType      4
    bReserved               0
    ContainerID             {8000564b-0100-0200-a0b1-c2d3e4f50617}
Device Status:     0x0000
  (Bus Powered)
"""


def run(report, lsusb, extended=True):
    return compare(parse_report(report), parse_lsusb(lsusb)[0], extended=extended)


class BosComparisonTest(unittest.TestCase):
    def test_every_capability_field_agrees(self):
        result = run(report_text(), LSUSB)
        self.assertEqual(result.disagreements, [])
        fields = {(r.block, r.field) for r in result.results}
        for expected in [("BOS Descriptor 1", "bNumDeviceCaps"),
                         ("USB 2.0 Extension Device Capability Descriptor 1", "bmAttributes LPM supported"),
                         ("SuperSpeed USB Device Capability Descriptor 1", "wU2DevExitLat"),
                         ("Container ID Device Capability Descriptor 1", "ContainerID")]:
            self.assertIn(expected, fields)

    def test_the_default_report_leaves_the_bos_out(self):
        result = run(report_text(with_bos=False), LSUSB, extended=False)
        self.assertEqual(result.disagreements, [])
        self.assertIn(("bos 1", "-", "the report shows it in extended reports only"), result.left_out)
        # An extended report without the BOS lsusb shows is a disagreement.
        result = run(report_text(with_bos=False), LSUSB)
        self.assertEqual([(d.group, d.field) for d in result.disagreements], [("bos 1", "(group in the report)")])

    def test_each_planted_difference_is_one_named_disagreement(self):
        cases = [
            ("bNumDeviceCaps          3", "bNumDeviceCaps          2", "BOS Descriptor 1", "bNumDeviceCaps"),
            ("      BESL Link Power Management (LPM) Supported\n", "",
             "USB 2.0 Extension Device Capability Descriptor 1", "bmAttributes LPM supported"),
            ("bU2DevExitLat        2047", "bU2DevExitLat         100",
             "SuperSpeed USB Device Capability Descriptor 1", "wU2DevExitLat"),
            ("{8000564b-0100", "{4b560080-0100", "Container ID Device Capability Descriptor 1", "ContainerID"),
        ]
        for old, new, block_label, field in cases:
            with self.subTest(field=field):
                self.assertIn(old, LSUSB)
                result = run(report_text(), LSUSB.replace(old, new))
                self.assertEqual([(d.block, d.field) for d in result.disagreements], [(block_label, field)])


if __name__ == "__main__":
    unittest.main()
