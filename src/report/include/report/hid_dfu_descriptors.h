// SPDX-License-Identifier: Apache-2.0
// HID (0x21) and DFU functional descriptors.
#pragma once

#include "descriptors/byte_view.h"
#include "report/report_writer.h"

namespace kavrolen {

void printHidDescriptor(ReportWriter& writer, ByteView descriptor);
void printDfuFunctionalDescriptor(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
