# SPDX-License-Identifier: Apache-2.0
"""The class-specific blocks of the default report that lsusb decodes too:
the HID descriptor (HID 1.11 §6.2.1) and the CDC header, call management,
abstract control management, union and Ethernet networking functional
descriptors (CDC 1.2 §5.2.3, PSTN 1.2 §5.3, ECM 1.2 §5.4)."""

from usbcompare.mapping import BlockMap, Field

GROUPS = []

MAPS = [
    BlockMap(
        "HID Descriptor",
        "HID Device Descriptor",
        fields=[
            Field("bLength"),
            Field("bDescriptorType"),
            Field("bcdHID"),
            Field("bCountryCode"),
            Field("bNumDescriptors"),
            Field("bDescriptorType", occurrence=1, label="bDescriptorType (class descriptor)"),
            Field("bDescriptorLength", "wDescriptorLength"),
        ],
    ),
    BlockMap("CDC Header Functional Descriptor", "CDC Header", fields=[Field("bcdCDC")]),
    BlockMap(
        "CDC Call Management Functional Descriptor",
        "CDC Call Management",
        fields=[Field("bmCapabilities"), Field("bDataInterface")],
    ),
    BlockMap(
        "CDC Abstract Control Management Functional Descriptor",
        "CDC ACM",
        fields=[Field("bmCapabilities")],
    ),
    BlockMap(
        "CDC Union Functional Descriptor",
        "CDC Union",
        fields=[
            Field("bControlInterface", "bMasterInterface"),
            Field("bSubordinateInterface(0)", "bSlaveInterface"),
        ],
    ),
    BlockMap(
        "CDC Ethernet Networking Functional Descriptor",
        "CDC Ethernet",
        fields=[
            Field("iMACAddress", "iMacAddress"),
            Field("bmEthernetStatistics"),
            Field("wMaxSegmentSize"),
            Field("wNumberMCFilters"),
            Field("bNumberPowerFilters"),
        ],
    ),
]
