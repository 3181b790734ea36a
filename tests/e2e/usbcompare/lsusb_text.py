# SPDX-License-Identifier: Apache-2.0
"""The text of `lsusb -v` as a tree of descriptors with their fields.

lsusb prints each device as a "Bus BBB Device DDD: ID vvvv:pppp ..." line and
then its descriptors, each a title line ("Endpoint Descriptor:") followed by
its fields one indentation step deeper ("bLength  7"), the descriptors it
holds (a configuration's interfaces, an interface's endpoints) among them.
A field may be followed by lines deeper still that explain it ("Self
Powered", "Transfer Type  Bulk"): they are the field's details. Lines that
are neither ("** UNAVAILABLE **") stay in the raw lines of the node they
stand in, for mappings that read them.

The items of a HID report descriptor ("Item(Global): Usage Page, data= [
0x01 ] 1", each with the lines that name its value) are nodes below their
"Report Descriptor" node, titled "Item(Global)" and so on; that node also
holds them as its fields, named by the item ("Usage Page") with the data's
number as the value ("0" for "data=none") and the naming lines as details,
and its length ("(length is 65)") as the field "length".
"""

import re
from dataclasses import dataclass, field

_DEVICE_LINE = re.compile(r"^Bus (\d+) Device (\d+): ID ([0-9a-fA-F]{4}):([0-9a-fA-F]{4})(?: (.*))?$")
# A field name may carry a padded index: "dwFrameInterval( 0)", "tSamFreq[ 0]".
_FIELD_LINE = re.compile(r"^(\S+?(?:\(\s*\d+\)|\[\s*\d+\])|\S+)\s+(\S+)(?:\s+(.*?))?\s*$")
# lsusb's field names start in lower case, but for these.
_UPPER_CASE_FIELDS = {"MaxPower", "MaxStreams", "Mult", "ContainerID", "PlatformCapabilityUUID"}
_BCD = re.compile(r"^(\d{1,2})\.(\d{2})$")


def parse_number(text):
    """A value as lsusb prints it: decimal, 0x hex, BCD ("2.10" is 0x0210)
    or a number with a unit ("100mA"); None when it is none of these."""
    if text is None:
        return None
    bcd = _BCD.match(text)
    if bcd:
        return int(bcd.group(1), 16) << 8 | int(bcd.group(2), 16)
    if re.fullmatch(r"0x[0-9a-fA-F]+", text):
        return int(text, 16)
    digits = re.match(r"^(\d+)(?:[A-Za-z]+)?$", text)
    if digits:
        return int(digits.group(1))
    return None


@dataclass
class LsusbField:
    name: str
    value: str
    words: str = ""
    details: list = field(default_factory=list)

    @property
    def number(self):
        return parse_number(self.value)


@dataclass
class LsusbNode:
    """One descriptor (or other titled part, such as "Device Status")."""

    title: str
    indent: int
    header: str = ""  # what follows the title's colon ("0x0000" for Device Status)
    fields: list = field(default_factory=list)
    children: list = field(default_factory=list)
    lines: list = field(default_factory=list)  # its own raw lines, title first
    parent: "LsusbNode" = None
    field_indent: int = None

    def field(self, name):
        for f in self.fields:
            if f.name == name:
                return f
        return None

    def walk(self):
        """This node and every node below it, in the order lsusb printed them."""
        yield self
        for child in self.children:
            yield from child.walk()

    def __repr__(self):
        return f"LsusbNode({self.title!r}, {len(self.fields)} fields, {len(self.children)} children)"


@dataclass
class LsusbDevice:
    bus: int
    device: int
    vendor: int
    product: int
    description: str
    nodes: list = field(default_factory=list)  # the top-level descriptors
    lines: list = field(default_factory=list)

    def walk(self):
        for node in self.nodes:
            yield from node.walk()

    def find(self, title):
        return [n for n in self.walk() if n.title == title]


def _indent(line):
    return len(line) - len(line.lstrip(" "))


def _line_kind(text):
    """'title', 'field' or 'detail' for a stripped line."""
    if text.endswith(":"):
        return "title"
    first = text.split(None, 1)[0]
    if len(text.split()) >= 2 and (first[0].islower() or first in _UPPER_CASE_FIELDS):
        return "field"
    if ":" in text:
        return "title"
    return "detail"


_ITEM_HEADER = re.compile(r"^(.*?), data=(?:none| \[ (?:0x[0-9a-fA-F]{2} )+\] (-?\d+))$")
_REPORT_LENGTH = re.compile(r"^\(length is (\d+)\)$")


def _item_fields(device):
    """The items of each HID report descriptor node as its fields."""
    for node in device.walk():
        if node.title != "Report Descriptor":
            continue
        length = _REPORT_LENGTH.match(node.header)
        if length:
            node.fields.append(LsusbField("length", length.group(1)))
        for item in node.children:
            header = _ITEM_HEADER.match(item.header) if item.title.startswith("Item(") else None
            if header is None:
                continue
            details = [line.strip() for line in item.lines[1:] if line.strip()]
            node.fields.append(LsusbField(header.group(1), header.group(2) or "0", details=details))


def parse_lsusb(text):
    """Every device in a text of `lsusb -v`, in order."""
    devices = []
    device = None
    stack = []  # open nodes, outermost first
    for raw in text.splitlines():
        line = raw.rstrip("\r")
        header = _DEVICE_LINE.match(line)
        if header:
            device = LsusbDevice(
                int(header.group(1)),
                int(header.group(2)),
                int(header.group(3), 16),
                int(header.group(4), 16),
                header.group(5) or "",
            )
            device.lines.append(line)
            devices.append(device)
            stack = []
            continue
        if device is None:
            continue
        device.lines.append(line)
        if not line.strip():
            continue
        indent = _indent(line)
        text_ = line.strip()
        kind = _line_kind(text_)
        while stack and stack[-1].indent >= indent:
            stack.pop()
        if kind == "title":
            title, _, rest = text_.partition(":")
            node = LsusbNode(title.strip(), indent, rest.strip(), lines=[line])
            if stack:
                node.parent = stack[-1]
                stack[-1].children.append(node)
            else:
                device.nodes.append(node)
            stack.append(node)
            continue
        if not stack:
            continue
        node = stack[-1]
        node.lines.append(line)
        if kind == "field" and (node.field_indent is None or indent == node.field_indent):
            node.field_indent = indent
            match = _FIELD_LINE.match(text_)
            node.fields.append(LsusbField(match.group(1), match.group(2), match.group(3) or ""))
        elif node.fields and indent > (node.field_indent or indent):
            node.fields[-1].details.append(text_)
    for device in devices:
        _item_fields(device)
    return devices
