// SPDX-License-Identifier: Apache-2.0
// The HID report descriptor as the kernel keeps it: the HID core reads it
// when its driver binds and shows it, readable by every user, in the
// report_descriptor attribute of the HID device below the interface
// (<device folder>/1-1:1.0/0003:VVVV:PPPP.NNNN/report_descriptor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavrolen {

// Reads the report descriptor of interface `interfaceNumber` of the device
// called `name` (a sysfs device name such as "1-1.2") whose folder is
// `deviceFolder`. Returns 0 with the bytes, ENOENT when no HID device is bound
// below that interface, or the errno of the failed read.
int readSysfsHidReportDescriptor(const std::string& deviceFolder, const std::string& name,
                                 std::uint8_t interfaceNumber, std::vector<std::uint8_t>& data);

}  // namespace kavrolen
