// SPDX-License-Identifier: Apache-2.0
#include "usb/sim/recording_stack_model.h"

#include <algorithm>

#include "usb/seam/usb_ioctl.h"

namespace kavrolen::sim {
namespace {

// The longest hub descriptor the node information holds.
constexpr std::size_t kMaxHubDescriptor = usb_ioctl::node_information::kHubDescriptorSize;
// The most pipes the connection information lists (and a fixture holds).
constexpr std::size_t kMaxPipes = 30;

// True when the port reports nothing at all: how an empty port answers.
bool reportsNothing(const PortConnection& c) {
    return c.connectionStatus == 0 && c.currentConfigurationValue == 0 && c.speed == 0 &&
           !c.deviceIsHub && c.deviceAddress == 0 && c.numberOfOpenPipes == 0 && c.pipes.empty() &&
           std::all_of(c.deviceDescriptor.begin(), c.deviceDescriptor.end(),
                       [](std::uint8_t b) { return b == 0; });
}

// Opening fails at once; a model that gave the "never completes" answer to an
// open made the caller see an error, which a fixture writes as a time-out code.
WnResult openFailure(WnResult result) {
    return result == kRequestNeverCompletes ? wn_error::kTimeout : result;
}

}  // namespace

RecordingUsbStackModel::RecordingUsbStackModel(std::shared_ptr<UsbStackModel> inner)
    : inner_(std::move(inner)) {}

RecordingUsbStackModel::NodeRecord* RecordingUsbStackModel::recordOf(const ModelNode& node) {
    const auto path = pathOfNode_.find({node.kind, node.id});
    if (path == pathOfNode_.end()) {
        return nullptr;
    }
    return &nodes_[path->second];
}

RecordingUsbStackModel::PortRecord* RecordingUsbStackModel::portRecordOf(const ModelNode& hub,
                                                                         std::uint32_t port) {
    NodeRecord* record = recordOf(hub);
    if (record == nullptr || port == 0 || port > 255) {
        return nullptr;  // a port no hub can have answers the same in any stack
    }
    return &record->ports[port];
}

WnResult RecordingUsbStackModel::hostControllerPaths(std::vector<std::u16string>& paths) {
    const WnResult result = inner_->hostControllerPaths(paths);
    std::lock_guard<std::mutex> lock(mutex_);
    controllerPaths_ = {result, result == 0 ? paths : std::vector<std::u16string>{}};
    return result;
}

WnResult RecordingUsbStackModel::openNode(std::u16string_view path, ModelNode& node) {
    const WnResult result = inner_->openNode(path, node);
    std::lock_guard<std::mutex> lock(mutex_);
    const std::u16string key(path);
    opens_[key] = result;
    if (result == 0) {
        pathOfNode_[{node.kind, node.id}] = key;
        nodes_[key];
    }
    return result;
}

WnResult RecordingUsbStackModel::hcdDriverKeyName(const ModelNode& controller,
                                                  std::u16string& key) {
    const WnResult result = inner_->hcdDriverKeyName(controller, key);
    std::lock_guard<std::mutex> lock(mutex_);
    if (NodeRecord* record = recordOf(controller)) {
        record->driverKey = Text{result, result == 0 ? key : std::u16string()};
    }
    return result;
}

WnResult RecordingUsbStackModel::rootHubName(const ModelNode& controller, std::u16string& name) {
    const WnResult result = inner_->rootHubName(controller, name);
    std::lock_guard<std::mutex> lock(mutex_);
    if (NodeRecord* record = recordOf(controller)) {
        record->rootHubName = Text{result, result == 0 ? name : std::u16string()};
    }
    return result;
}

WnResult RecordingUsbStackModel::hubInformation(const ModelNode& hub, HubInformation& info) {
    const WnResult result = inner_->hubInformation(hub, info);
    std::lock_guard<std::mutex> lock(mutex_);
    if (NodeRecord* record = recordOf(hub)) {
        record->information = Answer<HubInformation>{result, result == 0 ? info : HubInformation{}};
    }
    return result;
}

WnResult RecordingUsbStackModel::connectionInformation(const ModelNode& hub, std::uint32_t port,
                                                       PortConnection& connection) {
    const WnResult result = inner_->connectionInformation(hub, port, connection);
    std::lock_guard<std::mutex> lock(mutex_);
    if (PortRecord* record = portRecordOf(hub, port)) {
        record->connection =
            Answer<PortConnection>{result, result == 0 ? connection : PortConnection{}};
    }
    return result;
}

WnResult RecordingUsbStackModel::connectionName(const ModelNode& hub, std::uint32_t port,
                                                std::u16string& name) {
    const WnResult result = inner_->connectionName(hub, port, name);
    std::lock_guard<std::mutex> lock(mutex_);
    if (PortRecord* record = portRecordOf(hub, port)) {
        record->name = Text{result, result == 0 ? name : std::u16string()};
    }
    return result;
}

WnResult RecordingUsbStackModel::connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                                         std::u16string& key) {
    const WnResult result = inner_->connectionDriverKeyName(hub, port, key);
    std::lock_guard<std::mutex> lock(mutex_);
    if (PortRecord* record = portRecordOf(hub, port)) {
        record->driverKey = Text{result, result == 0 ? key : std::u16string()};
    }
    return result;
}

