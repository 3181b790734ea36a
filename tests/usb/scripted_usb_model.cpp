// SPDX-License-Identifier: Apache-2.0
#include "scripted_usb_model.h"

#include <algorithm>
#include <cstdio>

#include "base/utf_text.h"
#include "usb/seam/string_descriptor.h"

namespace kavrolen::test {
namespace {

std::u16string wide(const std::string& text) {
    return utf8ToUtf16(text);
}

std::string narrow(std::u16string_view text) {
    return utf16ToUtf8(text);
}

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string portKey(const std::string& hub, std::uint32_t port) {
    return hub + " " + std::to_string(port);
}

const std::u16string kHubPrefix = u"\\\\.\\";

}  // namespace

void ScriptedUsbModel::addController(const std::string& path, const std::string& rootHub,
                                     std::uint8_t numberOfPorts, const std::string& description) {
    controllers_.push_back({path, rootHub});
    hubs_[rootHub].numberOfPorts = numberOfPorts;
    if (!description.empty()) {
        descriptions_[wide("hcd:" + path)] = wide(description);
    }
}

void ScriptedUsbModel::addHub(const std::string& parentHub, std::uint32_t number,
                              const std::string& name, std::uint8_t numberOfPorts,
                              const std::string& description) {
    Port& p = port(parentHub, number);
    p.connection.connectionStatus = 1;
    p.connection.deviceIsHub = true;
    p.connection.speed = 2;
    p.hub = name;
    hubs_[name].numberOfPorts = numberOfPorts;
    if (!description.empty()) {
        descriptions_[wide("key:" + portKey(parentHub, number))] = wide(description);
    }
}

ScriptedUsbModel::Port& ScriptedUsbModel::addDevice(const std::string& hub, std::uint32_t number,
                                                    const std::vector<std::uint8_t>& descriptor,
                                                    std::uint8_t speed) {
    Port& p = port(hub, number);
    p.connection.connectionStatus = 1;
    p.connection.speed = speed;
    std::copy_n(descriptor.begin(), std::min<std::size_t>(descriptor.size(), 18),
                p.connection.deviceDescriptor.begin());
    return p;
}

ScriptedUsbModel::Port& ScriptedUsbModel::port(const std::string& hub, std::uint32_t number) {
    return hubs_[hub].ports[number];
}

void ScriptedUsbModel::setDescriptor(const std::string& hub, std::uint32_t number,
                                     std::uint16_t wValue, std::uint16_t wIndex,
                                     std::vector<std::uint8_t> reply) {
    port(hub, number).descriptors[{wValue, wIndex}] = std::move(reply);
}

void ScriptedUsbModel::addString(const std::string& hub, std::uint32_t number, std::uint8_t index,
                                 std::uint16_t language, std::u16string_view text) {
    setDescriptor(hub, number, static_cast<std::uint16_t>(0x0300 | index), language,
                  makeStringDescriptor(text));
}

std::vector<std::string> ScriptedUsbModel::logged(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& entry : log) {
        if (entry.rfind(prefix, 0) == 0) {
            found.push_back(entry);
        }
    }
    return found;
}

WnResult ScriptedUsbModel::note(const std::string& request, const std::string& detail) {
    log.push_back(request + detail);
    auto failure = failures.find(request + detail);
    if (failure == failures.end()) {
        failure = failures.find(request);
    }
    return failure == failures.end() ? 0 : failure->second;
}

const std::string& ScriptedUsbModel::hubName(const ModelNode& node) const {
    return node.kind == ModelNode::Kind::HostController ? controllers_[node.id].path
                                                        : hubNames_[node.id];
}

WnResult ScriptedUsbModel::hostControllerPaths(std::vector<std::u16string>& paths) {
    if (const WnResult failed = note("controllers")) {
        return failed;
    }
    for (const Controller& c : controllers_) {
        paths.push_back(wide(c.path));
    }
    return 0;
}

WnResult ScriptedUsbModel::openNode(std::u16string_view path, ModelNode& node) {
    if (const WnResult failed = note("open " + narrow(path))) {
        return failed;
    }
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        if (wide(controllers_[i].path) == path) {
            node = {ModelNode::Kind::HostController, i};
            return 0;
        }
    }
    if (path.substr(0, kHubPrefix.size()) == kHubPrefix) {
        const std::string name = narrow(path.substr(kHubPrefix.size()));
        if (hubs_.count(name) != 0) {
            hubNames_.push_back(name);
            node = {ModelNode::Kind::Hub, hubNames_.size() - 1};
            return 0;
        }
    }
    return wn_error::kFileNotFound;
}

