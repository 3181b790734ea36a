// SPDX-License-Identifier: Apache-2.0
// The hub-driver requests in their wire form, as the tests of the simulated
// stack issue them through WnDevice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usb/seam/usb_ioctl.h"
#include "usb/seam/wn_device.h"

namespace kavrolen::test {

// A name request in two passes: the fixed part first for ActualLength, then
// a buffer of that size. `port` 0 means a host-controller request.
inline WnResult requestName(WnDevice& device, std::uint32_t code, std::uint32_t port,
                            std::u16string& name) {
    using namespace usb_ioctl;
    const bool perPort = port != 0;
    const std::size_t fixed =
        perPort ? connection_name::kFirstPassSize : controller_name::kFirstPassSize;
    const std::size_t actualAt =
        perPort ? connection_name::kActualLength : controller_name::kActualLength;
    const std::size_t nameAt = perPort ? connection_name::kName : controller_name::kName;
    std::vector<std::uint8_t> first(fixed);
    if (perPort) {
        put32(first, connection_name::kConnectionIndex, port);
    }
    if (const WnResult r = device.request(code, first); r != 0) {
        return r;
    }
    std::vector<std::uint8_t> second(get32(first, actualAt));
    if (perPort) {
        put32(second, connection_name::kConnectionIndex, port);
    }
    if (const WnResult r = device.request(code, second); r != 0) {
        return r;
    }
    name = getName(second, nameAt);
    return 0;
}

// One GET_DESCRIPTOR request with a data area of `room` bytes (wLength
// unless given). Returns the data area.
inline WnResult requestDescriptor(WnDevice& hub, std::uint32_t port, std::uint16_t wValue,
                                  std::uint16_t wIndex, std::uint16_t wLength,
                                  std::vector<std::uint8_t>& data, std::size_t room = SIZE_MAX) {
    using namespace usb_ioctl;
    namespace dr = descriptor_request;
    std::vector<std::uint8_t> buffer(dr::kHeaderSize + (room == SIZE_MAX ? wLength : room));
    put32(buffer, dr::kConnectionIndex, port);
    put16(buffer, dr::kWValue, wValue);
    put16(buffer, dr::kWIndex, wIndex);
    put16(buffer, dr::kWLength, wLength);
    const WnResult r = hub.request(kGetDescriptorFromNodeConnection, buffer);
    data.assign(buffer.begin() + dr::kData, buffer.end());
    return r;
}

// A configuration (0x02) or other speed configuration (0x07) set read in two
// passes: the 9-byte header for wTotalLength, then the whole set.
inline WnResult requestDescriptorSet(WnDevice& hub, std::uint32_t port, std::uint8_t type,
                                     std::uint8_t index, std::vector<std::uint8_t>& set) {
    std::vector<std::uint8_t> header;
    const auto wValue = static_cast<std::uint16_t>(type << 8 | index);
    if (const WnResult r = requestDescriptor(hub, port, wValue, 0, 9, header); r != 0) {
        return r;
    }
    const auto total = static_cast<std::uint16_t>(header[2] | header[3] << 8);
    return requestDescriptor(hub, port, wValue, 0, total, set);
}

inline WnResult requestConnection(WnDevice& hub, std::uint32_t port,
                                  std::vector<std::uint8_t>& info) {
    using namespace usb_ioctl;
    info.assign(connection_information::kSize, 0);
    put32(info, connection_information::kConnectionIndex, port);
    return hub.request(kGetNodeConnectionInformationEx, info);
}

inline WnResult requestPortCount(WnDevice& hub, std::uint8_t& ports) {
    using namespace usb_ioctl;
    std::vector<std::uint8_t> node(node_information::kSize);
    const WnResult r = hub.request(kGetNodeInformation, node);
    ports = node[node_information::kNumberOfPorts];
    return r;
}

}  // namespace kavrolen::test
