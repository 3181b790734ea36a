// SPDX-License-Identifier: Apache-2.0
// The video class decoders of the extended report (UVC 1.0, 1.1 and 1.5):
// the Video Control interface (header, terminals, units, the interrupt
// endpoint) and the Video Streaming interface (headers, still image frame,
// colour matching, formats and frames). The release comes from the bcdUVC of
// the last Video Control header, kept in writer.bcdUVC.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// A class-specific interface descriptor (0x24) of a Video Control interface.
void printVideoControlDescriptor(ReportWriter& writer, ByteView descriptor,
                                 const StringList& strings);
// A class-specific endpoint descriptor (0x25) of a Video Control interface.
void printVideoControlEndpoint(ReportWriter& writer, ByteView descriptor);
// A class-specific interface descriptor (0x24) of a Video Streaming interface.
void printVideoStreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                   const StringList& strings);

}  // namespace kavrolen
