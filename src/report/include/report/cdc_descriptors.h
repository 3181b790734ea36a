// SPDX-License-Identifier: Apache-2.0
// CDC functional descriptors (type 0x24 inside a communications interface).
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Title and rule of a functional descriptor block, then its length check.
// Returns false (after the error line and the raw bytes) when the length does
// not suit the descriptor; otherwise prints the header rows
// (bFunctionalLength, bDescriptorType, bDescriptorSubtype) and returns true.
bool printCdcBlockOpening(ReportWriter& writer, std::u16string_view title, ByteView descriptor,
                          bool lengthFits);

void printCdcFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings);
void printCdcHeader(ReportWriter& writer, ByteView descriptor);
void printCdcCallManagement(ReportWriter& writer, ByteView descriptor);
void printCdcAbstractControlManagement(ReportWriter& writer, ByteView descriptor);
void printCdcUnion(ReportWriter& writer, ByteView descriptor);
void printCdcEthernetNetworking(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings);

}  // namespace kavrolen
