// SPDX-License-Identifier: Apache-2.0
// The class descriptors (type 0x21) of a smart card reader (CCID, class 0x0B)
// and of an IPP-over-USB printer interface (class 0x07), decoded in the
// extended report.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

void printCcidClassDescriptor(ReportWriter& writer, ByteView descriptor);
void printIppUsbDeviceInfoDescriptor(ReportWriter& writer, ByteView descriptor,
                                     const StringList& strings);

}  // namespace kavrolen
