# SPDX-License-Identifier: Apache-2.0
import unittest

from usbcompare.comparison import compare
from usbcompare.lsusb_text import parse_lsusb
from usbcompare.report_text import parse_report


def block(title, *rows):
    return [title, "------------------------------", "", "Value\tValuename", *rows, "Hex dump: ", "0x00 ", ""]


# A 9-port hub: both bitmaps take two bytes.
def report_text(hub=True):
    lines = ["Information for device Hub (VID=0x0409 PID=0x55AA): ", "", "Connection Information:",
             "------------------------------", "", "Device actual bus speed: Full ", ""]
    lines += block("Device Descriptor:", "0x12\tbLength", "0x09\tbDeviceClass")
    if hub:
        lines += block("Hub Descriptor:", "0x0B\tbLength", "0x29\tbDescriptorType", "0x09\tbNbrPorts",
                       "0x000A\twHubCharacteristics", "   Power switching (D1..0): no power switching",
                       "0x01\tbPwrOn2PwrGood   (2 ms)", "0x64\tbHubContrCurrent   (100 mA)",
                       "0x8002\tDeviceRemovable", "   Port 1: device not removable",
                       "0x03FF\tPortPwrCtrlMask")
    return "\r\n".join(lines)


LSUSB = """
Bus 001 Device 002: ID 0409:55aa NEC Corp. Hub
Device Descriptor:
  bLength                18
  bDeviceClass            9 Hub
Hub Descriptor:
  bLength              11
  bDescriptorType      41
  nNbrPorts             9
  wHubCharacteristic 0x000a
    No power switching (usb 1.0)
    Per-port overcurrent protection
  bPwrOn2PwrGood        1 * 2 milli seconds
  bHubContrCurrent    100 milli Ampere
  DeviceRemovable    0x02 0x80
  PortPwrCtrlMask    0xff 0x03
 Hub Port Status:
   Port 1: 0000.0103 power enable connect
Device Status:     0x0001
  Self Powered
"""


def run(report, extended=True):
    return compare(parse_report(report), parse_lsusb(LSUSB)[0], extended=extended)


class HubComparisonTest(unittest.TestCase):
    def test_every_field_agrees_and_bitmaps_read_little_endian(self):
        result = run(report_text())
        hub = [r for r in result.results if r.group == "hub 1"]
        self.assertEqual(len(hub), 8, [str(r) for r in hub])
        self.assertEqual(result.disagreements, [])
        by_field = {r.field: r for r in hub}
        self.assertEqual(by_field["DeviceRemovable"].lsusb, 0x8002)
        self.assertEqual(by_field["PortPwrCtrlMask"].lsusb, 0x03FF)

    def test_a_bitmap_the_report_leaves_out_disagrees(self):
        text = report_text().replace("\r\n0x03FF\tPortPwrCtrlMask", "")
        self.assertEqual([(r.field, r.report) for r in run(text).disagreements],
                         [("PortPwrCtrlMask", "(no row)")])

    def test_the_default_report_leaves_the_group_out(self):
        result = run(report_text(hub=False), extended=False)
        self.assertEqual([r for r in result.results if r.group.startswith("hub")], [])
        self.assertIn(("hub 1", "-", "the report shows it in extended reports only"), result.left_out)


if __name__ == "__main__":
    unittest.main()
