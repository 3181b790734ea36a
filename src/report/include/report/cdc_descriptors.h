// SPDX-License-Identifier: Apache-2.0
// CDC functional descriptors (type 0x24 inside a communications interface).
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// The functional descriptors of the default report by their subtype; any
// other subtype as an unknown descriptor.
void printCdcFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings);

}  // namespace kavrolen
