# SPDX-License-Identifier: Apache-2.0
import unittest

from usbcompare.report_text import parse_report, parse_reports, split_reports

# A report in the layout of kavrolen-cli report, CR LF line ends, with an
# endpoint and its attribute lines, an Audio 1.0 endpoint that could not be
# decoded, a walk ended by the unterminated short-remainder error (the next
# title continues its line) and the whole-buffer dumps.
REPORT = "\r\n".join(
    [
        "Information for device Test Gadget (VID=0x4B56 PID=0x1001): ",
        "Version of Kavrolen: 1.34 Date: Sep  7 2011 Time: 08:44:13",
        "",
        "Connection Information:",
        "------------------------------",
        "",
        "Connection status: Device connected",
        "Device actual bus speed: High ",
        "Device adress: 0x0002",
        "",
        "Configuration Descriptor:",
        "------------------------------",
        "",
        "Value\tValuename",
        "0x09\tbLength",
        "0x0020\twTotalLength",
        "0x04\tiConfiguration   (Test configuration)",
        "0xC0\tbmAttributes   (Self-powered Device)",
        "0x00\tbDeviceClass   ",
        "Hex dump: ",
        "0x09 0x02 0x20 0x00 0x01 0x01 0x04 0xC0 0x32 ",
        "",
        "Endpoint Descriptor:",
        "------------------------------",
        "",
        "Value\tValuename",
        "0x81\tbEndpointAddress   (In-Endpoint)",
        "0x02\tbmAttributes",
        "   Transfer Type:           Bulk-Transfer",
        "   Synchronization Type:    None",
        "0x0200\twMaxPacketSize   (512 Bytes) ",
        "0x00\tbIntervall",
        "Hex dump: ",
        "0x07 0x05 0x81 0x02 0x00 0x02 0x00 ",
        "",
        "Endpoint Descriptor (Audio):",
        "------------------------------",
        "",
        "ERROR: Invalid descriptor length 0x07",
        "Hex dump: ",
        "0x07 0x05 0x81 0x03 0x02 0x00 0x04 ",
        "",
        "ERROR: Remaining descriptor data is too small (Less or equal to 2 Bytes)Interface Descriptor:",
        "------------------------------",
        "",
        "Value\tValuename",
        "0x00\tbInterfaceNumber",
        "Hex dump: ",
        "0x09 0x04 0x00 0x00 0x00 0xFF 0x00 0x00 0x00 ",
        "",
        "Whole Device Descriptor as hex dump: ",
        "0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x56, 0x4B, ",
        "0x01, 0x10, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01",
        "",
        "Connectionpath for device: ",
        "",
        "Dummy host controller",
        "RootHub",
        "Test Gadget (VID=0x4B56 PID=0x1001)",
    ]
)


class ParseReportTest(unittest.TestCase):
    def setUp(self):
        self.report = parse_report(REPORT)

    def test_label_connection_and_path(self):
        self.assertEqual(self.report.label, "Test Gadget (VID=0x4B56 PID=0x1001)")
        self.assertEqual(self.report.connection["Device actual bus speed"], "High")
        self.assertEqual(self.report.connection["Device adress"], "0x0002")
        self.assertEqual(self.report.connection_path[-1], "Test Gadget (VID=0x4B56 PID=0x1001)")

    def test_blocks_in_order(self):
        self.assertEqual(
            [b.title for b in self.report.blocks],
            [
                "Connection Information",
                "Configuration Descriptor",
                "Endpoint Descriptor",
                "Endpoint Descriptor (Audio)",
                "Interface Descriptor",
            ],
        )

    def test_rows_keep_width_and_words(self):
        configuration = self.report.blocks_titled("Configuration Descriptor")[0]
        rows = [(r.value, r.width, r.name, r.words) for r in configuration.rows]
        self.assertEqual(
            rows,
            [
                (0x09, 2, "bLength", ""),
                (0x0020, 4, "wTotalLength", ""),
                (0x04, 2, "iConfiguration", "(Test configuration)"),
                (0xC0, 2, "bmAttributes", "(Self-powered Device)"),
                (0x00, 2, "bDeviceClass", ""),
            ],
        )
        self.assertEqual(configuration.hex_dump, bytes([9, 2, 0x20, 0, 1, 1, 4, 0xC0, 0x32]))

    def test_indented_names_of_hid_items(self):
        # Two blanks per open collection before the name: four or more are
        # not the blanks before the words.
        block = parse_report(
            "\r\n".join(
                [
                    "HID Report Descriptor:",
                    "------------------------------",
                    "",
                    "Value\tValuename",
                    "0x01\tCollection   (Application)",
                    "0x00\t  Collection   (Physical)",
                    "0x09\t    Usage Page   (Button)",
                    "0x0003\t      Usage Maximum",
                    "",
                ]
            )
        ).blocks[0]
        self.assertEqual(
            [(r.value, r.name, r.words) for r in block.rows],
            [
                (0x01, "Collection", "(Application)"),
                (0x00, "Collection", "(Physical)"),
                (0x09, "Usage Page", "(Button)"),
                (0x0003, "Usage Maximum", ""),
            ],
        )

    def test_attribute_lines_belong_to_their_row(self):
        endpoint = self.report.blocks_titled("Endpoint Descriptor")[0]
        self.assertEqual(
            endpoint.row("bmAttributes").details,
            ["Transfer Type:           Bulk-Transfer", "Synchronization Type:    None"],
        )
        self.assertEqual(endpoint.row("wMaxPacketSize").words, "(512 Bytes)")
        self.assertEqual(endpoint.row("bIntervall").value, 0)

    def test_errors_in_and_between_blocks(self):
        audio = self.report.blocks_titled("Endpoint Descriptor (Audio)")[0]
        self.assertEqual(audio.rows, [])
        self.assertEqual(audio.errors, ["ERROR: Invalid descriptor length 0x07"])
        self.assertEqual(
            self.report.errors,
            [
                "ERROR: Invalid descriptor length 0x07",
                "ERROR: Remaining descriptor data is too small (Less or equal to 2 Bytes)",
            ],
        )
        # The block whose title followed the unterminated error is whole.
        self.assertEqual(self.report.blocks_titled("Interface Descriptor")[0].row("bInterfaceNumber").value, 0)

    def test_whole_buffer_dumps(self):
        self.assertEqual(len(self.report.whole_dumps), 1)
        title, data = self.report.whole_dumps[0]
        self.assertEqual(title, "Whole Device Descriptor as hex dump")
        self.assertEqual(len(data), 18)
        self.assertEqual(data[:2], b"\x12\x01")


class SplitReportsTest(unittest.TestCase):
    def test_report_all_splits_into_reports_without_the_separating_line(self):
        second = REPORT.replace("Test Gadget", "Other Gadget")
        pieces = split_reports(REPORT + "\r\n\r\n" + second)
        self.assertEqual(pieces, [REPORT, second])
        self.assertEqual([r.label for r in parse_reports(REPORT + "\r\n\r\n" + second)],
                         ["Test Gadget (VID=0x4B56 PID=0x1001)", "Other Gadget (VID=0x4B56 PID=0x1001)"])

    def test_no_report(self):
        self.assertEqual(split_reports(""), [])


if __name__ == "__main__":
    unittest.main()
