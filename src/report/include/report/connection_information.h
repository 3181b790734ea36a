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

// The name of a USB_CONNECTION_STATUS value as the hub driver interface
// names it ("DeviceConnected", ..., "DeviceEnumerating", "DeviceReset"); empty
// for a value it does not define.
std::string_view connectionStatusName(std::uint32_t status);

// `linkRow` (a whole line, or empty) is printed after the speed line. The
// default report names the statuses 0 to 8 and calls every other value
// invalid; the extended report also names 9 and 10.
void printConnectionInformation(ReportWriter& writer, const ConnectionSummary& connection,
                                std::u16string_view linkRow = {});

// The extended report's line for a SuperSpeedPlus link (10 Gbit/s and
// above): "Link speed: SuperSpeedPlus, 20 Gbit/s (Gen 2x2: 2 receive lanes,
// 2 transmit lanes)"; empty for a slower or unknown link.
std::u16string superSpeedPlusLinkRow(std::optional<std::uint32_t> speedKbps,
                                     std::optional<std::uint32_t> rxLanes,
                                     std::optional<std::uint32_t> txLanes);

}  // namespace kavrolen
