# SPDX-License-Identifier: Apache-2.0
"""A hub's own descriptor (USB 2.0 §11.23.2.1), which the extended report of a
hub shows after the configurations, against lsusb's "Hub Descriptor".

lsusb calls bNbrPorts "nNbrPorts" and wHubCharacteristics
"wHubCharacteristic", and prints the DeviceRemovable and PortPwrCtrlMask
bitmaps as their bytes ("0x00 0x00"), which the report shows as one number
(the first byte lowest); the fields below pair those. The SuperSpeed hub
descriptor (0x2A) is not mapped: the gadget stack has no SuperSpeed hub on a
port (root hubs have no report).
"""

import re

from usbcompare.mapping import BlockMap, Field, Group

GROUPS = [
    Group("hub", "Hub Descriptor", "Hub Descriptor", extended=True),
]


def bitmap_bytes(f):
    """lsusb's bytes of a bitmap ("0x01 0x80") as one little-endian number."""
    values = re.findall(r"0x([0-9a-fA-F]{2})\b", f"{f.value} {f.words}")
    return sum(int(v, 16) << (8 * i) for i, v in enumerate(values)) if values else None


MAPS = [
    BlockMap(
        "Hub Descriptor",
        "Hub Descriptor",
        extended=True,
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("bNbrPorts", "nNbrPorts"),
            Field("wHubCharacteristics", "wHubCharacteristic"),
            Field("bPwrOn2PwrGood"),
            Field("bHubContrCurrent"),
            Field("DeviceRemovable", lsusb_value=bitmap_bytes),
            Field("PortPwrCtrlMask", lsusb_value=bitmap_bytes),
        ],
    ),
]
