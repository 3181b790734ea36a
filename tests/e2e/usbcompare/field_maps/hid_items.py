# SPDX-License-Identifier: Apache-2.0
"""The extended report's HID report descriptor block against lsusb's "Report
Descriptor" of the same interface: the length, and each item's data by the
item's name (HID 1.11 §6.2.2.4, §6.2.2.7, §6.2.2.8) and its place among the
items of that name, so that every item of either side is compared and an
item one side lacks is a disagreement.

The data is compared as a number: the report prints it in hexadecimal, lsusb
in decimal, both unsigned. The words are not compared (the names of usages
and pages are worded differently). lsusb cannot read a long item (HID 1.11
§6.2.2.3): it shows its bytes as items it cannot name, "(null)", which no
field here compares, and the report's Long Item row has no counterpart.
"""

from usbcompare.mapping import BlockMap, Field

GROUPS = []

_ITEMS = (
    "Input", "Output", "Feature", "Collection", "End Collection",
    "Usage Page", "Logical Minimum", "Logical Maximum", "Physical Minimum", "Physical Maximum",
    "Unit Exponent", "Unit", "Report Size", "Report ID", "Report Count", "Push", "Pop",
    "Usage", "Usage Minimum", "Usage Maximum", "Designator Index", "Designator Minimum",
    "Designator Maximum", "String Index", "String Minimum", "String Maximum", "Delimiter",
)

# The most items of one name that a report descriptor of the stack holds is
# far below this; a field beyond both sides' items is left out.
_MOST = 128

MAPS = [
    BlockMap(
        "HID Report Descriptor",
        "Report Descriptor",
        extended=True,
        fields=[Field("wDescriptorLength", "length")]
        + [Field(name, occurrence=k, label=f"{name} (n)") for name in _ITEMS for k in range(_MOST)],
    ),
]
