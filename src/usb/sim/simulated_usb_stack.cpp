// SPDX-License-Identifier: Apache-2.0
// Answers the seam's questions from a SimulatedStack, as the hub driver
// would: port numbers outside the hub give 87, an empty port 1167, a
// descriptor or string the device does not have stalls (31), and a reply is
// never longer than the request's wLength.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "base/utf_text.h"
#include "usb/seam/string_descriptor.h"
#include "usb/sim/fixture_text.h"
#include "usb/sim/simulated_stack.h"

namespace kavrolen::sim {
namespace {

const Device kNoDevicePart;

std::size_t portCount(const Hub& hub) {
    return hub.numberOfPorts ? *hub.numberOfPorts : std::min<std::size_t>(hub.ports.size(), 255);
}

WnResult answer(const Reply& reply, std::uint16_t wLength, std::vector<std::uint8_t>& data) {
    if (reply.error != 0) {
        return reply.error;
    }
    data.assign(reply.bytes.begin(),
                reply.bytes.begin() + static_cast<std::ptrdiff_t>(
                                          std::min<std::size_t>(reply.bytes.size(), wLength)));
    return wn_error::kSuccess;
}

// String descriptor 0 made from the languages of the device's strings, in the
// order they first appear.
std::vector<std::uint8_t> languageList(const std::vector<StringEntry>& strings) {
    // A descriptor holds 126 languages: the search stops there, however many
    // strings the device has.
    std::vector<std::uint16_t> languages;
    for (const StringEntry& s : strings) {
        if (languages.size() == detail::kMaxStringUnits) {
            break;
        }
        if (s.index != 0 &&
            std::find(languages.begin(), languages.end(), s.languageId) == languages.end()) {
            languages.push_back(s.languageId);
        }
    }
    std::vector<std::uint8_t> bytes;
    if (languages.empty()) {
        return bytes;
    }
    bytes.push_back(static_cast<std::uint8_t>(2 + languages.size() * 2));
    bytes.push_back(0x03);
    for (std::uint16_t id : languages) {
        bytes.push_back(static_cast<std::uint8_t>(id & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(id >> 8));
    }
    return bytes;
}

// The position of each device's strings by (index, language), so that a
// device with thousands of strings answers each request at once; the first
// entry of a pair is the one that answers.
using StringPositions = std::unordered_map<std::uint32_t, std::size_t>;

std::uint32_t stringKey(std::uint8_t index, std::uint16_t languageId) {
    return (static_cast<std::uint32_t>(index) << 16) | languageId;
}

StringPositions stringPositions(const Device& device) {
    StringPositions positions;
    for (std::size_t i = 0; i < device.strings.size(); ++i) {
        const StringEntry& s = device.strings[i];
        // String 0 answers whatever language is asked for.
        positions.emplace(stringKey(s.index, s.index == 0 ? 0 : s.languageId), i);
    }
    return positions;
}

// The exact answers of each device by (wValue, wIndex), in their order.
using AnswerPositions = std::unordered_map<std::uint32_t, std::vector<std::size_t>>;

std::uint32_t answerKey(std::uint16_t wValue, std::uint16_t wIndex) {
    return (static_cast<std::uint32_t>(wValue) << 16) | wIndex;
}

AnswerPositions answerPositions(const Device& device) {
    AnswerPositions positions;
    for (std::size_t i = 0; i < device.descriptorAnswers.size(); ++i) {
        const DescriptorAnswer& a = device.descriptorAnswers[i];
        positions[answerKey(a.wValue, a.wIndex)].push_back(i);
    }
    return positions;
}

WnResult stringAnswer(const Device& device, const StringPositions& positions, std::uint8_t index,
                      std::uint16_t languageId, std::uint16_t wLength,
                      std::vector<std::uint8_t>& data) {
    const auto found = positions.find(stringKey(index, index == 0 ? 0 : languageId));
    if (found != positions.end()) {
        const StringEntry& s = device.strings[found->second];
        if (s.error != 0) {
            return s.error;
        }
        Reply reply;
        reply.bytes = s.text ? makeStringDescriptor(*s.text) : s.bytes;
        return answer(reply, wLength, data);
    }
    if (index == 0) {
        Reply reply;
        reply.bytes = languageList(device.strings);
        if (!reply.bytes.empty()) {
            return answer(reply, wLength, data);
        }
    }
    return kStalled;
}

}  // namespace

struct SimulatedUsbStack::Index {
    std::vector<const Hub*> hubs;  // by ModelNode id
    // By ModelNode id: the position of the hub's controller, and the hub's
    // device part (null for a root hub).
    std::vector<std::size_t> controllerOfHub;
    std::vector<const Device*> devicePartOfHub;
    std::map<std::u16string, std::size_t, std::less<>> controllerByPath;
    std::map<std::u16string, std::size_t, std::less<>> hubByPath;
    // The description of every device node by its driver key (folded by
    // foldAsciiCase); of two nodes with one key, the first in tree order.
    std::unordered_map<std::u16string, const std::u16string*> descriptionByKey;
    std::unordered_map<const Device*, StringPositions> strings;
    std::unordered_map<const Device*, AnswerPositions> answers;

