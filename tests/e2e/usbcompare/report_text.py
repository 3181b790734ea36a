# SPDX-License-Identifier: Apache-2.0
"""The text of a Kavrolen device report as blocks and rows.

A report starts with "Information for device LABEL: ". Each decoded
descriptor is a block: its title line, a rule of 30 hyphens, an empty line,
then "Value\\tValuename" and one row per field ("0x12\\tbLength", words after
three blanks), lines that explain the row above them (starting with three
blanks), error lines, and "Hex dump: " with the descriptor's bytes; an empty
line ends the block. The connection information block holds "Key: value"
lines instead of rows. Between and after the blocks stand the walker's error
lines and the whole-buffer dumps ("Whole Configuration Descriptor as hex
dump: "), and at the end the connection path.
"""

import re
from dataclasses import dataclass, field

RULE = "-" * 30
# The name may be indented (the items of a HID report descriptor, two blanks
# per open collection): blanks before it are not the words' separator.
_ROW = re.compile(r"^0x([0-9A-Fa-f]+)\t\s*(.*?)(?:   (.*?))?\s*$")
# A GUID or UUID field of the extended report stands in the value column as
# {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}; its row's value is that text.
_GUID_ROW = re.compile(r"^(\{[0-9A-Fa-f]{8}(?:-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\})\t(.*?)(?:   (.*?))?\s*$")
_HEX_BYTE = re.compile(r"0x([0-9A-Fa-f]{2}),?")
# The walker's short-remainder error has no line break of its own, so the
# text after it continues on its line.
_UNTERMINATED_ERROR = "ERROR: Remaining descriptor data is too small (Less or equal to 2 Bytes)"
_REPORT_START = "Information for device "


@dataclass
class ReportRow:
    value: int
    width: int  # hex digits printed
    name: str
    words: str = ""
    details: list = field(default_factory=list)


@dataclass
class ReportBlock:
    title: str  # without the trailing colon and blank
    rows: list = field(default_factory=list)
    errors: list = field(default_factory=list)  # its ERROR and "Invalid ..." lines
    other: list = field(default_factory=list)  # any other line of the block
    hex_dump: bytes = None
    lines: list = field(default_factory=list)

    def row(self, name):
        for r in self.rows:
            if r.name == name:
                return r
        return None

    def rows_named(self, name):
        return [r for r in self.rows if r.name == name]


@dataclass
class Report:
    label: str
    blocks: list = field(default_factory=list)
    connection: dict = field(default_factory=dict)
    errors: list = field(default_factory=list)  # every ERROR line, wherever it stands
    unavailable: list = field(default_factory=list)  # "... is not available. Error code: ..."
    whole_dumps: list = field(default_factory=list)  # (title, bytes)
    connection_path: list = field(default_factory=list)
    text: str = ""

    def blocks_titled(self, title):
        return [b for b in self.blocks if b.title == title]


def _title(line):
    return line.rstrip(" ").rstrip(":")


def _hex_bytes(lines):
    values = []
    for line in lines:
        values.extend(int(m.group(1), 16) for m in _HEX_BYTE.finditer(line))
    return bytes(values)


def _split_lines(text):
    """The report's lines without line ends, with the unterminated error
    line split from what follows it."""
    lines = []
    for line in text.replace("\r\n", "\n").split("\n"):
        while line.startswith(_UNTERMINATED_ERROR) and len(line) > len(_UNTERMINATED_ERROR):
            lines.append(_UNTERMINATED_ERROR)
            line = line[len(_UNTERMINATED_ERROR) :]
        lines.append(line)
    return lines


def parse_report(text):
    """One device's report."""
    lines = _split_lines(text)
    report = Report(label="", text=text)
    i = 0
    if lines and lines[0].startswith(_REPORT_START):
        report.label = lines[0][len(_REPORT_START) :].rstrip(" ").rstrip(":")
        i = 1
    while i < len(lines):
        line = lines[i]
        if i + 1 < len(lines) and lines[i + 1] == RULE:
            block = ReportBlock(_title(line), lines=[line, lines[i + 1]])
            i += 2
            if i < len(lines) and lines[i] == "":
                i += 1
            while i < len(lines) and lines[i] != "":
                content = lines[i]
                block.lines.append(content)
                if content == "Hex dump: " or content == "Hex dump:":
                    dump = []
                    i += 1
                    while i < len(lines) and lines[i].startswith("0x"):
                        dump.append(lines[i])
                        block.lines.append(lines[i])
                        i += 1
                    block.hex_dump = _hex_bytes(dump)
                    continue
                row = _ROW.match(content)
                guid = _GUID_ROW.match(content)
                if guid:
                    block.rows.append(ReportRow(guid.group(1), 0, guid.group(2).strip(), (guid.group(3) or "").strip()))
                elif row and content != "Value\tValuename":
                    digits = row.group(1)
                    block.rows.append(
                        ReportRow(int(digits, 16), len(digits), row.group(2).strip(), (row.group(3) or "").strip())
                    )
                elif content.startswith("   ") and block.rows:
                    block.rows[-1].details.append(content.strip())
                elif content.startswith("ERROR") or content.startswith("Invalid descriptor"):
                    block.errors.append(content)
                elif content != "Value\tValuename":
                    block.other.append(content)
                if content.startswith("ERROR"):
                    report.errors.append(content)
                i += 1
            if block.title == "Connection Information":
                for content in block.other:
                    key, _, value = content.partition(": ")
                    report.connection[key] = value.rstrip(" ")
            report.blocks.append(block)
            continue
        if line.startswith("Whole ") and "hex dump" in line:
            dump = []
            i += 1
            while i < len(lines) and lines[i].startswith("0x"):
                dump.append(lines[i])
                i += 1
            report.whole_dumps.append((_title(line), _hex_bytes(dump)))
            continue
        if line.startswith("Connectionpath for device"):
            report.connection_path = [l for l in lines[i + 1 :] if l != ""]
            break
        if line.startswith("ERROR"):
            report.errors.append(line)
        elif "not available. Error code:" in line:
            report.unavailable.append(line)
        i += 1
    return report


def split_reports(text):
    """The reports of `kavrolen-cli report all`, each as its own text (line
    ends kept), in order."""
    starts = [m.start() for m in re.finditer(r"(?m)^" + re.escape(_REPORT_START), text)]
    pieces = []
    for n, start in enumerate(starts):
        end = starts[n + 1] if n + 1 < len(starts) else len(text)
        piece = text[start:end]
        # report all puts an empty line between two reports.
        if n + 1 < len(starts):
            for separator in ("\r\n\r\n", "\n\n", "\r\n", "\n"):
                if piece.endswith(separator):
                    piece = piece[: -len(separator)]
                    break
        pieces.append(piece)
    return pieces


def parse_reports(text):
    return [parse_report(piece) for piece in split_reports(text)]
