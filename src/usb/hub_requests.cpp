// SPDX-License-Identifier: Apache-2.0
#include "usb/hub_requests.h"

#include <algorithm>
#include <span>

#include "usb/seam/string_descriptor.h"
#include "usb/seam/usb_ioctl.h"

namespace kavrolen {
namespace {

using namespace usb_ioctl;

// One name request in two passes. The name starts at `nameAt`; the per-port
// structures (those with a `port`) carry it as their ConnectionIndex.
WnResult requestName(WnDevice& device, std::uint32_t controlCode, std::size_t firstPassSize,
                     std::size_t nameAt, std::optional<std::uint32_t> port, std::u16string& name) {
    std::vector<std::uint8_t> first(firstPassSize, 0);
    if (port) {
        put32(first, connection_name::kConnectionIndex, *port);
    }
    const WnResult probed = device.request(controlCode, first);
    if (probed != wn_error::kSuccess) {
        return probed;
    }
    // ActualLength is the size of the whole structure with the complete name.
    // The buffer never shrinks below the first pass (the fixed part must be
    // there) and never grows beyond what a 1023-unit name needs, so a wild
    // length from the driver cannot make us allocate without bound.
    const std::size_t actualLength =
        get32(first, port ? connection_name::kActualLength : controller_name::kActualLength);
    const std::size_t largest = nameAt + (kMaxTextUnits + 1) * 2;
    std::vector<std::uint8_t> second(std::clamp(actualLength, firstPassSize, largest), 0);
    if (port) {
        put32(second, connection_name::kConnectionIndex, *port);
    }
    const WnResult fetched = device.request(controlCode, second);
    if (fetched != wn_error::kSuccess) {
        return fetched;
    }
    name = boundedText(getName(second, nameAt));
    return wn_error::kSuccess;
}

// A zeroed USB_DESCRIPTOR_REQUEST with room for `dataLength` bytes.
std::vector<std::uint8_t> descriptorRequest(std::uint32_t port, std::uint16_t wValue,
                                            std::uint16_t wIndex, std::uint16_t dataLength) {
    std::vector<std::uint8_t> request(descriptor_request::kHeaderSize + dataLength, 0);
    put32(request, descriptor_request::kConnectionIndex, port);
    put16(request, descriptor_request::kWValue, wValue);
    put16(request, descriptor_request::kWIndex, wIndex);
    put16(request, descriptor_request::kWLength, dataLength);
    return request;
}

// What the device sent of a descriptor request that succeeded: the backend
// left its count in wLength; the bytes after them are the request's zeros.
std::span<const std::uint8_t> receivedData(const std::vector<std::uint8_t>& request) {
    const std::span<const std::uint8_t> area =
        std::span<const std::uint8_t>(request).subspan(descriptor_request::kData);
    return area.first(
        std::min<std::size_t>(get16(request, descriptor_request::kWLength), area.size()));
}

// A descriptor set whose header (`headerSize` bytes) holds its total length
// at offset 2: a configuration set (9-byte header) or the BOS set (5 bytes).
WnResult requestConfigurationSet(WnDevice& hub, std::uint32_t port, std::uint16_t wValue,
                                 std::optional<std::vector<std::uint8_t>>& data,
                                 std::uint32_t& length, std::uint16_t headerSize = 9) {
    std::vector<std::uint8_t> header = descriptorRequest(port, wValue, 0, headerSize);
    const WnResult probed = hub.request(kGetDescriptorFromNodeConnection, header);
    if (probed != wn_error::kSuccess) {
        return probed;
    }
    const std::uint16_t totalLength = get16(header, descriptor_request::kData + 2);
    length = totalLength;
    std::vector<std::uint8_t> whole = descriptorRequest(port, wValue, 0, totalLength);
    const WnResult fetched = hub.request(kGetDescriptorFromNodeConnection, whole);
    if (fetched != wn_error::kSuccess) {
        return fetched;
    }
    // Only what the device sent: a set shorter than wTotalLength stays short.
    const std::span<const std::uint8_t> received = receivedData(whole);
    data.emplace(received.begin(), received.end());
    return wn_error::kSuccess;
}

}  // namespace

ConnectionSummary connectionSummaryOf(const PortConnection& connection) {
    ConnectionSummary s;
    s.ConnectionStatus = connection.connectionStatus;
    s.DeviceAddress = connection.deviceAddress;
    s.DeviceIsHub = connection.deviceIsHub ? 1 : 0;
    s.Speed = connection.speed;
    s.CurrentConfigurationValue = connection.currentConfigurationValue;
    s.NumberOfOpenPipes = connection.numberOfOpenPipes;
    return s;
}

WnResult getHcdDriverKeyName(WnDevice& controller, std::u16string& driverKey) {
    return requestName(controller, kGetHcdDriverKeyName, controller_name::kFirstPassSize,
                       controller_name::kName, std::nullopt, driverKey);
}

WnResult getRootHubName(WnDevice& controller, std::u16string& name) {
    return requestName(controller, kGetRootHubName, controller_name::kFirstPassSize,
                       controller_name::kName, std::nullopt, name);
}

WnResult getNodeConnectionName(WnDevice& hub, std::uint32_t port, std::u16string& name) {
    return requestName(hub, kGetNodeConnectionName, connection_name::kFirstPassSize,
                       connection_name::kName, port, name);
}

WnResult getNodeConnectionDriverKeyName(WnDevice& hub, std::uint32_t port,
                                        std::u16string& driverKey) {
    return requestName(hub, kGetNodeConnectionDriverKeyName, connection_name::kFirstPassSize,
                       connection_name::kName, port, driverKey);
}

WnResult getNodeInformation(WnDevice& hub, NodeInformation& information) {
    std::vector<std::uint8_t> buffer(node_information::kSize, 0);
    const WnResult result = hub.request(kGetNodeInformation, buffer);
    if (result != wn_error::kSuccess) {
        return result;
    }
    information.bNumberOfPorts = get8(buffer, node_information::kNumberOfPorts);
    const std::size_t length = std::min<std::size_t>(
        get8(buffer, node_information::kDescriptorLength), node_information::kHubDescriptorSize);
    const auto first = buffer.begin() + node_information::kHubDescriptor;
    information.hubDescriptor.assign(first, first + static_cast<std::ptrdiff_t>(length));
    return wn_error::kSuccess;
}

WnResult getNodeConnectionInformationEx(WnDevice& hub, std::uint32_t port,
                                        PortConnection& information, bool withPipes) {
    namespace ci = connection_information;
    std::vector<std::uint8_t> buffer(ci::kSize, 0);
    put32(buffer, ci::kConnectionIndex, port);
    const WnResult result = hub.request(kGetNodeConnectionInformationEx, buffer);
    if (result != wn_error::kSuccess) {
        return result;
    }
    PortConnection c;
    std::copy_n(buffer.begin() + ci::kDeviceDescriptor, c.deviceDescriptor.size(),
                c.deviceDescriptor.begin());
    c.currentConfigurationValue = get8(buffer, ci::kCurrentConfigurationValue);
    c.speed = get8(buffer, ci::kSpeed);
    c.deviceIsHub = get8(buffer, ci::kDeviceIsHub) != 0;
    c.deviceAddress = get16(buffer, ci::kDeviceAddress);
    c.numberOfOpenPipes = get32(buffer, ci::kNumberOfOpenPipes);
    c.connectionStatus = get32(buffer, ci::kConnectionStatus);
    c.speed = superSpeedOf(hub, port, c.speed, c.deviceDescriptor);
    const std::size_t pipes =
        withPipes ? std::min<std::size_t>(c.numberOfOpenPipes, ci::kPipeCount) : 0;
    for (std::size_t i = 0; i < pipes; ++i) {
        std::array<std::uint8_t, 7> endpoint{};
        std::copy_n(buffer.begin() + ci::kPipeList + i * ci::kPipeInfoSize, endpoint.size(),
                    endpoint.begin());
        c.pipes.push_back(endpoint);
    }
    // Entries the hub left empty at the end of the list are no pipes.
    while (!c.pipes.empty() && std::all_of(c.pipes.back().begin(), c.pipes.back().end(),
                                           [](std::uint8_t b) { return b == 0; })) {
        c.pipes.pop_back();
    }
    information = std::move(c);
    return wn_error::kSuccess;
}

std::uint8_t superSpeedOf(WnDevice& hub, std::uint32_t port, std::uint8_t speed,
                          std::span<const std::uint8_t> deviceDescriptor) {
    namespace v2 = connection_information_v2;
    // bcdUSB (USB 3.2 §9.6.1, offset 2): a device below 3.0 has no SuperSpeed.
    if (speed != kSpeedHigh || get16(deviceDescriptor, 2) < 0x0300) {
        return speed;
    }
    std::vector<std::uint8_t> buffer(v2::kSize, 0);
    put32(buffer, v2::kConnectionIndex, port);
    put32(buffer, v2::kLength, v2::kSize);
    put32(buffer, v2::kSupportedUsbProtocols, v2::kUsb110 | v2::kUsb200 | v2::kUsb300);
    if (hub.request(kGetNodeConnectionInformationExV2, buffer) != wn_error::kSuccess) {
        return speed;
    }
    const std::uint32_t flags = get32(buffer, v2::kFlags);
    constexpr std::uint32_t kAtSuperSpeed =
        v2::kOperatingAtSuperSpeedOrHigher | v2::kOperatingAtSuperSpeedPlusOrHigher;
    return (flags & kAtSuperSpeed) != 0 ? kSpeedSuper : speed;
}

WnResult getConfigurationDescriptor(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                                    std::optional<std::vector<std::uint8_t>>& data,
                                    std::uint32_t& length) {
    return requestConfigurationSet(hub, port, kConfigurationDescriptorValue | index, data, length);
}

WnResult getOtherSpeedConfigurationDescriptor(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                                              std::optional<std::vector<std::uint8_t>>& data,
                                              std::uint32_t& length) {
    return requestConfigurationSet(hub, port, kOtherSpeedConfigurationValue | index, data, length);
}

WnResult getBosDescriptor(WnDevice& hub, std::uint32_t port,
                          std::optional<std::vector<std::uint8_t>>& data, std::uint32_t& length) {
    return requestConfigurationSet(hub, port, kBosDescriptorValue, data, length, 5);
}

WnResult getDeviceQualifierDescriptor(WnDevice& hub, std::uint32_t port,
                                      std::array<std::uint8_t, 10>& qualifier) {
    std::vector<std::uint8_t> request = descriptorRequest(port, kDeviceQualifierValue, 0, 10);
    const WnResult result = hub.request(kGetDescriptorFromNodeConnection, request);
    if (result != wn_error::kSuccess) {
        return result;
    }
    // A qualifier is 10 bytes: a shorter reply, or one whose bLength says
    // otherwise, is none.
    const std::span<const std::uint8_t> received = receivedData(request);
    if (received.size() < qualifier.size() || received[0] != 10) {
        return wn_error::kBadLength;
    }
    std::copy_n(received.begin(), qualifier.size(), qualifier.begin());
    return wn_error::kSuccess;
}

WnResult getStringDescriptor(WnDevice& hub, std::uint32_t port, StringDescriptorEntry& entry,
                             RefusedStringEntry* refused) {
    std::vector<std::uint8_t> request =
        descriptorRequest(port, static_cast<std::uint16_t>(kStringDescriptorValue | entry.index),
                          entry.languageId, kStringRequestLength);
    auto refuse = [&](WnResult code, std::uint8_t bLength, std::uint8_t bDescriptorType) {
        if (refused != nullptr) {
            *refused =
                RefusedStringEntry{entry.index, entry.languageId, code, bLength, bDescriptorType};
        }
        return code;
    };
    const WnResult result = hub.request(kGetDescriptorFromNodeConnection, request);
    if (result != wn_error::kSuccess) {
        return refuse(result, 0, 0);
    }
    const std::span<const std::uint8_t> data =
        std::span<const std::uint8_t>(request).subspan(descriptor_request::kData);
    // What the device sent: the backend left its count in wLength.
    const std::size_t received =
        std::min<std::size_t>(get16(request, descriptor_request::kWLength), data.size());
    const std::uint8_t bLength = received > 0 ? data[0] : 0;
    const std::uint8_t bDescriptorType = received > 1 ? data[1] : 0;
    if (bLength < 2 || received < 2) {
        // No room for bString: a length of 1 is as unusable as 0.
        return refuse(wn_error::kBadLength, bLength, bDescriptorType);
    }
    entry.bLength = bLength;
    entry.bDescriptorType = bDescriptorType;
    // bString only as far as the device sent it, never the zeros after it.
    std::optional<std::u16string> text = stringDescriptorText(data.first(received));
    text->resize((std::min<std::size_t>(bLength, received) - 2 + 1) / 2);
    entry.text = std::move(text);
    return wn_error::kSuccess;
}

WnResult getHidReportDescriptor(WnDevice& hub, std::uint32_t port, std::uint8_t interfaceNumber,
                                std::uint16_t length, std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> request =
        descriptorRequest(port, kHidReportDescriptorValue, interfaceNumber, length);
    // A standard request to an interface, not to the device.
    put8(request, descriptor_request::kBmRequest, 0x81);
    put8(request, descriptor_request::kBRequest, 0x06);
    const WnResult result = hub.request(kGetDescriptorFromNodeConnection, request);
    if (result != wn_error::kSuccess) {
        return result;
    }
    data.assign(request.begin() + descriptor_request::kData, request.end());
    return wn_error::kSuccess;
}

WnResult getSuperSpeedHubDescriptor(WnDevice& hub, std::vector<std::uint8_t>& data) {
    namespace hx = hub_information_ex;
    std::vector<std::uint8_t> buffer(hx::kSize, 0);
    const WnResult result = hub.request(kGetHubInformationEx, buffer);
    if (result != wn_error::kSuccess) {
        return result;
    }
    if (get32(buffer, hx::kHubType) != hx::kUsb30Hub) {
        return wn_error::kNotSupported;
    }
    const std::uint8_t bLength = get8(buffer, hx::kHubDescriptor);
    if (bLength < 2) {
        return wn_error::kBadLength;
    }
    const auto first = buffer.begin() + hx::kHubDescriptor;
    data.assign(first, first + std::min<std::ptrdiff_t>(bLength, hx::kUsb30HubDescriptorSize));
    return wn_error::kSuccess;
}

WnResult getHubDescriptor(WnDevice& hub, std::uint32_t port, bool superSpeed,
                          std::vector<std::uint8_t>& data) {
    const std::uint16_t wLength = superSpeed ? 12 : node_information::kHubDescriptorSize;
    std::vector<std::uint8_t> request = descriptorRequest(
        port, superSpeed ? kSuperSpeedHubDescriptorValue : kHubDescriptorValue, 0, wLength);
    // Device to host, class, to the device.
    put8(request, descriptor_request::kBmRequest, 0xA0);
    put8(request, descriptor_request::kBRequest, 0x06);
    const WnResult result = hub.request(kGetDescriptorFromNodeConnection, request);
    if (result != wn_error::kSuccess) {
        return result;
    }
    const std::span<const std::uint8_t> received = receivedData(request);
    const std::uint8_t bLength = received.empty() ? 0 : received[0];
    if (bLength < 2) {
        return wn_error::kBadLength;
    }
    // bLength bytes, as far as the hub sent them.
    data.assign(received.begin(),
                received.begin() + std::min<std::ptrdiff_t>(
                                       bLength, static_cast<std::ptrdiff_t>(received.size())));
    return wn_error::kSuccess;
}

}  // namespace kavrolen