WnResult RecordingUsbStackModel::getDescriptor(const ModelNode& hub, std::uint32_t port,
                                               std::uint16_t wValue, std::uint16_t wIndex,
                                               std::uint16_t wLength,
                                               std::vector<std::uint8_t>& data) {
    const WnResult result = inner_->getDescriptor(hub, port, wValue, wIndex, wLength, data);
    std::lock_guard<std::mutex> lock(mutex_);
    if (PortRecord* record = portRecordOf(hub, port)) {
        Answer<std::vector<std::uint8_t>> answer{result, {}};
        if (result == 0) {
            // The caller never sees more than wLength bytes of the reply.
            answer.value.assign(data.begin(),
                                data.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::size_t>(data.size(), wLength)));
        }
        record->descriptors[{wValue, wIndex, wLength}] = std::move(answer);
    }
    return result;
}

WnResult RecordingUsbStackModel::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                                  std::u16string& description) {
    const WnResult result = inner_->findDeviceDescriptionByDriverKey(driverKey, description);
    std::lock_guard<std::mutex> lock(mutex_);
    descriptions_[std::u16string(driverKey)] =
        Text{result, result == 0 ? description : std::u16string()};
    return result;
}

std::chrono::milliseconds RecordingUsbStackModel::requestTimeout() const {
    return inner_->requestTimeout();
}

WnResult RecordingUsbStackModel::nodeIdentity(const ModelNode& node, std::uint32_t port,
                                              IdentityParts parts, NodeIdentity& identity) {
    // A capture holds the extended report's parts whoever asks; the product string's
    // copy it does not keep: a replay makes it from the string's answer.
    parts.extendedReport = true;
    const WnResult result = inner_->nodeIdentity(node, port, parts, identity);
    std::lock_guard<std::mutex> lock(mutex_);
    Answer<NodeIdentity> answer{result, result == 0 ? identity : NodeIdentity{}};
    answer.value.productString.reset();
    if (port == 0) {
        if (NodeRecord* record = recordOf(node)) {
            record->identity = std::move(answer);
        }
    } else if (PortRecord* record = portRecordOf(node, port)) {
        record->identity = std::move(answer);
    }
    return result;
}

// ---- The record as a simulated stack ----------------------------------------

std::u16string RecordingUsbStackModel::descriptionOf(const std::optional<Text>& driverKey) const {
    // A failed lookup leaves the caller's description empty, as no match does.
    if (driverKey && driverKey->result == 0) {
        const auto found = descriptions_.find(driverKey->value);
        if (found != descriptions_.end() && found->second.result == 0) {
            return found->second.value;
        }
    }
    return std::u16string();
}

Device RecordingUsbStackModel::deviceFrom(const PortRecord& record) const {
    Device device;
    // A device whose connection information was not read reports nothing.
    device.connection.connectionStatus = 0;
    device.connection.speed = 0;
    if (record.connection && record.connection->result == 0) {
        const PortConnection& c = record.connection->value;
        Connection& out = device.connection;
        out.connectionStatus = c.connectionStatus;
        out.speed = c.speed;
        out.deviceAddress = c.deviceAddress;
        out.currentConfigurationValue = c.currentConfigurationValue;
        out.pipes.assign(c.pipes.begin(), c.pipes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                c.pipes.size(), kMaxPipes)));
        if (c.numberOfOpenPipes != out.pipes.size()) {
            out.numberOfOpenPipes = c.numberOfOpenPipes;
        }
        if (std::any_of(c.deviceDescriptor.begin(), c.deviceDescriptor.end(),
                        [](std::uint8_t b) { return b != 0; })) {
            device.deviceDescriptor = c.deviceDescriptor;
        }
    }
    if (record.driverKey) {
        if (record.driverKey->result != 0) {
            device.driverKeyError = record.driverKey->result;
        } else {
            device.driverKey = record.driverKey->value;
        }
    }
    device.description = descriptionOf(record.driverKey);
    if (record.identity && record.identity->result == 0) {
        // The bus is the controller's in a fixture.
        device.identity = record.identity->value;
        device.identity.busNumber.reset();
    }
    for (const auto& [key, answer] : record.descriptors) {
        DescriptorAnswer a;
        std::uint16_t wLength = 0;
        std::tie(a.wValue, a.wIndex, wLength) = key;
        a.wLength = wLength;
        a.reply.error = answer.result;
        if (answer.result == 0) {
            a.reply.bytes = answer.value;
        }
        device.descriptorAnswers.push_back(std::move(a));
    }
    return device;
}

