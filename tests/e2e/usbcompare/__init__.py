# SPDX-License-Identifier: Apache-2.0
"""Kavrolen reports beside `lsusb -v`: parsers of both texts and their
field-by-field comparison through mapping tables (field_maps/)."""
