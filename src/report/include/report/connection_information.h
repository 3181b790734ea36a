// SPDX-License-Identifier: Apache-2.0
// The block that describes the hub port a device is plugged into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// `linkRow` (a whole line, or empty) is printed after the speed line.
void printConnectionInformation(ReportWriter& writer, const ConnectionSummary& connection,
                                std::u16string_view linkRow = {});

// The extended report's line for a SuperSpeedPlus link (10 Gbit/s and
// above): "Link speed: SuperSpeedPlus, 20 Gbit/s (Gen 2x2: 2 receive lanes,
// 2 transmit lanes)"; empty for a slower or unknown link.
std::u16string superSpeedPlusLinkRow(std::optional<std::uint32_t> speedKbps,
                                     std::optional<std::uint32_t> rxLanes,
                                     std::optional<std::uint32_t> txLanes);

}  // namespace kavrolen