    template <typename Node>
    void addDeviceNode(const Node& node) {
        if (!node.driverKey.empty()) {
            descriptionByKey.emplace(foldAsciiCase(node.driverKey), &node.description);
        }
    }

    void addHub(const Hub& hub, std::size_t controller, const Device* devicePart) {
        const std::size_t id = hubs.size();
        hubs.push_back(&hub);
        controllerOfHub.push_back(controller);
        devicePartOfHub.push_back(devicePart);
        if (!hub.name.empty()) {
            hubByPath.emplace(u"\\\\.\\" + hub.name, id);
        }
        for (const Port& port : hub.ports) {
            if (port.device) {
                addDeviceNode(*port.device);
                // A device without strings or answers needs no table (its
                // lookups find none).
                if (!port.device->strings.empty()) {
                    strings.emplace(&*port.device, stringPositions(*port.device));
                }
                if (!port.device->descriptorAnswers.empty()) {
                    answers.emplace(&*port.device, answerPositions(*port.device));
                }
            }
            if (port.hub) {
                addHub(*port.hub, controller, port.device ? &*port.device : nullptr);
            }
        }
    }
};

SimulatedUsbStack::SimulatedUsbStack(SimulatedStack stack)
    : stack_(std::move(stack)), index_(std::make_unique<Index>()) {
    for (std::size_t i = 0; i < stack_.hostControllers.size(); ++i) {
        const HostController& controller = stack_.hostControllers[i];
        index_->controllerByPath.emplace(controller.path, i);
        index_->addDeviceNode(controller);
        if (controller.rootHub) {
            index_->addHub(*controller.rootHub, i, nullptr);
        }
    }
}

SimulatedUsbStack::~SimulatedUsbStack() = default;

const Hub* SimulatedUsbStack::hubOf(const ModelNode& node) const {
    if (node.kind != ModelNode::Kind::Hub || node.id >= index_->hubs.size()) {
        return nullptr;
    }
    return index_->hubs[node.id];
}

const HostController* SimulatedUsbStack::controllerOf(const ModelNode& node) const {
    if (node.kind != ModelNode::Kind::HostController || node.id >= stack_.hostControllers.size()) {
        return nullptr;
    }
    return &stack_.hostControllers[node.id];
}

WnResult SimulatedUsbStack::hostControllerPaths(std::vector<std::u16string>& paths) {
    paths.clear();
    for (const HostController& controller : stack_.hostControllers) {
        paths.push_back(controller.path);
    }
    return wn_error::kSuccess;
}

WnResult SimulatedUsbStack::openNode(std::u16string_view path, ModelNode& node) {
    if (const auto found = index_->controllerByPath.find(path);
        found != index_->controllerByPath.end()) {
        const HostController& controller = stack_.hostControllers[found->second];
        if (controller.openError != 0) {
            return controller.openError;
        }
        node = {ModelNode::Kind::HostController, found->second};
        return wn_error::kSuccess;
    }
    if (const auto found = index_->hubByPath.find(path); found != index_->hubByPath.end()) {
        if (index_->hubs[found->second]->openError != 0) {
            return index_->hubs[found->second]->openError;
        }
        node = {ModelNode::Kind::Hub, found->second};
        return wn_error::kSuccess;
    }
    return wn_error::kFileNotFound;
}

WnResult SimulatedUsbStack::hcdDriverKeyName(const ModelNode& node, std::u16string& key) {
    const HostController* controller = controllerOf(node);
    if (!controller) {
        return wn_error::kInvalidFunction;
    }
    if (controller->driverKeyError != 0) {
        return controller->driverKeyError;
    }
    key = controller->driverKey;
    return wn_error::kSuccess;
}

WnResult SimulatedUsbStack::rootHubName(const ModelNode& node, std::u16string& name) {
    const HostController* controller = controllerOf(node);
    if (!controller) {
        return wn_error::kInvalidFunction;
    }
    if (!controller->rootHub) {
        return kStalled;
    }
    if (controller->rootHub->nameError != 0) {
        return controller->rootHub->nameError;
    }
    name = controller->rootHub->name;
    return wn_error::kSuccess;
}

WnResult SimulatedUsbStack::hubInformation(const ModelNode& node, HubInformation& info) {
    const Hub* hub = hubOf(node);
    if (!hub) {
        return wn_error::kInvalidFunction;
    }
    if (hub->nodeInformationError != 0) {
        return hub->nodeInformationError;
    }
    info.numberOfPorts = static_cast<std::uint8_t>(portCount(*hub));
    info.hubDescriptor = hub->hubDescriptor;
    info.busPowered = hub->busPowered;
    return wn_error::kSuccess;
}

namespace {

// The port, or the error a request on that port number gives.
WnResult findPort(const Hub* hub, std::uint32_t number, const Port*& port) {
    if (!hub) {
        return wn_error::kInvalidFunction;
    }
    if (number == 0 || number > portCount(*hub)) {
        return wn_error::kInvalidParameter;
    }
    static const Port kEmptyPort;
    port = number <= hub->ports.size() ? &hub->ports[number - 1] : &kEmptyPort;
    return wn_error::kSuccess;
}

// The port, when something is attached to it; requests about the attached
// device on an empty port fail with "not connected".
WnResult findAttachedPort(const Hub* hub, std::uint32_t number, const Port*& port) {
    if (const WnResult found = findPort(hub, number, port); found != 0) {
        return found;
    }
    return port->device || port->hub ? wn_error::kSuccess : wn_error::kDeviceNotConnected;
}

}  // namespace

WnResult SimulatedUsbStack::connectionInformation(const ModelNode& node, std::uint32_t number,
                                                  PortConnection& connection) {
    const Port* port = nullptr;
    if (const WnResult found = findPort(hubOf(node), number, port); found != 0) {
        return found;
    }
    if (port->connectionInformationError != 0) {
        return port->connectionInformationError;
    }
    connection = PortConnection{};
    if (!port->device && !port->hub) {
        return wn_error::kSuccess;  // NoDeviceConnected, all zero
    }
    const Device& device = port->device ? *port->device : kNoDevicePart;
    const Connection& c = device.connection;
    connection.connectionStatus = c.connectionStatus;
    if (device.deviceDescriptor) {
        connection.deviceDescriptor = *device.deviceDescriptor;
    }
    connection.currentConfigurationValue = c.currentConfigurationValue;
    connection.speed = c.speed;
    connection.deviceIsHub = port->hub.has_value();
    connection.deviceAddress = c.deviceAddress;
    connection.numberOfOpenPipes =
        c.numberOfOpenPipes ? *c.numberOfOpenPipes : static_cast<std::uint32_t>(c.pipes.size());
    connection.pipes = c.pipes;
    return wn_error::kSuccess;
}

WnResult SimulatedUsbStack::connectionName(const ModelNode& node, std::uint32_t number,
                                           std::u16string& name) {
    const Port* port = nullptr;
    if (const WnResult found = findAttachedPort(hubOf(node), number, port); found != 0) {
        return found;
    }
    if (!port->hub) {
        name.clear();  // a device that is not a hub has no node name
        return wn_error::kSuccess;
    }
    if (port->hub->nameError != 0) {
        return port->hub->nameError;
    }
    name = port->hub->name;
    return wn_error::kSuccess;
}

WnResult SimulatedUsbStack::connectionDriverKeyName(const ModelNode& node, std::uint32_t number,
                                                    std::u16string& key) {
    const Port* port = nullptr;
    if (const WnResult found = findAttachedPort(hubOf(node), number, port); found != 0) {
        return found;
    }
    const Device& device = port->device ? *port->device : kNoDevicePart;
    if (device.driverKeyError != 0) {
        return device.driverKeyError;
    }
    key = device.driverKey;
    return wn_error::kSuccess;
}

WnResult SimulatedUsbStack::getDescriptor(const ModelNode& node, std::uint32_t number,
                                          std::uint16_t wValue, std::uint16_t wIndex,
                                          std::uint16_t wLength, std::vector<std::uint8_t>& data) {
    const Port* port = nullptr;
    if (const WnResult found = findAttachedPort(hubOf(node), number, port); found != 0) {
        return found;
    }
    const Device& device = port->device ? *port->device : kNoDevicePart;

    // An exact answer of a capture first: one for this wLength, else one for
    // any length.
    const DescriptorAnswer* exact = nullptr;
    static const std::vector<std::size_t> kNone;
    const auto positions = index_->answers.find(&device);
    const std::vector<std::size_t>* candidates = &kNone;
    if (positions != index_->answers.end()) {
        const auto found = positions->second.find(answerKey(wValue, wIndex));
        if (found != positions->second.end()) {
            candidates = &found->second;
        }
    }
    for (const std::size_t at : *candidates) {
        const DescriptorAnswer& a = device.descriptorAnswers[at];
        if (a.wLength && *a.wLength == wLength) {
            exact = &a;
            break;
        }
        if (!a.wLength && !exact) {
            exact = &a;
        }
    }
    if (exact) {
        return answer(exact->reply, wLength, data);
    }

    const std::uint8_t index = static_cast<std::uint8_t>(wValue & 0xFF);
    switch (wValue >> 8) {
        case 0x01:
            if (index == 0 && device.deviceDescriptor) {
                Reply reply;
                reply.bytes.assign(device.deviceDescriptor->begin(),
                                   device.deviceDescriptor->end());
                return answer(reply, wLength, data);
            }
            return kStalled;
        case 0x02:
            return index < device.configurations.size()
                       ? answer(device.configurations[index], wLength, data)
                       : kStalled;
        case 0x03: {
            static const StringPositions kNoStrings;
            const auto positions = index_->strings.find(&device);
            return stringAnswer(device,
                                positions == index_->strings.end() ? kNoStrings : positions->second,
                                index, wIndex, wLength, data);
        }
        case 0x06:
            return index == 0 && device.qualifier ? answer(*device.qualifier, wLength, data)
                                                  : kStalled;
        case 0x07:
            return index < device.otherSpeedConfigurations.size()
                       ? answer(device.otherSpeedConfigurations[index], wLength, data)
                       : kStalled;
        default:
            return kStalled;
    }
}

WnResult SimulatedUsbStack::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                             std::u16string& description) {
    if (driverKey.empty()) {
        return wn_error::kSuccess;
    }
    if (const auto found = index_->descriptionByKey.find(foldAsciiCase(driverKey));
        found != index_->descriptionByKey.end()) {
        description = *found->second;
    }
    return wn_error::kSuccess;
}

namespace {

// The bus of the controller at `position` (from 0): as given, or its place.
std::uint32_t busOf(const HostController& controller, std::size_t position) {
    return controller.identity.busNumber.value_or(static_cast<std::uint32_t>(position + 1));
}

// A device's identity on its bus: the device number, when not given, is the
// address the connection information reports, as on a live stack.
NodeIdentity deviceIdentity(const Device& device, std::uint32_t bus) {
    NodeIdentity identity = device.identity;
    identity.busNumber = bus;
    const std::uint16_t address = device.connection.deviceAddress;
    if (!identity.deviceNumber && address >= 1 && address <= 127) {
        identity.deviceNumber = address;
    }
    return identity;
}

}  // namespace

WnResult SimulatedUsbStack::nodeIdentity(const ModelNode& node, std::uint32_t number,
                                         IdentityParts parts, NodeIdentity& identity) {
    const WnResult result = identityOf(node, number, identity);
    if (result != wn_error::kSuccess) {
        return result;
    }
    if (!parts.extendedReport) {
        identity.vendorName.clear();
        identity.productName.clear();
        identity.rxLanes.reset();
        identity.txLanes.reset();
    }
    identity.productString.reset();
    if (!parts.productString || number == 0) {
        return result;
    }
    // The copy a live stack keeps of the product string is what the device
    // answered in English when it was enumerated: here the fixture's answer.
    PortConnection connection;
    if (connectionInformation(node, number, connection) != wn_error::kSuccess) {
        return result;
    }
    const std::uint8_t iProduct = connection.deviceDescriptor[15];
    std::vector<std::uint8_t> answer;
    if (iProduct != 0 &&
        getDescriptor(node, number, static_cast<std::uint16_t>(0x0300 | iProduct), kEnglishLanguage,
                      kStringRequestLength, answer) == wn_error::kSuccess) {
        identity.productString = stringDescriptorText(answer);
    }
    return result;
}

WnResult SimulatedUsbStack::identityOf(const ModelNode& node, std::uint32_t number,
                                       NodeIdentity& identity) {
    if (const HostController* controller = controllerOf(node)) {
        if (number != 0) {
            return wn_error::kInvalidParameter;
        }
        identity = controller->identity;
        identity.busNumber = busOf(*controller, node.id);
        identity.deviceNumber.reset();
        return wn_error::kSuccess;
    }
    const Hub* hub = hubOf(node);
    if (!hub) {
        return wn_error::kInvalidFunction;
    }
    const std::size_t position = index_->controllerOfHub[node.id];
    const std::uint32_t bus = busOf(stack_.hostControllers[position], position);
    if (number == 0) {
        if (const Device* part = index_->devicePartOfHub[node.id]) {
            identity = deviceIdentity(*part, bus);
        } else {
            identity = hub->identity;
            identity.busNumber = bus;
        }
        return wn_error::kSuccess;
    }
    const Port* port = nullptr;
    if (const WnResult found = findAttachedPort(hub, number, port); found != 0) {
        return found;
    }
    identity = deviceIdentity(port->device ? *port->device : kNoDevicePart, bus);
    return wn_error::kSuccess;
}

std::shared_ptr<PlatformBackend> makeSimulatedBackend(SimulatedStack stack) {
    return std::make_shared<HubDriverBackend>(
        std::make_shared<SimulatedUsbStack>(std::move(stack)));
}

}  // namespace kavrolen::sim
