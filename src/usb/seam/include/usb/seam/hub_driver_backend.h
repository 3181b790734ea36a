// SPDX-License-Identifier: Apache-2.0
// A backend built from a plain model of a USB stack.
//
// The hub-driver requests have a fixed wire form (two-pass name structures,
// the node and connection information structures, descriptor requests with a
// setup packet). HubDriverBackend speaks that form once; a concrete backend
// (the live Linux stack, a simulated one) only answers the plain questions of
// UsbStackModel: which controllers exist, what hangs on a hub port, what a
// device answers to a GET_DESCRIPTOR request.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "usb/seam/platform_backend.h"

namespace kavrolen {

// An opened node as the model numbers it: a host controller or a hub.
struct ModelNode {
    enum class Kind { HostController, Hub };
    Kind kind = Kind::Hub;
    std::uint64_t id = 0;  // the model's own reference
};

// What the hub reports about one of its ports: the one port state that
// backends answer, the enumeration reads and the snapshot is made from. The
// values are the hub driver's (USB_CONNECTION_STATUS, USB_DEVICE_SPEED), as
// the reports print them on every platform.
struct PortConnection {
    std::uint32_t connectionStatus = 0;  // USB_CONNECTION_STATUS
    std::array<std::uint8_t, 18> deviceDescriptor{};
    std::uint8_t currentConfigurationValue = 0;
    std::uint8_t speed = 0;  // USB_DEVICE_SPEED
    bool deviceIsHub = false;
    std::uint16_t deviceAddress = 0;
    std::uint32_t numberOfOpenPipes = 0;
    // Endpoint descriptors (7 bytes each) of the open pipes; at most 30 are
    // reported in the structure.
    std::vector<std::array<std::uint8_t, 7>> pipes;

    // Fields of the device descriptor (USB 2.0 §9.6.1, little-endian).
    std::uint16_t bcdUSB() const { return read16(2); }
    std::uint16_t idVendor() const { return read16(8); }
    std::uint16_t idProduct() const { return read16(10); }
    std::uint8_t iProduct() const { return deviceDescriptor[15]; }
    std::uint8_t bNumConfigurations() const { return deviceDescriptor[17]; }

private:
    std::uint16_t read16(std::size_t at) const {
        return static_cast<std::uint16_t>(deviceDescriptor[at] | (deviceDescriptor[at + 1] << 8));
    }
};

// The hub descriptor part of the node information.
struct HubInformation {
    std::uint8_t numberOfPorts = 0;
    // The hub's own class descriptor, when the model knows it; otherwise the
    // node information holds the port count alone (bDescriptorLength 0).
    std::vector<std::uint8_t> hubDescriptor;
    bool busPowered = false;
};

class UsbStackModel {
public:
    virtual ~UsbStackModel() = default;

    // The device paths of every host controller, in a stable order. Every
    // enumeration begins with this call; a model that keeps a picture of the
    // stack takes it afresh here.
    virtual WnResult hostControllerPaths(std::vector<std::u16string>& paths) = 0;
    // Resolves a path: a host controller path, or "\\.\" followed by a hub
    // name that rootHubName or connectionName gave.
    virtual WnResult openNode(std::u16string_view path, ModelNode& node) = 0;

    virtual WnResult hcdDriverKeyName(const ModelNode& controller, std::u16string& key) = 0;
    virtual WnResult rootHubName(const ModelNode& controller, std::u16string& name) = 0;

    virtual WnResult hubInformation(const ModelNode& hub, HubInformation& info) = 0;
    virtual WnResult connectionInformation(const ModelNode& hub, std::uint32_t port,
                                           PortConnection& connection) = 0;
    // The name of the hub attached to the port.
    virtual WnResult connectionName(const ModelNode& hub, std::uint32_t port,
                                    std::u16string& name) = 0;
    // The driver key of whatever is attached to the port.
    virtual WnResult connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                             std::u16string& key) = 0;
    // A standard GET_DESCRIPTOR request to the device on the port. `data`
    // receives what the device returned (the backend copies at most wLength
    // bytes of it into the caller's buffer).
    virtual WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                                   std::uint16_t wIndex, std::uint16_t wLength,
                                   std::vector<std::uint8_t>& data) = 0;

    virtual WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                      std::u16string& description) = 0;

    virtual std::chrono::milliseconds requestTimeout() const {
        return std::chrono::milliseconds(500);
    }

    // The identity of the node itself (port 0) or of what is attached to a
    // hub's port (PlatformBackend::nodeIdentity); 50 when the model cannot
    // tell.
    virtual WnResult nodeIdentity(const ModelNode& node, std::uint32_t port, IdentityParts parts,
                                  NodeIdentity& identity) {
        (void)node;
        (void)port;
        (void)parts;
        (void)identity;
        return wn_error::kNotSupported;
    }
};

class HubDriverBackend : public PlatformBackend {
public:
    explicit HubDriverBackend(std::shared_ptr<UsbStackModel> model);

    WnResult open(std::u16string_view path, PlatformHandle& handle) override;
    WnResult request(PlatformHandle handle, std::uint32_t controlCode,
                     std::span<std::uint8_t> buffer) override;
    void close(PlatformHandle handle) override;
    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override;
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override { return model_->requestTimeout(); }
    WnResult nodeIdentity(PlatformHandle handle, std::uint32_t port, IdentityParts parts,
                          NodeIdentity& identity) override;

    UsbStackModel& model() { return *model_; }

private:
    WnResult answer(const ModelNode& node, std::uint32_t controlCode,
                    std::span<std::uint8_t> buffer);

    std::shared_ptr<UsbStackModel> model_;
    std::mutex mutex_;
    std::map<PlatformHandle, ModelNode> open_;
    PlatformHandle nextHandle_ = 1;
};

}  // namespace kavrolen
