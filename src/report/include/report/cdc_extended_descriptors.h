// SPDX-License-Identifier: Apache-2.0
// The CDC functional descriptors that the extended report decodes beyond the
// five of the default report: the PSTN, ISDN, ATM and wireless mobile
// subclasses, NCM, MBIM and the vendor functional descriptors seen in practice.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Prints the block of a functional descriptor (type 0x24, at least 3 bytes)
// and returns true when its subtype has a decoder here; returns false, having
// printed nothing, for any other subtype.
bool printCdcExtendedFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                          const StringList& strings);

}  // namespace kavrolen
