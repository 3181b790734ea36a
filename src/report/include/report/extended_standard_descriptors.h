// SPDX-License-Identifier: Apache-2.0
// Standard descriptor types that only the extended report decodes: interface
// power (0x08), OTG (0x09), debug (0x0A), security (0x0C), encryption type
// (0x0E) and the SuperSpeedPlus isochronous endpoint companion (0x31).
#pragma once

#include "descriptors/byte_view.h"
#include "report/report_writer.h"

namespace kavrolen {

// True when `type` is one of the descriptor types above.
bool isExtendedStandardType(std::uint8_t type);

// Prints the block of a descriptor whose type isExtendedStandardType accepts.
void printExtendedStandardDescriptor(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
