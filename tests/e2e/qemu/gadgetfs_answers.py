#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Turns a gadgetfs descriptor set (tests/e2e/qemu/gadgetfs/*.hex) into the
answers file that the guest's gadgetfs-device program presents.

A descriptor set is text. '#' starts a comment that runs to the end of the
line. An entry starts on a line that holds a colon: the entry's name, the
colon, then its bytes, which may go on over the following lines up to the
next entry. Bytes are hex, as '0x12' or as runs of digit pairs ('12 01',
'1201'), separated by blanks or commas. The entries:

  device:                    the device descriptor (18 bytes)
  config:                    the configuration, exactly wTotalLength bytes
  hs-config:                 the configuration at high speed; without it the
                             device is a full-speed one
  string N [LANGID]:         string descriptor N in language LANGID (hex,
                             0x0409 when left out) as bytes, or as text in
                             double quotes, made into a descriptor
  request RT R VALUE INDEX:  the answer to any other IN request: bmRequestType,
                             bRequest, wValue, wIndex in hex (e.g. the HID
                             report descriptor: request 81 06 2200 0000)

Without a 'string 0' entry, string 0 lists the languages of the other
strings, in the order they first appear. Whatever the host asks that has no
answer is stalled.

gadgetfs itself refuses some sets, and they are refused here with the reason:
a device descriptor that is not 18 bytes of type 1 with one configuration, a
configuration whose first descriptor is not 9 bytes of type 2 with a nonzero
bConfigurationValue and bmAttributes bit 7 set and bit 5 clear, and a
configuration whose wTotalLength is not the number of bytes given (gadgetfs
takes exactly wTotalLength bytes). It also changes two things, which are
noted: the device descriptor's bcdUSB becomes 0x0200 and bMaxPacketSize0 the
controller's (64); and it does not answer a request for more than 256 bytes
of a configuration (the host reads the 9-byte header, then times out on the
whole configuration).

  gadgetfs_answers.py SET.hex ANSWERS-FILE
