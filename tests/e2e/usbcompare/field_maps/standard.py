# SPDX-License-Identifier: Apache-2.0
"""The standard descriptors (USB 2.0 §9.6, the interface association
addendum, USB 3.2 §9.6.7): device, qualifier, configuration, interface,
interface association, endpoint and SuperSpeed endpoint companion."""

import re

from usbcompare.mapping import BlockMap, Field, Group, in_parentheses, lsusb_words

GROUPS = [
    Group("device", "Device Descriptor", "Device Descriptor"),
    Group(
        "qualifier",
        "Device Qualifier Descriptor",
        "Device Qualifier (for other device speed)",
        shown=lambda report: report.connection.get("Device actual bus speed") == "High",
        shown_text="at high speed only",
    ),
    Group("configuration", "Configuration Descriptor", "Configuration Descriptor"),
    # lsusb shows no other-speed configuration.
    Group("other-speed configuration", "Other Speed Configuration Descriptor", None),
]


def string_fields(name, lsusb=None):
    """A string index, and the text beside it when it is not 0 (lsusb shows
    the string in the device's first language, the report in 0x0409)."""
    return [
        Field(name, lsusb),
        Field(
            name,
            lsusb,
            report_value=in_parentheses,
            lsusb_value=lsusb_words,
            when=lambda block, node: (block.row(name) is not None and block.row(name).value != 0),
            label=f"{name} text",
        ),
    ]


def _milliamps_in_words(row):
    match = re.search(r"\((\d+) mA\)", row.words)
    return int(match.group(1)) if match else None


def _has(words, text):
    return text in words


_TRANSFER = {"Control-Transfer": "Control", "Isochronous-Transfer": "Isochronous",
             "Bulk-Transfer": "Bulk", "Interrupt-Transfer": "Interrupt"}


def _detail(details, label):
    """The value of a detail line "Label: value" (report) or "Label  value"
    (lsusb)."""
    for line in details:
        if line.startswith(label):
            return line[len(label) :].lstrip(":").strip()
    return None


def _report_transfer(row):
    return _TRANSFER.get(_detail(row.details, "Transfer Type"))


def _report_sync(row):
    return _detail(row.details, "Synchronization Type")


def _report_usage(row):
    # The report says "Implicit", lsusb "Implicit feedback Data".
    value = _detail(row.details, "Usage Type")
    return value.split()[0] if value else value


def _lsusb_usage(f):
    value = _detail(f.details, "Usage Type")
    return value.split()[0] if value else value


def _transfer_type(block):
    row = block.row("bmAttributes")
    return row.value & 3 if row else None


def _packets_and_size_in_words(row):
    match = re.search(r"\((\d+) x (\d+) Bytes per microframe\)", row.words)
    if match:
        return (int(match.group(1)), int(match.group(2)))
    match = re.search(r"\((\d+) Bytes\)", row.words)
    return (1, int(match.group(1))) if match else None


def _lsusb_packets_and_size(f):
    match = re.match(r"(\d+)x (\d+) bytes", f.words)
    return (int(match.group(1)), int(match.group(2))) if match else None


def _direction_in_words(row):
    return "IN" if "In-Endpoint" in row.words else "OUT" if "Out-Endpoint" in row.words else None


def _lsusb_direction(f):
    return f.words.split()[-1] if f.words else None


def _streams_in_words(row):
    match = re.search(r"\((\d+) streams\)", row.words)
    return int(match.group(1)) if match else None


MAPS = [
    BlockMap(
        "Device Descriptor",
        "Device Descriptor",
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("bcdUSB"),
            Field("bDeviceClass"),
            Field("bDeviceSubClass"),
            Field("bDeviceProtocol"),
            Field("bMaxPacketSize0"),
            Field("idVendor"),
            Field("idProduct"),
            Field("bcdDevice"),
            *string_fields("iManufacturer"),
            *string_fields("iProduct"),
            *string_fields("iSerialNumber", "iSerial"),
            Field("bNumConfigurations"),
        ],
    ),
    BlockMap(
        "Device Qualifier Descriptor",
        "Device Qualifier (for other device speed)",
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("bcdUSB"),
            Field("bDeviceClass"),
            Field("bDeviceSubClass"),
            Field("bDeviceProtocol"),
            Field("bMaxPacketSize0"),
            Field("bNumConfigurations"),
        ],
    ),
    BlockMap(
        "Configuration Descriptor",
        "Configuration Descriptor",
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("wTotalLength"),
            Field("bNumInterfaces"),
            Field("bConfigurationValue"),
            *string_fields("iConfiguration"),
            Field("bmAttributes"),
            Field(
                "bmAttributes",
                report_value=lambda row: _has(row.words, "Self-powered"),
                lsusb_value=lambda f: "Self Powered" in f.details,
                label="bmAttributes self-powered",
            ),
            Field(
                "bmAttributes",
                report_value=lambda row: _has(row.words, "Remote-Wakeup"),
                lsusb_value=lambda f: "Remote Wakeup" in f.details,
                label="bmAttributes remote wakeup",
            ),
            Field("MaxPower", report_value=_milliamps_in_words, label="MaxPower (mA)"),
        ],
    ),
    BlockMap(
        "Interface Descriptor",
        "Interface Descriptor",
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("bInterfaceNumber"),
            Field("bAlternateSetting"),
            Field("bNumEndPoints", "bNumEndpoints"),
            Field("bInterfaceClass"),
            Field("bInterfaceSubClass"),
            Field("bInterfaceProtocol"),
            *string_fields("iInterface"),
        ],
    ),
    BlockMap(
        "Interface Association Descriptor",
        "Interface Association",
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("bFirstInterface"),
            Field("bInterfaceCount"),
            Field("bFunctionClass"),
            Field("bFunctionSubClass"),
            Field("bFunctionProtocol"),
            *string_fields("iFunction"),
        ],
    ),
    BlockMap(
        ("Endpoint Descriptor", "Endpoint Descriptor (Audio)"),
        "Endpoint Descriptor",
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("bEndpointAddress"),
            Field(
                "bEndpointAddress",
                report_value=_direction_in_words,
                lsusb_value=_lsusb_direction,
                label="bEndpointAddress direction",
            ),
            Field("bmAttributes"),
            Field(
                "bmAttributes",
                report_value=_report_transfer,
                lsusb_value=lambda f: _detail(f.details, "Transfer Type"),
                label="bmAttributes transfer type",
            ),
            Field(
                "bmAttributes",
                report_value=_report_sync,
                lsusb_value=lambda f: _detail(f.details, "Synch Type"),
                label="bmAttributes synchronization type",
            ),
            Field(
                "bmAttributes",
                report_value=_report_usage,
                lsusb_value=_lsusb_usage,
                label="bmAttributes usage type",
            ),
            Field("wMaxPacketSize"),
            Field(
                "wMaxPacketSize",
                report_value=_packets_and_size_in_words,
                lsusb_value=_lsusb_packets_and_size,
                # The report counts transactions per microframe for
                # isochronous and interrupt endpoints only.
                when=lambda block, node: _transfer_type(block) in (1, 3),
                label="wMaxPacketSize transactions and size",
            ),
            Field("bIntervall", "bInterval"),
            Field("bRefresh", optional=True),
            Field("bSynchAddress", optional=True),
        ],
    ),
    BlockMap(
        "SuperSpeed Endpoint Companion Descriptor",
        attach="Endpoint Descriptor",
        fields=[
            Field("bMaxBurst"),
            Field(
                "bmAttributes",
                "MaxStreams",
                report_value=_streams_in_words,
                optional=True,
                label="bmAttributes streams",
            ),
        ],
    ),
]
