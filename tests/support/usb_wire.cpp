// SPDX-License-Identifier: Apache-2.0
#include "usb_wire.h"

#include "usb/seam/usb_ioctl.h"
#include "usb/seam/wn_error.h"

namespace kavrolen::test {

WnResult requestName(WnDevice& device, std::uint32_t controlCode, std::uint32_t port,
                     std::u16string& name) {
    using namespace usb_ioctl;
    const bool perPort =
        controlCode == kGetNodeConnectionName || controlCode == kGetNodeConnectionDriverKeyName;
    const std::size_t fixed =
        perPort ? connection_name::kFirstPassSize : controller_name::kFirstPassSize;
    const std::size_t actualAt =
        perPort ? connection_name::kActualLength : controller_name::kActualLength;
    const std::size_t nameAt = perPort ? connection_name::kName : controller_name::kName;
    std::vector<std::uint8_t> buffer(fixed);
    if (perPort) {
        put32(buffer, connection_name::kConnectionIndex, port);
    }
    if (const WnResult r = device.request(controlCode, buffer); r != wn_error::kSuccess) {
        return r;
    }
    buffer.assign(get32(buffer, actualAt), 0);
    if (perPort) {
        put32(buffer, connection_name::kConnectionIndex, port);
    }
    if (const WnResult r = device.request(controlCode, buffer); r != wn_error::kSuccess) {
        return r;
    }
    name = getName(buffer, nameAt);
    return wn_error::kSuccess;
}

WnResult requestDescriptor(WnDevice& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data, std::size_t room) {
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

WnResult requestDescriptorSet(WnDevice& hub, std::uint32_t port, std::uint8_t type,
                              std::uint8_t index, std::vector<std::uint8_t>& set) {
    std::vector<std::uint8_t> header;
    const auto wValue = static_cast<std::uint16_t>(type << 8 | index);
    if (const WnResult r = requestDescriptor(hub, port, wValue, 0, 9, header);
        r != wn_error::kSuccess) {
        return r;
    }
    const auto total = static_cast<std::uint16_t>(header[2] | header[3] << 8);
    return requestDescriptor(hub, port, wValue, 0, total, set);
}

WnResult requestConnection(WnDevice& hub, std::uint32_t port, std::vector<std::uint8_t>& info) {
    using namespace usb_ioctl;
    info.assign(connection_information::kSize, 0);
    put32(info, connection_information::kConnectionIndex, port);
    return hub.request(kGetNodeConnectionInformationEx, info);
}

WnResult requestPortCount(WnDevice& hub, std::uint8_t& ports) {
    using namespace usb_ioctl;
    std::vector<std::uint8_t> node(node_information::kSize);
    const WnResult r = hub.request(kGetNodeInformation, node);
    ports = node[node_information::kNumberOfPorts];
    return r;
}

}  // namespace kavrolen::test
