// SPDX-License-Identifier: Apache-2.0
// The hub-driver requests in their wire form, issued through WnDevice as the
// topology issues them, for the tests of every backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "usb/seam/wn_device.h"

namespace kavrolen::test {

// A name request in two passes: the fixed part first for ActualLength, then a
// buffer of that size. The control code gives the layout: the per-port codes
// (node connection name, driver key name) carry `port`, the host-controller
// codes (root hub name, HCD driver key name) do not look at it.
WnResult requestName(WnDevice& device, std::uint32_t controlCode, std::uint32_t port,
                     std::u16string& name);

// One GET_DESCRIPTOR request with a data area of `room` bytes (wLength unless
// given); `data` receives the data area.
WnResult requestDescriptor(WnDevice& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data, std::size_t room = SIZE_MAX);

// A configuration (0x02) or other speed configuration (0x07) set read in two
// passes: the 9-byte header for wTotalLength, then the whole set.
WnResult requestDescriptorSet(WnDevice& hub, std::uint32_t port, std::uint8_t type,
                              std::uint8_t index, std::vector<std::uint8_t>& set);

// The connection information of one port, in its wire form.
WnResult requestConnection(WnDevice& hub, std::uint32_t port, std::vector<std::uint8_t>& info);

// The node information of a hub; `ports` receives bNumberOfPorts.
WnResult requestPortCount(WnDevice& hub, std::uint8_t& ports);

}  // namespace kavrolen::test
