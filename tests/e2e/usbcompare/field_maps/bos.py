# SPDX-License-Identifier: Apache-2.0
"""The BOS descriptor and its device capabilities (USB 3.2 §9.6.2), which the
extended report walks after the configurations, against lsusb's "Binary
Object Store Descriptor" and the capabilities below it. lsusb asks for the
BOS of devices whose bcdUSB is 0x0201 or above, as the extended report does.

lsusb calls the SuperSpeed capability's wU2DevExitLat "bU2DevExitLat" and
prints UUIDs in lower case; the fields below pair those.
"""

from usbcompare.mapping import BlockMap, Field, Group

GROUPS = [
    Group("bos", "BOS Descriptor", "Binary Object Store Descriptor", extended=True),
]

HEADER = [Field("bLength"), Field("bDescriptorType"), Field("bDevCapabilityType")]


def _lpm_in_details(row_or_field):
    return any("Link Power Management (LPM)" in line and "Missing" not in line
               for line in row_or_field.details)


def _uuid_text(value):
    return value.lower() if isinstance(value, str) else value


MAPS = [
    BlockMap(
        "BOS Descriptor",
        "Binary Object Store Descriptor",
        extended=True,
        fields=[Field("bLength"), Field("bDescriptorType"), Field("wTotalLength"), Field("bNumDeviceCaps")],
    ),
    BlockMap(
        "USB 2.0 Extension Device Capability Descriptor",
        "USB 2.0 Extension Device Capability",
        extended=True,
        fields=HEADER
        + [
            Field("bmAttributes"),
            Field("bmAttributes", report_value=_lpm_in_details, lsusb_value=_lpm_in_details,
                  label="bmAttributes LPM supported"),
        ],
    ),
    BlockMap(
        "SuperSpeed USB Device Capability Descriptor",
        "SuperSpeed USB Device Capability",
        extended=True,
        fields=HEADER
        + [
            Field("bmAttributes"),
            Field("wSpeedsSupported"),
            Field("bFunctionalitySupport"),
            Field("bU1DevExitLat"),
            Field("wU2DevExitLat", "bU2DevExitLat"),
        ],
    ),
    BlockMap(
        "SuperSpeedPlus USB Device Capability Descriptor",
        "SuperSpeedPlus USB Device Capability",
        extended=True,
        fields=HEADER
        + [Field("bmAttributes"), Field("wFunctionalitySupport")]
        + [Field(f"bmSublinkSpeedAttr[{k}]", optional=True, label="bmSublinkSpeedAttr[n]") for k in range(32)],
    ),
    BlockMap(
        "Container ID Device Capability Descriptor",
        "Container ID Device Capability",
        extended=True,
        fields=HEADER
        + [
            Field("bReserved"),
            Field("ContainerID", report_value=lambda r: _uuid_text(r.value),
                  lsusb_value=lambda f: _uuid_text(f.value)),
        ],
    ),
    BlockMap(
        "Platform Device Capability Descriptor",
        "Platform Device Capability",
        extended=True,
        fields=HEADER
        + [
            Field("bReserved", optional=True),
            Field("PlatformCapabilityUUID", report_value=lambda r: _uuid_text(r.value),
                  lsusb_value=lambda f: _uuid_text(f.value), optional=True),
        ],
    ),
]
