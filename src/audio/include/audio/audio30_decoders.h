// SPDX-License-Identifier: Apache-2.0
// The Audio 3.0 decoders of the extended report, for interfaces whose
// protocol is 0x30 (IP_VERSION_03_00). Releases 1.0 and 2.0 keep their own
// decoders (audio_decoders.h).
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Interface protocol of the Audio 3.0 interfaces.
inline constexpr std::uint8_t kAudio30Protocol = 0x30;

// A class-specific interface descriptor (0x24) of an Audio 3.0 control interface.
void printAudio30ControlDescriptor(ReportWriter& writer, ByteView descriptor,
                                   const StringList& strings);
// A class-specific interface descriptor (0x24) of an Audio 3.0 streaming interface.
void printAudio30StreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                     const StringList& strings);
// A class-specific endpoint descriptor (0x25) of an Audio 3.0 streaming interface.
void printAudio30IsochronousEndpoint(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
