// SPDX-License-Identifier: Apache-2.0
// Reading a sysfs attribute whole: the text attributes of USB devices and the
// HID core's binary report_descriptor alike.
#pragma once

#include <cstddef>
#include <string>

namespace kavrolen {

// Reads the file at `path` into `contents`, at most `limit` bytes. Returns 0,
// or the errno of the open or of a read (contents then holds what was read).
int readSysfsFile(const std::string& path, std::size_t limit, std::string& contents);

}  // namespace kavrolen
