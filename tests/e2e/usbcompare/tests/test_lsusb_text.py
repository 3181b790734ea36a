# SPDX-License-Identifier: Apache-2.0
import unittest

from usbcompare.lsusb_text import parse_lsusb, parse_number

# Cut from lsusb -v of two devices of the gadget stack, with a string that
# holds a colon put in.
SAMPLE = """
Bus 009 Device 002: ID 4b56:1002 Kavrolen Test Gadgets HID Gadget
Device Descriptor:
  bLength                18
  bcdUSB               2.10
  idVendor           0x4b56 
  iProduct                2 HID Gadget: keyboard
  bNumConfigurations      1
  Configuration Descriptor:
    bLength                 9
    bmAttributes         0xa0
      (Bus Powered)
      Remote Wakeup
    MaxPower              100mA
    Interface Descriptor:
      bInterfaceNumber        0
      bInterfaceClass         3 Human Interface Device
        HID Device Descriptor:
          bLength                 9
          bDescriptorType        33
          bDescriptorType        34 Report
          Report Descriptor: (length is 4)
            Item(Global): Usage Page, data= [ 0x01 ] 1
                            Generic Desktop Controls
            Item(Main  ): End Collection, data=none
      Endpoint Descriptor:
        bEndpointAddress     0x81  EP 1 IN
        bmAttributes            3
          Transfer Type            Interrupt
          Synch Type               None
          Usage Type               Data
        wMaxPacketSize     0x1400  3x 1024 bytes
        bInterval               1
        bMaxBurst               2
      AudioStreaming Interface Descriptor:
        tSamFreq[ 0]        48000
        dwFrameInterval( 1)    666666
Binary Object Store Descriptor:
  bLength                 5
  USB 2.0 Extension Device Capability:
    bmAttributes   0x00000006
      BESL Link Power Management (LPM) Supported
Device Status:     0x0000
  (Bus Powered)

Bus 001 Device 001: ID 4b56:0002 Kavrolen Test Gadgets Root Hub
Device Descriptor:
  bLength                18
"""


class ParseLsusbTest(unittest.TestCase):
    def setUp(self):
        self.devices = parse_lsusb(SAMPLE)
        self.device = self.devices[0]

    def test_devices_come_with_their_bus_numbers_and_ids(self):
        self.assertEqual(
            [(d.bus, d.device, d.vendor, d.product) for d in self.devices],
            [(9, 2, 0x4B56, 0x1002), (1, 1, 0x4B56, 0x0002)],
        )
        self.assertEqual(self.device.description, "Kavrolen Test Gadgets HID Gadget")

    def test_the_tree_follows_the_indentation(self):
        titles = [(n.title, n.parent.title if n.parent else None) for n in self.device.walk()]
        self.assertEqual(
            titles,
            [
                ("Device Descriptor", None),
                ("Configuration Descriptor", "Device Descriptor"),
                ("Interface Descriptor", "Configuration Descriptor"),
                ("HID Device Descriptor", "Interface Descriptor"),
                ("Report Descriptor", "HID Device Descriptor"),
                ("Item(Global)", "Report Descriptor"),
                ("Item(Main  )", "Report Descriptor"),
                ("Endpoint Descriptor", "Interface Descriptor"),
                ("AudioStreaming Interface Descriptor", "Interface Descriptor"),
                ("Binary Object Store Descriptor", None),
                ("USB 2.0 Extension Device Capability", "Binary Object Store Descriptor"),
                ("Device Status", None),
            ],
        )

    def test_fields_have_value_words_and_details(self):
        device = self.device.nodes[0]
        self.assertEqual(device.field("iProduct").value, "2")
        # A colon in a string does not make the line a title.
        self.assertEqual(device.field("iProduct").words, "HID Gadget: keyboard")
        configuration = device.children[0]
        self.assertEqual(configuration.field("bmAttributes").details, ["(Bus Powered)", "Remote Wakeup"])
        self.assertEqual(configuration.field("MaxPower").number, 100)
        endpoint = self.device.find("Endpoint Descriptor")[0]
        self.assertEqual(endpoint.field("bEndpointAddress").words, "EP 1 IN")
        self.assertEqual(
            endpoint.field("bmAttributes").details,
            ["Transfer Type            Interrupt", "Synch Type               None", "Usage Type               Data"],
        )
        self.assertEqual(endpoint.field("wMaxPacketSize").words, "3x 1024 bytes")
        # The companion's field that lsusb prints inside the endpoint.
        self.assertEqual(endpoint.field("bMaxBurst").number, 2)

    def test_repeated_and_indexed_field_names(self):
        hid = self.device.find("HID Device Descriptor")[0]
        self.assertEqual([f.value for f in hid.fields if f.name == "bDescriptorType"], ["33", "34"])
        streaming = self.device.find("AudioStreaming Interface Descriptor")[0]
        self.assertEqual([(f.name, f.number) for f in streaming.fields],
                         [("tSamFreq[ 0]", 48000), ("dwFrameInterval( 1)", 666666)])

    def test_titles_with_a_value_and_raw_lines(self):
        status = self.device.find("Device Status")[0]
        self.assertEqual(status.header, "0x0000")
        report = self.device.find("Report Descriptor")[0]
        self.assertEqual(report.header, "(length is 4)")
        item = self.device.find("Item(Global)")[0]
        self.assertEqual(item.header, "Usage Page, data= [ 0x01 ] 1")
        self.assertEqual(item.lines[1].strip(), "Generic Desktop Controls")

    def test_report_descriptor_items_are_its_fields(self):
        report = self.device.find("Report Descriptor")[0]
        self.assertEqual(
            [(f.name, f.number, f.details) for f in report.fields],
            [
                ("length", 4, []),
                ("Usage Page", 1, ["Generic Desktop Controls"]),
                ("End Collection", 0, []),
            ],
        )
        # A long item, which lsusb reads as two short ones it cannot name.
        long_item = parse_lsusb(
            "Bus 009 Device 002: ID 4b56:1002\n"
            "          Report Descriptor: (length is 5)\n"
            "            Item(reserved): (null), data= [ 0x02 0xa0 ] 40962\n"
            "            Item(Main  ): (null), data= [ 0x22 ] 34\n"
        )[0].find("Report Descriptor")[0]
        self.assertEqual([(f.name, f.number) for f in long_item.fields],
                         [("length", 5), ("(null)", 40962), ("(null)", 34)])

    def test_numbers(self):
        cases = [
            ("18", 18),
            ("0x4b56", 0x4B56),
            ("2.10", 0x0210),
            ("3.20", 0x0320),
            ("10.00", 0x1000),
            ("896mA", 896),
            ("0x00000006", 6),
            ("EP", None),
            ("", None),
            (None, None),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(parse_number(text), expected)


if __name__ == "__main__":
    unittest.main()
