// SPDX-License-Identifier: Apache-2.0
// The block that describes the hub port a device is plugged into.
#pragma once

#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

void printConnectionInformation(ReportWriter& writer, const ConnectionSummary& connection);

}  // namespace kavrolen
