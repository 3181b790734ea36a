// SPDX-License-Identifier: Apache-2.0
// Routing of class-specific descriptors by the interface class in force.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

void decodeClassSpecific(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void decodeAudioClassSpecific(ReportWriter& writer, ByteView descriptor, const StringList& strings);

}  // namespace kavrolen
