// SPDX-License-Identifier: Apache-2.0
// The pipe usage descriptor (type 0x24) that follows each endpoint of a USB
// Attached SCSI interface (class 0x08, subclass 0x06, protocol 0x62), decoded
// in the extended report.
#pragma once

#include <cstdint>

#include "descriptors/byte_view.h"
#include "report/report_writer.h"

namespace kavrolen {

inline constexpr std::uint8_t kPipeUsageDescriptorType = 0x24;

// Whether the class state is that of a UAS interface.
bool isUasInterface(const ReportWriter& writer);

void printUasPipeUsageDescriptor(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
