// SPDX-License-Identifier: Apache-2.0
// HID (0x21) and DFU functional descriptors.
#pragma once

#include "descriptors/byte_view.h"
#include "report/report_writer.h"

namespace kavrolen {

// The class descriptor types a HID descriptor lists (HID 1.11 §7.1).
inline constexpr std::uint8_t kHidReportDescriptorType = 0x22;
inline constexpr std::uint8_t kHidPhysicalDescriptorType = 0x23;

void printHidDescriptor(ReportWriter& writer, ByteView descriptor);
void printDfuFunctionalDescriptor(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
