#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
import glob
import os
import struct
import unittest

from gadgetfs_answers import SetError, build_answers

DEVICE = "12 01 00 02 00 00 00 40 56 4B 20 10 00 01 01 02 00 01"
CONFIG = "09 02 12 00 01 01 00 80 32  09 04 00 00 00 FF 00 00 00"


def parse(out):
    """(binding bytes, [(type, request, value, index, bytes)]) of an answers file."""
    (length,) = struct.unpack_from("<I", out)
    binding = out[4 : 4 + length]
    offset = 4 + length
    answers = []
    while offset < len(out):
        request_type, request, value, index, size = struct.unpack_from("<BBHHH", out, offset)
        offset += 8
        answers.append((request_type, request, value, index, out[offset : offset + size]))
        offset += size
    return binding, answers


class BuildAnswersTest(unittest.TestCase):
    def test_binding_holds_the_tag_the_configurations_and_the_device(self):
        text = f"# a comment\ndevice: {DEVICE}\nconfig:\n  {CONFIG}  # trailing comment\nhs-config: 0x09,0x02,0x12,0x00,0x01,0x01,0x00,0x80,0x32 0904000000FF000000\n"
        binding, answers = parse(build_answers(text)[0])
        config = bytes.fromhex(CONFIG)
        self.assertEqual(binding, b"\0\0\0\0" + config + config + bytes.fromhex(DEVICE))
        self.assertEqual(answers, [])

    def test_strings_get_a_language_list_and_text_becomes_utf16(self):
        text = (f"device: {DEVICE}\nconfig: {CONFIG}\n"
                'string 1: "Kä"\nstring 2 0x0407: "Gerät # keine Bemerkung"\nstring 3: 03 03 41\n'
                "request 81 06 2200 0000: 05 01 09 06\n")
        _, answers = parse(build_answers(text)[0])
        self.assertEqual(
            answers,
            [
                (0x80, 0x06, 0x0300, 0x0000, bytes([6, 3, 0x09, 0x04, 0x07, 0x04])),
                (0x80, 0x06, 0x0301, 0x0409, bytes([6, 3]) + "Kä".encode("utf-16-le")),
                (0x80, 0x06, 0x0302, 0x0407, bytes([2 + 2 * 23, 3]) + "Gerät # keine Bemerkung".encode("utf-16-le")),
                (0x80, 0x06, 0x0303, 0x0409, bytes([3, 3, 0x41])),
                (0x81, 0x06, 0x2200, 0x0000, bytes([5, 1, 9, 6])),
            ],
        )

    def test_an_own_string_zero_is_kept(self):
        text = f"device: {DEVICE}\nconfig: {CONFIG}\nstring 0: 03 03 09\nstring 1: \"A\"\n"
        _, answers = parse(build_answers(text)[0])
        self.assertEqual(answers[0][4], bytes([3, 3, 9]))
        self.assertEqual(len(answers), 2)

    def test_what_gadgetfs_changes_is_noted(self):
        device = DEVICE.replace("00 02 00 00 00 40", "10 02 00 00 00 08")
        filler = " ".join(["04 41 00 00"] * 70)
        config = f"09 02 2E 01 01 01 00 80 32 {filler} 09 04 00 00 00 FF 00 00 00 04 41 00 00"
        _, notes = build_answers(f"device: {device}\nconfig: {config}\n")
        self.assertEqual(len(notes), 3)
        self.assertIn("bcdUSB", notes[0])
        self.assertIn("bMaxPacketSize0", notes[1])
        self.assertIn("more than 256 bytes; the host cannot read its 302 bytes", notes[2])

    def test_sets_gadgetfs_would_refuse(self):
        cases = [
            ("no config", f"device: {DEVICE}\n", "needs a 'device' and a 'config'"),
            ("short device", f"device: 12 01 00 02\nconfig: {CONFIG}\n", "18 bytes"),
            ("two configurations", f"device: {DEVICE[:-2]}02\nconfig: {CONFIG}\n", "bNumConfigurations 1"),
            ("total length", f"device: {DEVICE}\nconfig: {CONFIG} 00\n", "wTotalLength is 18 but 19"),
            ("configuration value 0", f"device: {DEVICE}\nconfig: {CONFIG.replace('01 01 00 80', '01 00 00 80')}\n",
             "bConfigurationValue 0"),
            ("remote wakeup", f"device: {DEVICE}\nconfig: {CONFIG.replace('00 80 32', '00 A0 32')}\n", "bit 5"),
            ("odd digits", f"device: {DEVICE}\nconfig: {CONFIG} 123\n", "not hex bytes"),
            ("bytes first", f"12 01\ndevice: {DEVICE}\n", "before the first entry"),
            ("unknown entry", f"device: {DEVICE}\nconfig: {CONFIG}\nbos: 05 0F 05 00 00\n", "unknown entry"),
            ("request words", f"device: {DEVICE}\nconfig: {CONFIG}\nrequest 81 06: 00\n", "RT R VALUE INDEX"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with self.assertRaises(SetError) as caught:
                    build_answers(text)
                self.assertIn(message, str(caught.exception))

    def test_every_set_of_the_folder_is_accepted(self):
        sets = sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "gadgetfs", "*.hex")))
        self.assertTrue(sets)
        for path in sets:
            with self.subTest(os.path.basename(path)):
                with open(path, encoding="utf-8") as f:
                    binding, _ = parse(build_answers(f.read())[0])
                self.assertEqual(binding[:4], b"\0\0\0\0")


if __name__ == "__main__":
    unittest.main()
