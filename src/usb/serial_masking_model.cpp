// SPDX-License-Identifier: Apache-2.0
#include "usb/serial_masking_model.h"

#include <algorithm>

#include "usb/seam/string_descriptor.h"

namespace kavrolen {
namespace {

// USB 2.0 §9.4.3: the descriptor type in the high byte of wValue, the index
// in the low byte; §9.6.1: iSerialNumber at offset 16 of the device
// descriptor.
constexpr std::uint8_t kStringType = 0x03;
constexpr std::size_t kSerialNumberIndexOffset = 16;
constexpr std::size_t kProductIndexOffset = 15;

}  // namespace

void maskStringDescriptor(std::vector<std::uint8_t>& data) {
    if (data.empty()) {
        return;
    }
    const std::size_t end = std::min<std::size_t>(data[0], data.size());
    for (std::size_t i = 2; i < end; ++i) {
        data[i] = i % 2 == 0 ? 'X' : 0;
    }
}

SerialMaskingStackModel::SerialMaskingStackModel(std::shared_ptr<UsbStackModel> inner)
    : inner_(std::move(inner)) {}

WnResult SerialMaskingStackModel::hostControllerPaths(std::vector<std::u16string>& paths) {
    return inner_->hostControllerPaths(paths);
}

WnResult SerialMaskingStackModel::openNode(std::u16string_view path, ModelNode& node) {
    return inner_->openNode(path, node);
}

WnResult SerialMaskingStackModel::hcdDriverKeyName(const ModelNode& controller,
                                                   std::u16string& key) {
    return inner_->hcdDriverKeyName(controller, key);
}

WnResult SerialMaskingStackModel::rootHubName(const ModelNode& controller, std::u16string& name) {
    return inner_->rootHubName(controller, name);
}

WnResult SerialMaskingStackModel::hubInformation(const ModelNode& hub, HubInformation& info) {
    return inner_->hubInformation(hub, info);
}

WnResult SerialMaskingStackModel::connectionInformation(const ModelNode& hub, std::uint32_t port,
                                                        PortConnection& connection) {
    return inner_->connectionInformation(hub, port, connection);
}

WnResult SerialMaskingStackModel::connectionName(const ModelNode& hub, std::uint32_t port,
                                                 std::u16string& name) {
    return inner_->connectionName(hub, port, name);
}

WnResult SerialMaskingStackModel::connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                                          std::u16string& key) {
    return inner_->connectionDriverKeyName(hub, port, key);
}

WnResult SerialMaskingStackModel::getDescriptor(const ModelNode& hub, std::uint32_t port,
                                                std::uint16_t wValue, std::uint16_t wIndex,
                                                std::uint16_t wLength,
                                                std::vector<std::uint8_t>& data) {
    const WnResult result = inner_->getDescriptor(hub, port, wValue, wIndex, wLength, data);
    const std::uint8_t index = static_cast<std::uint8_t>(wValue & 0xFF);
    if (result != wn_error::kSuccess || passThrough_ || (wValue >> 8) != kStringType ||
        index == 0) {
        return result;
    }
    // Asked afresh each time: what is on the port may have changed since. A
    // port that does not say which index is the serial number has every
    // string masked: nothing is let through unknown.
    PortConnection connection;
    if (inner_->connectionInformation(hub, port, connection) != wn_error::kSuccess ||
        connection.deviceDescriptor[kSerialNumberIndexOffset] == index) {
        maskStringDescriptor(data);
    }
    return result;
}

WnResult SerialMaskingStackModel::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                                   std::u16string& description) {
    return inner_->findDeviceDescriptionByDriverKey(driverKey, description);
}

std::chrono::milliseconds SerialMaskingStackModel::requestTimeout() const {
    return inner_->requestTimeout();
}

WnResult SerialMaskingStackModel::nodeIdentity(const ModelNode& node, std::uint32_t port,
                                               IdentityParts parts, NodeIdentity& identity) {
    const WnResult result = inner_->nodeIdentity(node, port, parts, identity);
    if (result != wn_error::kSuccess || passThrough_ || !identity.productString || port == 0) {
        return result;
    }
    // The platform's copy of the product string is masked as its answer
    // would be: when iProduct names the serial number too, or the port does
    // not say.
    PortConnection connection;
    if (inner_->connectionInformation(node, port, connection) != wn_error::kSuccess ||
        connection.deviceDescriptor[kSerialNumberIndexOffset] ==
            connection.deviceDescriptor[kProductIndexOffset]) {
        std::vector<std::uint8_t> masked = makeStringDescriptor(*identity.productString);
        maskStringDescriptor(masked);
        identity.productString = stringDescriptorText(masked);
    }
    return result;
}

}  // namespace kavrolen
