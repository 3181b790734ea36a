// SPDX-License-Identifier: Apache-2.0
#include "usb/seam/hub_driver_backend.h"

#include <algorithm>

#include "usb/seam/usb_ioctl.h"

namespace kavrolen {
namespace {

using namespace usb_ioctl;

// Writes a name structure: its fixed part (with ActualLength, the size of the
// whole structure with the complete name) and as much of the name as fits.
WnResult putNameStructure(std::span<std::uint8_t> buffer, std::size_t actualLengthAt,
                          std::size_t nameAt, std::u16string_view name) {
    if (buffer.size() < nameAt) {
        return wn_error::kInsufficientBuffer;
    }
    const std::size_t actualLength = nameAt + (name.size() + 1) * 2;
    put32(buffer, actualLengthAt, static_cast<std::uint32_t>(actualLength));
    putName(buffer, nameAt, name);
    return wn_error::kSuccess;
}

}  // namespace

HubDriverBackend::HubDriverBackend(std::shared_ptr<UsbStackModel> model)
    : model_(std::move(model)) {}

WnResult HubDriverBackend::open(std::u16string_view path, PlatformHandle& handle) {
    ModelNode node;
    const WnResult opened = model_->openNode(path, node);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    handle = nextHandle_++;
    open_.emplace(handle, node);
    return wn_error::kSuccess;
}

void HubDriverBackend::close(PlatformHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(handle);
}

WnResult HubDriverBackend::hostControllerPaths(std::vector<std::u16string>& paths) {
    return model_->hostControllerPaths(paths);
}

WnResult HubDriverBackend::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                            std::u16string& description) {
    return model_->findDeviceDescriptionByDriverKey(driverKey, description);
}

WnResult HubDriverBackend::nodeIdentity(PlatformHandle handle, std::uint32_t port,
                                        IdentityParts parts, NodeIdentity& identity) {
    ModelNode node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = open_.find(handle);
        if (found == open_.end()) {
            return wn_error::kInvalidHandle;
        }
        node = found->second;
    }
    return model_->nodeIdentity(node, port, parts, identity);
}

WnResult HubDriverBackend::request(PlatformHandle handle, std::uint32_t controlCode,
                                   std::span<std::uint8_t> buffer) {
    ModelNode node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = open_.find(handle);
        if (found == open_.end()) {
            return wn_error::kInvalidHandle;
        }
        node = found->second;
    }
    // The model answers within the call; kRequestNeverCompletes goes on as it
    // is, for the caller's wait.
    return answer(node, controlCode, buffer);
}

