// SPDX-License-Identifier: Apache-2.0
// A hub's own class descriptor, as the hub driver's node information holds
// it or the hub sends it: the USB 2.0 hub descriptor (0x29, USB 2.0 §11.23.2.1) or the SuperSpeed
// hub descriptor (0x2A, USB 3.2 §10.15.2.1). Only the extended report of a
// hub shows it.
#pragma once

#include "descriptors/byte_view.h"
#include "report/report_writer.h"

namespace kavrolen {

// The block of the hub descriptor in `descriptor` (its bytes as held); a
// descriptor of another type, or one too short for its fields, gets the
// report's error lines and its hex dump. Never reads beyond the view.
void printHubDescriptor(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
