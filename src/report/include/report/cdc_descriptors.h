// SPDX-License-Identifier: Apache-2.0
// CDC functional descriptors (type 0x24 inside a communications interface).
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// The functional descriptors of the default report by their subtype; any
// other subtype as an unknown descriptor.
// The dispatcher by bDescriptorSubtype over the five below (CDC 1.2, Table 13).
void printCdcFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings);
// One block each, whatever the descriptor's subtype.
void printCdcHeader(ReportWriter& writer, ByteView descriptor);
void printCdcCallManagement(ReportWriter& writer, ByteView descriptor);
void printCdcAbstractControlManagement(ReportWriter& writer, ByteView descriptor);
void printCdcUnion(ReportWriter& writer, ByteView descriptor);
void printCdcEthernetNetworking(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings);

}  // namespace kavrolen
