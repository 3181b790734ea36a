// SPDX-License-Identifier: Apache-2.0
// A small USB stack described in a few lines for the topology tests:
// controllers with their root hubs, external hubs on ports, devices with
// their descriptors and strings. Any request can be made to fail, and every
// request is logged in the same words that name it for a failure:
//
//   "controllers"                       the controller list
//   "open <path>"                       opening a controller or "\\.\<hub>"
//   "hcdkey <controller>", "roothub <controller>"
//   "nodeinfo <hub>"
//   "conninfo <hub> <port>", "connname <hub> <port>", "connkey <hub> <port>"
//   "desc <hub> <port> <wValue> <wIndex>"   (hex, 4 digits; the log adds
//                                            " len <wLength>", and a failure
//                                            may name it too, to hit one pass)
//   "lookup <driver key>"
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "descriptor_bytes.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/seam/platform_backend.h"
#include "usb/seam/wn_device.h"

namespace kavrolen::test {

class ScriptedUsbModel : public UsbStackModel {
public:
    struct Port {
        PortConnection connection;
        std::string hub;  // the attached hub's name, when connection.deviceIsHub
        // Replies to GET_DESCRIPTOR by (wValue, wIndex).
        std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::uint8_t>> descriptors;
    };

    // A controller at `path` whose root hub is called `rootHub`.
    void addController(const std::string& path, const std::string& rootHub,
                       std::uint8_t numberOfPorts, const std::string& description = "");
    // An external hub called `name` on a port of `parentHub`.
    void addHub(const std::string& parentHub, std::uint32_t port, const std::string& name,
                std::uint8_t numberOfPorts, const std::string& description = "");
    // A device (connected, the given speed) on a port; returns the port to be
    // filled further.
    Port& addDevice(const std::string& hub, std::uint32_t port,
                    const std::vector<std::uint8_t>& descriptor, std::uint8_t speed = 1);
    Port& port(const std::string& hub, std::uint32_t port);
    // The hub descriptor the node information of hub `name` holds.
    void setNodeHubDescriptor(const std::string& name, std::vector<std::uint8_t> descriptor) {
        hubs_[name].hubDescriptor = std::move(descriptor);
    }
    void setDescriptor(const std::string& hub, std::uint32_t port, std::uint16_t wValue,
                       std::uint16_t wIndex, std::vector<std::uint8_t> reply);
    void addString(const std::string& hub, std::uint32_t port, std::uint8_t index,
                   std::uint16_t language, std::u16string_view text);

    // Makes the request named `request` (see above) fail with `code`.
    void fail(const std::string& request, WnResult code) { failures[request] = code; }

    std::vector<std::string> log;
    std::map<std::string, WnResult> failures;
    // Overrides of the names the hub driver reports.
    std::map<std::string, std::u16string> rootHubNames;  // by controller path

    // UsbStackModel
    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override;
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
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override;
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override {
        return std::chrono::milliseconds(20);
    }

    // The log entries that start with `prefix`.
    std::vector<std::string> logged(const std::string& prefix) const;

private:
    struct Controller {
        std::string path;
        std::string rootHub;
    };
    struct Hub {
        std::uint8_t numberOfPorts = 0;
        // The hub descriptor its node information holds (none by default).
        std::vector<std::uint8_t> hubDescriptor;
        std::map<std::uint32_t, Port> ports;
    };

    // Logs the request and returns its scripted failure, or 0.
    WnResult note(const std::string& request, const std::string& detail = "");
    const std::string& hubName(const ModelNode& node) const;

    std::vector<Controller> controllers_;
    std::vector<std::string> hubNames_;  // ModelNode id -> hub name
    std::map<std::string, Hub> hubs_;
    std::map<std::u16string, std::u16string> descriptions_;  // by driver key
};

// The backend the tests choose: the model behind HubDriverBackend, with a
// record of every request's control code and buffer size, and a way to fail
// the n-th request (counted from 1) whatever it is.
class RecordingBackend : public PlatformBackend {
public:
    explicit RecordingBackend(std::shared_ptr<UsbStackModel> model)
        : inner_(std::make_shared<HubDriverBackend>(std::move(model))) {}

    struct Request {
        std::uint32_t controlCode;
        std::size_t size;
        // The first bytes of the buffer as it was handed over (at most 12: the
        // fixed part of a descriptor request, with its setup packet).
        std::vector<std::uint8_t> head = {};
    };
    std::vector<Request> requests;
    std::map<std::size_t, WnResult> failRequestNumber;
    // Requests answered here rather than by the model, by control code (the
    // ones only the hub driver of Windows knows).
    std::map<std::uint32_t, std::function<WnResult(std::span<std::uint8_t>)>> answers;

    WnResult open(std::u16string_view path, PlatformHandle& handle) override {
        return inner_->open(path, handle);
    }
    WnResult request(PlatformHandle handle, std::uint32_t controlCode,
                     std::span<std::uint8_t> buffer) override;
    void close(PlatformHandle handle) override { inner_->close(handle); }
    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override {
        return inner_->hostControllerPaths(paths);
    }
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override {
        return inner_->findDeviceDescriptionByDriverKey(driverKey, description);
    }
    std::chrono::milliseconds requestTimeout() const override { return inner_->requestTimeout(); }

private:
    std::shared_ptr<HubDriverBackend> inner_;
};

// A model and the backend a test's topology is handed.
struct ScriptedStack {
    std::shared_ptr<ScriptedUsbModel> model = std::make_shared<ScriptedUsbModel>();
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>(model);
};

}  // namespace kavrolen::test
