// SPDX-License-Identifier: Apache-2.0
// The class routing of the extended report: the descriptors that the default
// report leaves to the unknown-descriptor block and that the extended report
// decodes. The default routing asks it first while writer.extendedReport is
// set, and routes whatever it declines as it always has.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Decodes the descriptor and returns true when the extended report has a
// decoder for it in the class in force; returns false, having printed
// nothing, otherwise. The decoders see the descriptor's bLength bytes only.
bool decodeExtendedClassSpecific(ReportWriter& writer, ByteView descriptor,
                                 const StringList& strings);

}  // namespace kavrolen
