// SPDX-License-Identifier: Apache-2.0
// A UsbStackModel that answers by asking a PlatformBackend, request by
// request: for a backend that speaks the hub-driver requests itself (the live
// stack of Windows), so that what wraps a model (the capture's recording) can
// wrap it too.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb/seam/hub_driver_backend.h"
#include "usb/seam/platform_backend.h"
#include "usb/seam/wn_device.h"

namespace kavrolen {

class PlatformStackModel : public UsbStackModel {
public:
    explicit PlatformStackModel(std::shared_ptr<PlatformBackend> backend);
    ~PlatformStackModel() override;

    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override;
    // Opens the node on the backend the first time its path is asked for and
    // keeps it open until the model goes; a path that the controller list
    // holds is a host controller, any other a hub.
    WnResult openNode(std::u16string_view path, ModelNode& node) override;
    WnResult hcdDriverKeyName(const ModelNode& controller, std::u16string& key) override;
    WnResult rootHubName(const ModelNode& controller, std::u16string& name) override;
    WnResult hubInformation(const ModelNode& hub, HubInformation& info) override;
    WnResult connectionInformation(const ModelNode& hub, std::uint32_t port,
                                   PortConnection& connection) override;
    WnResult connectionName(const ModelNode& hub, std::uint32_t port,
                            std::u16string& name) override;
    WnResult connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                     std::u16string& key) override;
    // The bytes of the data area the device sent, as many as the backend
    // left in the request's wLength.
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override;
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override;
    // What the backend tells of the node's identity, if anything.
    WnResult nodeIdentity(const ModelNode& node, std::uint32_t port, IdentityParts parts,
                          NodeIdentity& identity) override;

private:
    // The open device of a node, or null for a node no open gave.
    WnDevice* deviceOf(const ModelNode& node);
    // One request on the node's device; a request that ran out of time is
    // answered as one that never completes.
    WnResult issue(const ModelNode& node, std::uint32_t controlCode,
                   std::span<std::uint8_t> buffer);

    std::shared_ptr<PlatformBackend> backend_;
    std::recursive_mutex mutex_;
    std::vector<std::u16string> controllerPaths_;
    bool controllersListed_ = false;
    std::map<std::u16string, ModelNode, std::less<>> nodeOfPath_;
    std::map<std::uint64_t, std::unique_ptr<WnDevice>> devices_;
};

}  // namespace kavrolen
