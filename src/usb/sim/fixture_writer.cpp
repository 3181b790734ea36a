// SPDX-License-Identifier: Apache-2.0
// Writes a SimulatedStack as fixture JSON. Every value the reader would not
// take back as it is gets the form that answers the same: a string text that
// no string descriptor holds (an unpaired surrogate, more than 126 units) is
// written as the bytes of the descriptor the stack answers with.
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "usb/sim/fixture_text.h"
#include "usb/sim/simulated_stack.h"

namespace kavrolen::sim {
namespace {

using Json = nlohmann::ordered_json;
using detail::formatHex;
using detail::formatHex16;

Json text(std::u16string_view value) {
    return detail::utf16ToUtf8(value);
}

Json outcome(Outcome code) {
    if (code == kRequestNeverCompletes) {
        return "timeout";
    }
    return code;
}

Json reply(const Reply& r) {
    if (r.error != 0) {
        return Json{{"error", outcome(r.error)}};
    }
    return formatHex(r.bytes);
}

Json replies(const std::vector<Reply>& list) {
    Json out = Json::array();
    for (const Reply& r : list) {
        out.push_back(reply(r));
    }
    return out;
}

Json connection(const Connection& c) {
    Json out;
    out["status"] = c.connectionStatus;
    out["speed"] = c.speed;
    out["address"] = c.deviceAddress;
    out["configurationValue"] = c.currentConfigurationValue;
    if (c.numberOfOpenPipes) {
        out["openPipes"] = *c.numberOfOpenPipes;
    }
    if (!c.pipes.empty()) {
        Json pipes = Json::array();
        for (const auto& pipe : c.pipes) {
            pipes.push_back(formatHex(pipe));
        }
        out["pipes"] = std::move(pipes);
    }
    return out;
}

Json stringEntry(const StringEntry& s) {
    Json out;
    out["index"] = s.index;
    if (s.index != 0) {
        out["language"] = formatHex16(s.languageId);
    }
    if (s.error != 0) {
        out["error"] = outcome(s.error);
    } else if (s.text && s.index != 0 && s.text->size() <= detail::kMaxStringUnits &&
               detail::isWellFormedUtf16(*s.text)) {
        out["text"] = text(*s.text);
    } else if (s.text) {
        out["hex"] = formatHex(makeStringDescriptor(*s.text));
    } else {
        out["hex"] = formatHex(s.bytes);
    }
    return out;
}

Json descriptorAnswer(const DescriptorAnswer& a) {
    Json out;
    out["wValue"] = formatHex16(a.wValue);
    out["wIndex"] = formatHex16(a.wIndex);
    if (a.wLength) {
        out["wLength"] = *a.wLength;
    }
    if (a.reply.error != 0) {
        out["error"] = outcome(a.reply.error);
    } else {
        out["hex"] = formatHex(a.reply.bytes);
    }
    return out;
}

void addIdentity(Json& out, const NodeIdentity& id) {
    if (id.deviceNumber) {
        out["deviceNumber"] = *id.deviceNumber;
    }
    if (!id.kernelName.empty()) {
        out["kernelName"] = text(id.kernelName);
    }
    if (!id.driver.empty()) {
        out["driver"] = text(id.driver);
    }
    if (id.speedKbps) {
        out["speedKbps"] = *id.speedKbps;
    }
    if (id.rxLanes) {
        out["rxLanes"] = *id.rxLanes;
    }
    if (id.txLanes) {
        out["txLanes"] = *id.txLanes;
    }
    if (!id.vendorName.empty()) {
        out["vendorName"] = text(id.vendorName);
    }
    if (!id.productName.empty()) {
        out["productName"] = text(id.productName);
    }
    if (!id.interfaceDrivers.empty()) {
        Json list = Json::array();
        for (const InterfaceDriver& d : id.interfaceDrivers) {
            list.push_back(Json{{"interface", d.interfaceNumber}, {"driver", text(d.driver)}});
        }
        out["interfaceDrivers"] = std::move(list);
    }
}

void addDevice(Json& out, const Device& d) {
    out["connection"] = connection(d.connection);
    if (d.deviceDescriptor) {
        out["deviceDescriptor"] = formatHex(*d.deviceDescriptor);
    }
    if (!d.configurations.empty()) {
        out["configurations"] = replies(d.configurations);
    }
    if (d.qualifier) {
        out["qualifier"] = reply(*d.qualifier);
    }
    if (!d.otherSpeedConfigurations.empty()) {
        out["otherSpeedConfigurations"] = replies(d.otherSpeedConfigurations);
    }
    if (!d.strings.empty()) {
        Json list = Json::array();
        for (const StringEntry& s : d.strings) {
            list.push_back(stringEntry(s));
        }
        out["strings"] = std::move(list);
    }
    if (!d.descriptorAnswers.empty()) {
        Json list = Json::array();
        for (const DescriptorAnswer& a : d.descriptorAnswers) {
            list.push_back(descriptorAnswer(a));
        }
        out["descriptorAnswers"] = std::move(list);
    }
    if (!d.driverKey.empty()) {
        out["driverKey"] = text(d.driverKey);
    }
    if (d.driverKeyError != 0) {
        out["driverKeyError"] = outcome(d.driverKeyError);
    }
    if (!d.description.empty()) {
        out["description"] = text(d.description);
    }
    addIdentity(out, d.identity);
}

void addHub(Json& out, const Hub& h);

Json port(const Port& p) {
    Json out = Json::object();
    if (p.connectionInformationError != 0) {
        out["connectionInformationError"] = outcome(p.connectionInformationError);
    }
    if (p.hub) {
        Json hub = Json::object();
        addDevice(hub, p.device ? *p.device : Device{});
        addHub(hub, *p.hub);
        out["hub"] = std::move(hub);
    } else if (p.device) {
        Json device = Json::object();
        addDevice(device, *p.device);
        out["device"] = std::move(device);
    }
    return out;
}

void addHub(Json& out, const Hub& h) {
    if (!h.name.empty()) {
        out["name"] = text(h.name);
    }
    if (h.nameError != 0) {
        out["nameError"] = outcome(h.nameError);
    }
    if (h.openError != 0) {
        out["openError"] = h.openError;
    }
    if (h.nodeInformationError != 0) {
        out["nodeInformationError"] = outcome(h.nodeInformationError);
    }
    if (h.numberOfPorts) {
        out["numberOfPorts"] = *h.numberOfPorts;
    }
    if (!h.hubDescriptor.empty()) {
        out["hubDescriptor"] = formatHex(h.hubDescriptor);
    }
    if (h.busPowered) {
        out["busPowered"] = true;
    }
    Json ports = Json::array();
    for (const Port& p : h.ports) {
        ports.push_back(port(p));
    }
    out["ports"] = std::move(ports);
}

Json controller(const HostController& c) {
    Json out;
    out["path"] = text(c.path);
    if (c.openError != 0) {
        out["openError"] = c.openError;
    }
    if (!c.driverKey.empty()) {
        out["driverKey"] = text(c.driverKey);
    }
    if (c.driverKeyError != 0) {
        out["driverKeyError"] = outcome(c.driverKeyError);
    }
    if (!c.description.empty()) {
        out["description"] = text(c.description);
    }
    if (c.identity.busNumber) {
        out["busNumber"] = *c.identity.busNumber;
    }
    if (!c.identity.kernelName.empty()) {
        out["kernelName"] = text(c.identity.kernelName);
    }
    if (!c.identity.driver.empty()) {
        out["driver"] = text(c.identity.driver);
    }
    if (c.rootHub) {
        Json hub = Json::object();
        addHub(hub, *c.rootHub);
        addIdentity(hub, c.rootHub->identity);
        out["rootHub"] = std::move(hub);
    }
    return out;
}

}  // namespace

std::string writeFixture(const SimulatedStack& stack) {
    Json root;
    root["formatVersion"] = 1;
    root["requestTimeoutMs"] = stack.requestTimeout.count();
    Json controllers = Json::array();
    for (const HostController& c : stack.hostControllers) {
        controllers.push_back(controller(c));
    }
    root["hostControllers"] = std::move(controllers);
    return jsonDocumentText(root);
}

}  // namespace kavrolen::sim