WnResult ScriptedUsbModel::hcdDriverKeyName(const ModelNode& controller, std::u16string& key) {
    const std::string& path = hubName(controller);
    if (const WnResult failed = note("hcdkey " + path)) {
        return failed;
    }
    key = wide("hcd:" + path);
    return 0;
}

WnResult ScriptedUsbModel::rootHubName(const ModelNode& controller, std::u16string& name) {
    const Controller& c = controllers_[controller.id];
    if (const WnResult failed = note("roothub " + c.path)) {
        return failed;
    }
    const auto overridden = rootHubNames.find(c.path);
    name = overridden != rootHubNames.end() ? overridden->second : wide(c.rootHub);
    return 0;
}

WnResult ScriptedUsbModel::hubInformation(const ModelNode& hub, HubInformation& info) {
    const std::string& name = hubName(hub);
    if (const WnResult failed = note("nodeinfo " + name)) {
        return failed;
    }
    info.numberOfPorts = hubs_[name].numberOfPorts;
    info.hubDescriptor = hubs_[name].hubDescriptor;
    return 0;
}

WnResult ScriptedUsbModel::connectionInformation(const ModelNode& hub, std::uint32_t number,
                                                 PortConnection& connection) {
    const std::string& name = hubName(hub);
    if (const WnResult failed = note("conninfo " + portKey(name, number))) {
        return failed;
    }
    const auto& ports = hubs_[name].ports;
    const auto found = ports.find(number);
    if (found != ports.end()) {
        connection = found->second.connection;
    }
    return 0;
}

WnResult ScriptedUsbModel::connectionName(const ModelNode& hub, std::uint32_t number,
                                          std::u16string& name) {
    const std::string& hubNameText = hubName(hub);
    if (const WnResult failed = note("connname " + portKey(hubNameText, number))) {
        return failed;
    }
    name = wide(port(hubNameText, number).hub);
    return 0;
}

WnResult ScriptedUsbModel::connectionDriverKeyName(const ModelNode& hub, std::uint32_t number,
                                                   std::u16string& key) {
    const std::string& name = hubName(hub);
    if (const WnResult failed = note("connkey " + portKey(name, number))) {
        return failed;
    }
    key = wide("key:" + portKey(name, number));
    return 0;
}

WnResult ScriptedUsbModel::getDescriptor(const ModelNode& hub, std::uint32_t number,
                                         std::uint16_t wValue, std::uint16_t wIndex,
                                         std::uint16_t wLength, std::vector<std::uint8_t>& data) {
    const std::string& name = hubName(hub);
    const std::string request =
        "desc " + portKey(name, number) + " " + hex4(wValue) + " " + hex4(wIndex);
    if (const WnResult failed = note(request, " len " + std::to_string(wLength))) {
        return failed;
    }
    const auto& descriptors = port(name, number).descriptors;
    const auto found = descriptors.find({wValue, wIndex});
    if (found == descriptors.end()) {
        return wn_error::kGenFailure;  // the device stalls the request
    }
    data = found->second;
    return 0;
}

WnResult ScriptedUsbModel::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                            std::u16string& description) {
    if (const WnResult failed = note("lookup " + narrow(driverKey))) {
        return failed;
    }
    const auto found = descriptions_.find(std::u16string(driverKey));
    if (found != descriptions_.end()) {
        description = found->second;
    }
    return 0;
}

WnResult RecordingBackend::request(PlatformHandle handle, std::uint32_t controlCode,
                                   std::span<std::uint8_t> buffer) {
    requests.push_back(
        {controlCode, buffer.size(),
         std::vector<std::uint8_t>(buffer.begin(),
                                   buffer.begin() + std::min<std::size_t>(buffer.size(), 12))});
    const auto failure = failRequestNumber.find(requests.size());
    if (failure != failRequestNumber.end()) {
        return failure->second;
    }
    if (const auto answer = answers.find(controlCode); answer != answers.end()) {
        return answer->second(buffer);
    }
    return inner_->request(handle, controlCode, buffer);
}

}  // namespace kavrolen::test