WnResult HubDriverBackend::answer(const ModelNode& node, std::uint32_t controlCode,
                                  std::span<std::uint8_t> buffer) {
    const bool isController = node.kind == ModelNode::Kind::HostController;
    if (isController) {
        std::u16string name;
        WnResult result;
        if (controlCode == kGetHcdDriverKeyName) {
            result = model_->hcdDriverKeyName(node, name);
        } else if (controlCode == kGetRootHubName) {
            result = model_->rootHubName(node, name);
        } else {
            return wn_error::kInvalidFunction;
        }
        if (result != wn_error::kSuccess) {
            return result;
        }
        return putNameStructure(buffer, controller_name::kActualLength, controller_name::kName,
                                name);
    }

    switch (controlCode) {
        case kGetNodeInformation: {
            if (buffer.size() < node_information::kSize) {
                return wn_error::kInsufficientBuffer;
            }
            HubInformation info;
            const WnResult result = model_->hubInformation(node, info);
            if (result != wn_error::kSuccess) {
                return result;
            }
            std::fill(buffer.begin(), buffer.begin() + node_information::kSize, 0);
            put32(buffer, node_information::kNodeType, 0);  // UsbHub
            if (!info.hubDescriptor.empty()) {
                const std::size_t n =
                    std::min(info.hubDescriptor.size(), node_information::kHubDescriptorSize);
                std::copy_n(info.hubDescriptor.begin(), n,
                            buffer.begin() + node_information::kHubDescriptor);
            }
            // Without the model's descriptor, the area holds the port count
            // alone (bDescriptorLength 0): a made-up descriptor would tell
            // power switching and over-current protection the hub never told.
            put8(buffer, node_information::kNumberOfPorts, info.numberOfPorts);
            put8(buffer, node_information::kHubIsBusPowered, info.busPowered ? 1 : 0);
            return wn_error::kSuccess;
        }
        case kGetNodeConnectionName:
        case kGetNodeConnectionDriverKeyName: {
            if (buffer.size() < connection_name::kName) {
                return wn_error::kInsufficientBuffer;
            }
            const std::uint32_t port = get32(buffer, connection_name::kConnectionIndex);
            std::u16string name;
            const WnResult result = controlCode == kGetNodeConnectionName
                                        ? model_->connectionName(node, port, name)
                                        : model_->connectionDriverKeyName(node, port, name);
            if (result != wn_error::kSuccess) {
                return result;
            }
            return putNameStructure(buffer, connection_name::kActualLength, connection_name::kName,
                                    name);
        }
        case kGetNodeConnectionInformationEx: {
            namespace ci = connection_information;
            if (buffer.size() < ci::kPipeList) {
                return wn_error::kInsufficientBuffer;
            }
            const std::uint32_t port = get32(buffer, ci::kConnectionIndex);
            PortConnection connection;
            const WnResult result = model_->connectionInformation(node, port, connection);
            if (result != wn_error::kSuccess) {
                return result;
            }
            std::fill(buffer.begin() + ci::kDeviceDescriptor, buffer.end(), 0);
            std::copy(connection.deviceDescriptor.begin(), connection.deviceDescriptor.end(),
                      buffer.begin() + ci::kDeviceDescriptor);
            put8(buffer, ci::kCurrentConfigurationValue, connection.currentConfigurationValue);
            put8(buffer, ci::kSpeed, connection.speed);
            put8(buffer, ci::kDeviceIsHub, connection.deviceIsHub ? 1 : 0);
            put16(buffer, ci::kDeviceAddress, connection.deviceAddress);
            put32(buffer, ci::kNumberOfOpenPipes, connection.numberOfOpenPipes);
            put32(buffer, ci::kConnectionStatus, connection.connectionStatus);
            std::size_t at = ci::kPipeList;
            for (std::size_t i = 0; i < connection.pipes.size() && i < ci::kPipeCount; ++i) {
                for (std::size_t k = 0; k < 7; ++k) {
                    put8(buffer, at + k, connection.pipes[i][k]);
                }
                at += ci::kPipeInfoSize;  // ScheduleOffset stays 0
            }
            return wn_error::kSuccess;
        }
        case kGetDescriptorFromNodeConnection: {
            namespace dr = descriptor_request;
            if (buffer.size() < dr::kHeaderSize) {
                return wn_error::kInsufficientBuffer;
            }
            const std::uint32_t port = get32(buffer, dr::kConnectionIndex);
            const std::uint16_t wValue = get16(buffer, dr::kWValue);
            const std::uint16_t wIndex = get16(buffer, dr::kWIndex);
            const std::uint16_t wLength = get16(buffer, dr::kWLength);
            std::vector<std::uint8_t> data;
            const WnResult result =
                model_->getDescriptor(node, port, wValue, wIndex, wLength, data);
            if (result != wn_error::kSuccess) {
                return result;
            }
            const std::size_t room = buffer.size() - dr::kHeaderSize;
            const std::size_t n = std::min({data.size(), static_cast<std::size_t>(wLength), room});
            std::copy_n(data.begin(), n, buffer.begin() + dr::kData);
            put16(buffer, dr::kWLength, static_cast<std::uint16_t>(n));  // what came
            return wn_error::kSuccess;
        }
        default:
            return wn_error::kInvalidFunction;
    }
}

}  // namespace kavrolen