Port RecordingUsbStackModel::portFrom(const PortRecord& record,
                                      std::vector<std::u16string>& namesInUse) const {
    Port port;
    const bool informed = record.connection && record.connection->result == 0;
    if (record.connection && !informed) {
        port.connectionInformationError = record.connection->result;
    }
    // Something is attached when the port state says so, or when a request
    // about the device got an answer other than "not connected".
    auto seen = [](WnResult result) { return result != wn_error::kDeviceNotConnected; };
    bool attached = informed && !reportsNothing(record.connection->value);
    attached = attached || (record.name && seen(record.name->result)) ||
               (record.driverKey && seen(record.driverKey->result)) ||
               std::any_of(record.descriptors.begin(), record.descriptors.end(),
                           [&](const auto& entry) { return seen(entry.second.result); });
    if (!attached) {
        return port;
    }
    port.device = deviceFrom(record);
    const bool isHub = informed
                           ? record.connection->value.deviceIsHub
                           : record.name && record.name->result == 0 && !record.name->value.empty();
    if (isHub) {
        port.hub = hubFrom(record.name, namesInUse);
    }
    return port;
}

Hub RecordingUsbStackModel::hubFrom(const std::optional<Text>& name,
                                    std::vector<std::u16string>& namesInUse) const {
    Hub hub;
    if (name && name->result != 0) {
        hub.nameError = name->result;
        return hub;
    }
    // A fixture names each hub once, by a name it can be opened by. A name
    // that was never asked for, an empty one (whose path opens nothing) and a
    // second hub of the same name (which would lead back into the first)
    // become a name request that fails: the hub is left out of the tree
    // either way.
    if (!name || name->value.empty() ||
        std::find(namesInUse.begin(), namesInUse.end(), name->value) != namesInUse.end()) {
        hub.nameError = kStalled;
        return hub;
    }
    namesInUse.push_back(name->value);
    hub.name = name->value;

    const std::u16string path = u"\\\\.\\" + hub.name;
    const auto opened = opens_.find(path);
    if (opened == opens_.end()) {
        return hub;
    }
    if (opened->second != 0) {
        hub.openError = openFailure(opened->second);
        return hub;
    }
    const auto node = nodes_.find(path);
    if (node == nodes_.end()) {
        return hub;
    }
    const NodeRecord& record = node->second;
    if (record.identity && record.identity->result == 0) {
        hub.identity = record.identity->value;
        hub.identity.busNumber.reset();
    }
    std::size_t count = record.ports.empty() ? 0 : record.ports.rbegin()->first;
    if (record.information) {
        if (record.information->result != 0) {
            hub.nodeInformationError = record.information->result;
        } else {
            const HubInformation& info = record.information->value;
            hub.numberOfPorts = info.numberOfPorts;
            hub.hubDescriptor.assign(
                info.hubDescriptor.begin(),
                info.hubDescriptor.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                 info.hubDescriptor.size(), kMaxHubDescriptor)));
            hub.busPowered = info.busPowered;
            count = std::min<std::size_t>(count, info.numberOfPorts);
        }
    }
    // Ports beyond the last one asked about are empty.
    for (std::uint32_t number = 1; number <= count; ++number) {
        const auto found = record.ports.find(number);
        hub.ports.push_back(found == record.ports.end() ? Port{}
                                                        : portFrom(found->second, namesInUse));
    }
    return hub;
}

SimulatedStack RecordingUsbStackModel::recordedStack() const {
    std::lock_guard<std::mutex> lock(mutex_);
    SimulatedStack stack;
    stack.requestTimeout =
        std::clamp(inner_->requestTimeout(), std::chrono::milliseconds(0), kMaxRequestTimeout);
    if (!controllerPaths_ || controllerPaths_->result != 0) {
        return stack;  // no controller list: a system without USB
    }
    std::vector<std::u16string> namesInUse;
    for (const std::u16string& path : controllerPaths_->value) {
        // A fixture holds each controller path once.
        if (std::any_of(stack.hostControllers.begin(), stack.hostControllers.end(),
                        [&](const HostController& c) { return c.path == path; })) {
            continue;
        }
        HostController& controller = stack.hostControllers.emplace_back();
        controller.path = path;
        const auto opened = opens_.find(path);
        if (opened == opens_.end()) {
            continue;
        }
        if (opened->second != 0) {
            controller.openError = openFailure(opened->second);
            continue;
        }
        const auto node = nodes_.find(path);
        if (node == nodes_.end()) {
            continue;
        }
        const NodeRecord& record = node->second;
        if (record.driverKey) {
            if (record.driverKey->result != 0) {
                controller.driverKeyError = record.driverKey->result;
            } else {
                controller.driverKey = record.driverKey->value;
            }
        }
        controller.description = descriptionOf(record.driverKey);
        if (record.identity && record.identity->result == 0) {
            const NodeIdentity& id = record.identity->value;
            controller.identity.busNumber = id.busNumber;
            controller.identity.kernelName = id.kernelName;
            controller.identity.driver = id.driver;
        }
        if (record.rootHubName) {
            controller.rootHub = hubFrom(record.rootHubName, namesInUse);
        }
    }
    return stack;
}

}  // namespace kavrolen::sim
