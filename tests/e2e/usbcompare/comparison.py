# SPDX-License-Identifier: Apache-2.0
"""Field-by-field comparison of one device's Kavrolen report with what
`lsusb -v` prints of the same device, through the mapping tables."""

from dataclasses import dataclass, field

from usbcompare.field_maps import load_maps


@dataclass
class FieldResult:
    group: str  # "configuration 1"
    block: str  # "Endpoint Descriptor 3": the block's title and its number in the group
    field: str
    report: object
    lsusb: object
    agrees: bool

    def __str__(self):
        verdict = "agree" if self.agrees else "DISAGREE"
        return f"{self.group} / {self.block} / {self.field}: report {self.report!r}, lsusb {self.lsusb!r} ({verdict})"


@dataclass
class Comparison:
    results: list = field(default_factory=list)
    # What was mapped but not compared, with the reason, as (group, block,
    # reason): a block the report could not decode (its error line instead
    # of rows), a group that lsusb does not show (it shows the qualifier of
    # a device with bcdUSB 0x0200 only).
    left_out: list = field(default_factory=list)

    @property
    def compared(self):
        return len(self.results)

    @property
    def agreeing(self):
        return sum(1 for r in self.results if r.agrees)

    @property
    def disagreements(self):
        return [r for r in self.results if not r.agrees]

    def extend(self, other):
        self.results.extend(other.results)
        self.left_out.extend(other.left_out)


def _report_groups(report, groups):
    """[(group name, number of that name from 1, [blocks])] in report order."""
    starts = {g.report: g.name for g in groups}
    found = []
    counts = {}
    for block in report.blocks:
        if block.title in starts:
            name = starts[block.title]
            counts[name] = counts.get(name, 0) + 1
            found.append((name, counts[name], [block]))
        elif found:
            found[-1][2].append(block)
    return found


def _lsusb_groups(device, groups):
    """{group name: [[nodes of the first such group], ...]}: a group's nodes
    are its root and the nodes below it that start no group of their own."""
    roots = {g.lsusb: g.name for g in groups if g.lsusb}
    found = {}

    def visit(node, current):
        if node.title in roots:
            current = [node]
            found.setdefault(roots[node.title], []).append(current)
        elif current is not None:
            current.append(node)
        for child in node.children:
            visit(child, current)

    for node in device.nodes:
        visit(node, None)
    return found


def _compare_pair(result, group_label, block_label, block, node, fields):
    for f in fields:
        if f.when is not None and not f.when(block, node):
            continue
        rows = block.rows_named(f.name)
        lsusb_fields = [x for x in node.fields if x.name == f.lsusb_name]
        row = rows[f.occurrence] if f.occurrence < len(rows) else None
        lsusb_field = lsusb_fields[f.occurrence] if f.occurrence < len(lsusb_fields) else None
        if row is None or lsusb_field is None:
            # Neither side shows it: nothing to compare.
            if f.optional or (row is None and lsusb_field is None):
                continue
            result.results.append(
                FieldResult(
                    group_label,
                    block_label,
                    f.title,
                    f.report_value(row) if row is not None else "(no row)",
                    f.lsusb_value(lsusb_field) if lsusb_field is not None else "(no field)",
                    False,
                )
            )
            continue
        mine, theirs = f.report_value(row), f.lsusb_value(lsusb_field)
        result.results.append(FieldResult(group_label, block_label, f.title, mine, theirs, mine == theirs))


def compare(report, lsusb_device, maps=None, extended=False):
    """The Comparison of a parsed report with a parsed lsusb device; `maps`
    is (groups, maps), all of field_maps/ when left out. `extended` tells
    that the report is an extended one: only then are the maps marked
    extended used."""
    groups, block_maps = maps if maps is not None else load_maps()
    block_maps = [m for m in block_maps if extended or not m.extended]
    result = Comparison()
    lsusb_groups = _lsusb_groups(lsusb_device, groups)
    paired_groups = {g.name for g in groups if g.lsusb}
    report_groups = _report_groups(report, groups)
    for g in groups:
        if not g.lsusb:
            continue
        in_report = sum(1 for r in report_groups if r[0] == g.name)
        for number in range(in_report + 1, len(lsusb_groups.get(g.name, [])) + 1):
            if g.extended and not extended:
                result.left_out.append((f"{g.name} {number}", "-", "the report shows it in extended reports only"))
            elif g.shown is not None and not g.shown(report):
                result.left_out.append((f"{g.name} {number}", "-", f"the report shows it {g.shown_text}"))
            else:
                result.results.append(
                    FieldResult(f"{g.name} {number}", "-", "(group in the report)", "absent", "present", False)
                )
    for name, number, blocks in report_groups:
        if name not in paired_groups:
            continue
        group_label = f"{name} {number}"
        candidates = lsusb_groups.get(name, [])
        nodes = candidates[number - 1] if number <= len(candidates) else None
        if nodes is None:
            result.left_out.append((group_label, "-", "lsusb shows none"))
            continue
        paired = {}  # id(report block) -> lsusb node
        for m in block_maps:
            if m.lsusb is None:
                continue
            mine = [b for b in blocks if b.title in m.report_titles]
            theirs = [n for n in nodes if n.title == m.lsusb]
            title = m.report_titles[0]
            if len(mine) != len(theirs):
                result.results.append(
                    FieldResult(group_label, title, "(number of blocks)", len(mine), len(theirs), False)
                )
            for k, (block, node) in enumerate(zip(mine, theirs), 1):
                paired[id(block)] = node
                block_label = f"{block.title} {k}"
                if not block.rows and block.errors:
                    result.left_out.append((group_label, block_label, block.errors[0]))
                    continue
                _compare_pair(result, group_label, block_label, block, node, m.fields)
        for m in block_maps:
            if m.attach is None:
                continue
            k = 0
            owner = None
            for block in blocks:
                if block.title == m.attach:
                    owner = block
                if block.title not in m.report_titles:
                    continue
                k += 1
                block_label = f"{block.title} {k}"
                node = paired.get(id(owner)) if owner is not None else None
                if node is None:
                    result.results.append(FieldResult(group_label, block_label, f"(its {m.attach})", "present", "absent", False))
                    continue
                _compare_pair(result, group_label, block_label, block, node, m.fields)
    return result
