// SPDX-License-Identifier: Apache-2.0
#include "usb/platform_stack_model.h"

#include <algorithm>

#include "usb/hub_requests.h"
#include "usb/seam/usb_ioctl.h"

namespace kavrolen {

using namespace usb_ioctl;

namespace {

// A request that ran out of time, as a model answers it.
WnResult asModelAnswer(WnResult result) {
    return result == wn_error::kTimeout ? kRequestNeverCompletes : result;
}

}  // namespace

PlatformStackModel::PlatformStackModel(std::shared_ptr<PlatformBackend> backend)
    : backend_(std::move(backend)) {}

PlatformStackModel::~PlatformStackModel() = default;

WnResult PlatformStackModel::hostControllerPaths(std::vector<std::u16string>& paths) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An enumeration begins, of the stack asked on another's behalf too.
    backend_->timedOutDevices().clear();
    const WnResult result = backend_->hostControllerPaths(paths);
    controllerPaths_ = result == wn_error::kSuccess ? paths : std::vector<std::u16string>{};
    controllersListed_ = true;
    return result;
}

WnResult PlatformStackModel::openNode(std::u16string_view path, ModelNode& node) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (const auto known = nodeOfPath_.find(path); known != nodeOfPath_.end()) {
        node = known->second;
        return wn_error::kSuccess;
    }
    if (!controllersListed_) {
        std::vector<std::u16string> paths;
        (void)hostControllerPaths(paths);
    }
    auto device = std::make_unique<WnDevice>(backend_.get());
    const WnResult opened = device->open(path);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    const bool isController =
        std::find(controllerPaths_.begin(), controllerPaths_.end(), path) != controllerPaths_.end();
    const ModelNode made{isController ? ModelNode::Kind::HostController : ModelNode::Kind::Hub,
                         devices_.size() + 1};
    devices_.emplace(made.id, std::move(device));
    nodeOfPath_.emplace(std::u16string(path), made);
    node = made;
    return wn_error::kSuccess;
}

WnDevice* PlatformStackModel::deviceOf(const ModelNode& node) {
    const auto found = devices_.find(node.id);
    return found == devices_.end() ? nullptr : found->second.get();
}

WnResult PlatformStackModel::issue(const ModelNode& node, std::uint32_t controlCode,
                                   std::span<std::uint8_t> buffer) {
    WnDevice* device = deviceOf(node);
    if (device == nullptr) {
        return wn_error::kNotSupported;
    }
    return asModelAnswer(device->request(controlCode, buffer));
}

WnResult PlatformStackModel::hcdDriverKeyName(const ModelNode& controller, std::u16string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WnDevice* device = deviceOf(controller);
    return device == nullptr ? wn_error::kNotSupported
                             : asModelAnswer(getHcdDriverKeyName(*device, key));
}

WnResult PlatformStackModel::rootHubName(const ModelNode& controller, std::u16string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WnDevice* device = deviceOf(controller);
    return device == nullptr ? wn_error::kNotSupported
                             : asModelAnswer(getRootHubName(*device, name));
}

WnResult PlatformStackModel::connectionName(const ModelNode& hub, std::uint32_t port,
                                            std::u16string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WnDevice* device = deviceOf(hub);
    return device == nullptr ? wn_error::kNotSupported
                             : asModelAnswer(getNodeConnectionName(*device, port, name));
}

WnResult PlatformStackModel::connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                                     std::u16string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WnDevice* device = deviceOf(hub);
    return device == nullptr ? wn_error::kNotSupported
                             : asModelAnswer(getNodeConnectionDriverKeyName(*device, port, key));
}

WnResult PlatformStackModel::hubInformation(const ModelNode& hub, HubInformation& info) {
    namespace ni = node_information;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::uint8_t> buffer(ni::kSize, 0);
    const WnResult result = issue(hub, kGetNodeInformation, buffer);
    if (result != wn_error::kSuccess) {
        return result;
    }
    info.numberOfPorts = buffer[ni::kNumberOfPorts];
    info.busPowered = buffer[ni::kHubIsBusPowered] != 0;
    // The hub descriptor area, without the zero bytes at its end.
    auto first = buffer.begin() + ni::kHubDescriptor;
    auto last = buffer.begin() + ni::kHubIsBusPowered;
    while (last != first && *(last - 1) == 0) {
        --last;
    }
    info.hubDescriptor.assign(first, last);
    return wn_error::kSuccess;
}

WnResult PlatformStackModel::connectionInformation(const ModelNode& hub, std::uint32_t port,
                                                   PortConnection& connection) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WnDevice* device = deviceOf(hub);
    return device == nullptr
               ? wn_error::kNotSupported
               : asModelAnswer(getNodeConnectionInformationEx(*device, port, connection, true));
}

WnResult PlatformStackModel::getDescriptor(const ModelNode& hub, std::uint32_t port,
                                           std::uint16_t wValue, std::uint16_t wIndex,
                                           std::uint16_t wLength, std::vector<std::uint8_t>& data) {
    namespace dr = descriptor_request;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::uint8_t> buffer(dr::kHeaderSize + wLength, 0);
    put32(buffer, dr::kConnectionIndex, port);
    put16(buffer, dr::kWValue, wValue);
    put16(buffer, dr::kWIndex, wIndex);
    put16(buffer, dr::kWLength, wLength);
    const WnResult result = issue(hub, kGetDescriptorFromNodeConnection, buffer);
    if (result != wn_error::kSuccess) {
        return result;
    }
    // What the device sent: the backend left its count in wLength.
    const std::span<const std::uint8_t> area(buffer.data() + dr::kData, wLength);
    const std::size_t received = std::min<std::size_t>(get16(buffer, dr::kWLength), wLength);
    data.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(received));
    return wn_error::kSuccess;
}

WnResult PlatformStackModel::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                              std::u16string& description) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return backend_->findDeviceDescriptionByDriverKey(driverKey, description);
}

WnResult PlatformStackModel::nodeIdentity(const ModelNode& node, std::uint32_t port,
                                          IdentityParts parts, NodeIdentity& identity) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WnDevice* device = deviceOf(node);
    return device == nullptr ? wn_error::kNotSupported
                             : device->nodeIdentity(port, parts, identity);
}

std::chrono::milliseconds PlatformStackModel::requestTimeout() const {
    return backend_->requestTimeout();
}

}  // namespace kavrolen