"""

import re
import struct
import sys

GET_DESCRIPTOR = 0x06
STRING = 0x03
CONFIGURATION_ANSWER_LIMIT = 256


class SetError(ValueError):
    """A descriptor set that cannot be read or that gadgetfs would refuse."""


def parse_hex(text, where):
    values = []
    for token in re.split(r"[\s,]+", text.strip()):
        if not token:
            continue
        digits = token[2:] if token.lower().startswith("0x") else token
        if token.lower().startswith("0x") and len(digits) in (1, 2):
            digits = digits.rjust(2, "0")
        if not digits or len(digits) % 2 or not re.fullmatch(r"[0-9A-Fa-f]+", digits):
            raise SetError(f"{where}: not hex bytes: {token!r}")
        values.extend(int(digits[i : i + 2], 16) for i in range(0, len(digits), 2))
    return bytes(values)


def string_descriptor(text):
    encoded = text.encode("utf-16-le")
    if len(encoded) + 2 > 255:
        raise SetError(f"string too long for a descriptor: {text!r}")
    return bytes([len(encoded) + 2, STRING]) + encoded


def read_entries(text):
    """The entries of a set as (name, body, line number), in order."""
    entries = []
    for number, line in enumerate(text.splitlines(), 1):
        quoted = re.match(r'^([^#:]*:\s*)(".*")\s*(#.*)?$', line)
        if quoted:
            content = quoted.group(1) + quoted.group(2)
        else:
            content = line.split("#", 1)[0]
        if ":" in content:
            name, body = content.split(":", 1)
            entries.append([name.strip(), body, number])
        elif content.strip():
            if not entries:
                raise SetError(f"line {number}: bytes before the first entry")
            entries[-1][1] += " " + content
    return entries


def check_configuration(config, name):
    if len(config) < 9 or config[0] != 9 or config[1] != 0x02:
        raise SetError(f"{name}: gadgetfs wants a first descriptor of 9 bytes and type 2")
    total = config[2] | config[3] << 8
    if total != len(config):
        raise SetError(
            f"{name}: wTotalLength is {total} but {len(config)} bytes are given "
            "(gadgetfs takes exactly wTotalLength bytes)"
        )
    if config[5] == 0:
        raise SetError(f"{name}: gadgetfs refuses bConfigurationValue 0")
    if not config[7] & 0x80 or config[7] & 0x20:
        raise SetError(f"{name}: gadgetfs wants bmAttributes bit 7 set and bit 5 (remote wakeup) clear")


def build_answers(text):
    """The answers file for a set, and the notes about what gadgetfs changes."""
    device = config = hs_config = None
    strings = []  # (index, language, bytes)
    requests = []  # (bmRequestType, bRequest, wValue, wIndex, bytes)
    for name, body, number in read_entries(text):
        where = f"line {number} ({name})"
        words = name.split()
        if not words:
            raise SetError(f"line {number}: an entry without a name")
        kind = words[0]
        if kind == "string":
            if len(words) not in (2, 3):
                raise SetError(f"{where}: 'string N [LANGID]'")
            index = int(words[1], 0)
            language = int(words[2], 16) if len(words) == 3 else (0 if index == 0 else 0x0409)
            stripped = body.strip()
            if stripped.startswith('"'):
                if len(stripped) < 2 or not stripped.endswith('"'):
                    raise SetError(f"{where}: unterminated text")
                value = string_descriptor(stripped[1:-1])
            else:
                value = parse_hex(body, where)
            strings.append((index, language, value))
        elif kind == "request":
            if len(words) != 5:
                raise SetError(f"{where}: 'request RT R VALUE INDEX'")
            request_type, request, value, index = (int(w, 16) for w in words[1:])
            requests.append((request_type, request, value, index, parse_hex(body, where)))
        elif kind in ("device", "config", "hs-config") and len(words) == 1:
            value = parse_hex(body, where)
            if kind == "device":
                device = value
            elif kind == "config":
                config = value
            else:
                hs_config = value
        else:
            raise SetError(f"{where}: unknown entry")

    if device is None or config is None:
        raise SetError("a set needs a 'device' and a 'config' entry")
    if len(device) != 18 or device[0] != 18 or device[1] != 0x01 or device[17] != 1:
        raise SetError("device: gadgetfs wants 18 bytes of type 1 with bNumConfigurations 1")
    check_configuration(config, "config")
    if hs_config is not None:
        check_configuration(hs_config, "hs-config")

    notes = []
    if device[2] | device[3] << 8 != 0x0200:
        notes.append("gadgetfs reports bcdUSB 0x0200 whatever the device descriptor says")
    if device[7] != 64:
        notes.append("gadgetfs reports bMaxPacketSize0 64 whatever the device descriptor says")
    for name, value in (("config", config), ("hs-config", hs_config)):
        if value is not None and len(value) > CONFIGURATION_ANSWER_LIMIT:
            notes.append(
                f"{name}: gadgetfs does not answer a request for more than {CONFIGURATION_ANSWER_LIMIT} bytes; "
                f"the host cannot read its {len(value)} bytes"
            )

    if strings and not any(index == 0 for index, _, _ in strings):
        languages = []
        for _, language, _ in strings:
            if language not in languages:
                languages.append(language)
        zero = bytes([2 + 2 * len(languages), STRING]) + b"".join(
            struct.pack("<H", language) for language in languages
        )
        strings.insert(0, (0, 0, zero))

    binding = struct.pack("<I", 0) + config + (hs_config or b"") + device
    out = bytearray(struct.pack("<I", len(binding)) + binding)
    answers = [(0x80, GET_DESCRIPTOR, STRING << 8 | index, language, value) for index, language, value in strings]
    for request_type, request, value, index, data in answers + requests:
        if len(data) > 0xFFFF:
            raise SetError("an answer longer than 65535 bytes")
        out += struct.pack("<BBHHH", request_type, request, value, index, len(data)) + data
    return bytes(out), notes


def main(argv):
    if len(argv) != 3:
        print("Usage: gadgetfs_answers.py SET.hex ANSWERS-FILE", file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            answers, notes = build_answers(f.read())
    except (OSError, SetError, ValueError) as error:
        print(f"gadgetfs_answers.py: {argv[1]}: {error}", file=sys.stderr)
        return 1
    for note in notes:
        print(f"gadgetfs_answers.py: {argv[1]}: note: {note}", file=sys.stderr)
    with open(argv[2], "wb") as f:
        f.write(answers)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
