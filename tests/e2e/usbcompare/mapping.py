# SPDX-License-Identifier: Apache-2.0
"""How a Kavrolen report block and an `lsusb -v` descriptor correspond.

A mapping module in field_maps/ holds two lists:

  GROUPS  the buffers a descriptor belongs to: a report block titled
          `report` starts a group, and an lsusb node titled `lsusb` is the
          root of one (nodes below it belong to it, unless they start a group
          of their own). The nth group of a name in the report pairs with the
          nth of that name in lsusb. A group whose `lsusb` is None has no
          counterpart (the other-speed configurations: lsusb does not show
          them); its blocks are left out. `shown` tells when the report
          shows the group at all (the qualifier: at high speed only); a
          group lsusb shows that the report does not is a disagreement
          unless `shown` says the report leaves it out.
  MAPS    one BlockMap per kind of block: the nth report block titled
          `report` in a group pairs with the nth lsusb node titled `lsusb` in
          the paired group. With `attach` instead of `lsusb`, the block pairs
          with the lsusb node of the nearest report block before it titled
          `attach` (lsusb prints a SuperSpeed endpoint companion inside its
          endpoint). Each Field compares one thing of the pair.

A BlockMap marked `extended` pairs blocks that only the extended report
decodes (the default report leaves them to the unknown-descriptor block): it
is used when extended reports are compared, and left out otherwise.

A Field takes the report's row `name` and lsusb's field `lsusb` (the same
name when left out; `occurrence` picks the second, third ... of a name that
comes more than once) and compares what `report_value` and `lsusb_value` make
of them, by default the row's value and lsusb's number. A field missing on
one side is a disagreement, unless the Field is `optional`; one missing on
both sides is left out; `when` limits a Field to the pairs for which it returns true.

To add the mapping of new blocks, add a module to field_maps/ (for example
field_maps/bos.py) with its GROUPS and MAPS; every module there is read.
"""

import re
from dataclasses import dataclass, field


@dataclass(frozen=True)
class Group:
    name: str
    report: str
    lsusb: str = None
    # When the report shows the group only in some cases: shown(report) ->
    # bool, and why, for the results ("high speed only").
    shown: object = None
    shown_text: str = ""
    # The report shows the group in extended reports only (the BOS): lsusb's
    # group is left out of the comparison of a default report.
    extended: bool = False


def row_value(row):
    return row.value


def lsusb_number(f):
    return f.number


def in_parentheses(row):
    """The words of a row in its first parentheses: "(Foo)" gives "Foo"."""
    match = re.search(r"\((.*)\)", row.words)
    return match.group(1) if match else ""


def lsusb_words(f):
    return f.words.strip()


@dataclass
class Field:
    name: str
    lsusb: str = None
    report_value: object = row_value
    lsusb_value: object = lsusb_number
    optional: bool = False
    occurrence: int = 0
    when: object = None  # when(report_block, lsusb_node) -> bool
    label: str = None  # how the field is named in the results

    @property
    def lsusb_name(self):
        return self.lsusb or self.name

    @property
    def title(self):
        return self.label or self.name


@dataclass
class BlockMap:
    report: object  # a title, or a tuple of titles that share one sequence
    lsusb: str = None
    attach: str = None
    fields: list = field(default_factory=list)
    extended: bool = False  # for extended reports only

    @property
    def report_titles(self):
        return (self.report,) if isinstance(self.report, str) else tuple(self.report)
