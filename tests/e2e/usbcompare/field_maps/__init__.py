# SPDX-License-Identifier: Apache-2.0
"""The mapping tables: every module of this folder, each with its GROUPS and
MAPS (see usbcompare.mapping)."""

import importlib
import pkgutil


def load_maps():
    """(groups, maps) of every module here, modules in name order."""
    groups, maps = [], []
    for module in sorted(m.name for m in pkgutil.iter_modules(__path__)):
        loaded = importlib.import_module(f"{__name__}.{module}")
        groups.extend(getattr(loaded, "GROUPS", []))
        maps.extend(getattr(loaded, "MAPS", []))
    return groups, maps
