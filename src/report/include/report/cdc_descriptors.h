// SPDX-License-Identifier: Apache-2.0
// CDC functional descriptors (type 0x24 inside a communications interface).
#pragma once

#include "report/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

void printCdcFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings);
void printCdcHeader(ReportWriter& writer, ByteView descriptor);
void printCdcCallManagement(ReportWriter& writer, ByteView descriptor);
void printCdcAbstractControlManagement(ReportWriter& writer, ByteView descriptor);
void printCdcUnion(ReportWriter& writer, ByteView descriptor);
void printCdcEthernetNetworking(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings);

}  // namespace kavrolen
