// SPDX-License-Identifier: Apache-2.0
// The extended report's block of a HID report descriptor (HID 1.11 §6.2.2):
// its items one by one, with their data in words and the usage names of the
// common usage pages (HID Usage Tables 1.4).
#pragma once

#include <cstdint>
#include <string>

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// The block of the report descriptor of interface `interfaceNumber`: the
// title, the rule, "Value\tValuename", the interface and length rows, one row
// per item (collections indented by their depth, two blanks a level, at most
// 32 levels deep), the hex dump of every byte
// and an empty line. An item cut short by the end of the bytes ends the items
// with an ERROR line that holds the bytes it has.
void printHidReportDescriptor(ReportWriter& writer, std::uint8_t interfaceNumber, ByteView bytes);

// The block of `entry`: its report descriptor, or the ERROR line of a read
// that failed.
void printHidReportDescriptorEntry(ReportWriter& writer, const HidReportDescriptorEntry& entry);

// After a HID descriptor block of the extended report: the blocks of the
// report descriptors read for the current interface (none when the writer
// holds none).
void printHidReportDescriptorsOfInterface(ReportWriter& writer);

// "Generic Desktop", "Vendor-defined 0xFF00", "Reserved" ... of a usage page.
std::u16string hidUsagePageName(std::uint16_t page);

// The name of a usage on a page; empty when the tables do not name it.
std::u16string hidUsageName(std::uint16_t page, std::uint16_t usage);

}  // namespace kavrolen
