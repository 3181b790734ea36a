// SPDX-License-Identifier: Apache-2.0
#include "cli/json_document.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/utf_text.h"
#include "cli/command_output.h"
#include "cli/node_text.h"
#include "descriptors/byte_view.h"
#include "report/connection_information.h"
#include "report/descriptor_walker.h"
#include "usb/topology_tree.h"

namespace kavrolen::cli {
namespace {

using Json = nlohmann::ordered_json;

Json header(const char* kind) {
    Json out;
    out["format"] = Json{{"name", "kavrolen"}, {"version", kJsonFormatVersion}};
    out["kind"] = kind;
    return out;
}

std::string hexText(const std::uint8_t* data, std::size_t size) {
    std::string text;
    text.reserve(size * 3);
    char byte[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", data[i]);
        text += byte;
    }
    return text;
}

template <typename Bytes>
std::string hexText(const Bytes& bytes) {
    return hexText(bytes.data(), bytes.size());
}

Json textOrNull(const std::u16string& text) {
    return text.empty() ? Json(nullptr) : Json(utf16ToUtf8(text));
}

template <typename T>
Json numberOrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

const char* kindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::HostController:
            return "hostController";
        case NodeKind::RootHub:
            return "rootHub";
        case NodeKind::ExternalHub:
            return "hub";
        default:
            return "device";
    }
}

Json connectionJson(const ConnectionSummary& c) {
    const std::string_view statusName = connectionStatusName(c.ConnectionStatus);
    return Json{{"ConnectionStatus", c.ConnectionStatus},
                {"connectionStatusName",
                 statusName.empty() ? Json(nullptr) : Json(std::string(statusName))},
                {"DeviceAddress", c.DeviceAddress},
                {"DeviceIsHub", c.DeviceIsHub},
                {"Speed", c.Speed},
                {"CurrentConfigurationValue", c.CurrentConfigurationValue},
                {"NumberOfOpenPipes", c.NumberOfOpenPipes}};
}

// Everything that names a node; asks the stack for the label of a hub, the
// description of any node.
Json nodeJson(UsbTopology& topology, const TreeEntry& entry, std::size_t listNumber) {
    const UsbBaseNodeInfo& node = nodeOf(topology, entry);
    const UsbNodeIdentity& id = node.identity;
    Json out;
    out["kind"] = kindName(entry.kind);
    out["number"] = listNumber != 0 ? Json(listNumber) : Json(nullptr);
    out["portPath"] = id.portPath;
    out["port"] = entry.port != 0 ? Json(entry.port) : Json(nullptr);
    out["bus"] = numberOrNull(id.platform.busNumber);
    out["deviceNumber"] = numberOrNull(id.platform.deviceNumber);
    out["kernelName"] = textOrNull(id.platform.kernelName);
    out["label"] = textOrNull(nodeLabel(topology, entry));
    const std::optional<std::u16string> serial = serialNumberOf(topology, entry);
    out["serialNumber"] = serial ? Json(utf16ToUtf8(*serial)) : Json(nullptr);
    std::u16string description;
    if (entry.kind != NodeKind::RootHub) {
        (void)topology.nodeDescription(entry.kind, entry.index, description);
    }
    out["description"] = textOrNull(description);
    out["driver"] = textOrNull(id.platform.driver);
    Json drivers = Json::array();
    for (const InterfaceDriver& d : id.platform.interfaceDrivers) {
        drivers.push_back(
            Json{{"interface", d.interfaceNumber}, {"driver", utf16ToUtf8(d.driver)}});
    }
    out["interfaceDrivers"] = std::move(drivers);
    const std::string speed = lsusbSpeedText(id);
    out["speed"] = speed == "-" ? Json(nullptr) : Json(speed);
    if (id.connection) {
        const auto& d = id.deviceDescriptor;
        out["idVendor"] = id.idVendor();
        out["idProduct"] = id.idProduct();
        out["class"] =
            Json{{"bDeviceClass", d[4]}, {"bDeviceSubClass", d[5]}, {"bDeviceProtocol", d[6]}};
        out["connection"] = connectionJson(*id.connection);
    } else {
        out["idVendor"] = nullptr;
        out["idProduct"] = nullptr;
        out["class"] = nullptr;
        out["connection"] = nullptr;
    }
    const std::int32_t ports = portCountOf(topology, entry);
    out["numberOfPorts"] = entry.kind == NodeKind::RootHub || entry.kind == NodeKind::ExternalHub
                               ? Json(ports)
                               : Json(nullptr);
    return out;
}

// ---- Descriptors -------------------------------------------------------------

// One field of a standard descriptor: its offset, width in bytes and the
// name the USB specification gives it.
struct Field {
    std::size_t offset;
    std::size_t width;
    const char* name;
};

// USB 2.0 Tables 9-8, 9-9, 9-10, 9-12, 9-13 and the IAD ECN; USB 3.2 Table
// 9-27 (SuperSpeed endpoint companion); Audio 1.0 Table 4-20 (the two extra
// bytes of an audio endpoint).
constexpr Field kDeviceFields[] = {
    {0, 1, "bLength"},         {1, 1, "bDescriptorType"},    {2, 2, "bcdUSB"},
    {4, 1, "bDeviceClass"},    {5, 1, "bDeviceSubClass"},    {6, 1, "bDeviceProtocol"},
    {7, 1, "bMaxPacketSize0"}, {8, 2, "idVendor"},           {10, 2, "idProduct"},
    {12, 2, "bcdDevice"},      {14, 1, "iManufacturer"},     {15, 1, "iProduct"},
    {16, 1, "iSerialNumber"},  {17, 1, "bNumConfigurations"}};
constexpr Field kQualifierFields[] = {
    {0, 1, "bLength"},         {1, 1, "bDescriptorType"},    {2, 2, "bcdUSB"},
    {4, 1, "bDeviceClass"},    {5, 1, "bDeviceSubClass"},    {6, 1, "bDeviceProtocol"},
    {7, 1, "bMaxPacketSize0"}, {8, 1, "bNumConfigurations"}, {9, 1, "bReserved"}};
constexpr Field kConfigurationFields[] = {{0, 1, "bLength"},
                                          {1, 1, "bDescriptorType"},
                                          {2, 2, "wTotalLength"},
                                          {4, 1, "bNumInterfaces"},
                                          {5, 1, "bConfigurationValue"},
                                          {6, 1, "iConfiguration"},
                                          {7, 1, "bmAttributes"},
                                          {8, 1, "bMaxPower"}};
constexpr Field kInterfaceFields[] = {{0, 1, "bLength"},
                                      {1, 1, "bDescriptorType"},
                                      {2, 1, "bInterfaceNumber"},
                                      {3, 1, "bAlternateSetting"},
                                      {4, 1, "bNumEndpoints"},
                                      {5, 1, "bInterfaceClass"},
                                      {6, 1, "bInterfaceSubClass"},
                                      {7, 1, "bInterfaceProtocol"},
                                      {8, 1, "iInterface"}};
constexpr Field kAssociationFields[] = {{0, 1, "bLength"},           {1, 1, "bDescriptorType"},
                                        {2, 1, "bFirstInterface"},   {3, 1, "bInterfaceCount"},
                                        {4, 1, "bFunctionClass"},    {5, 1, "bFunctionSubClass"},
                                        {6, 1, "bFunctionProtocol"}, {7, 1, "iFunction"}};
constexpr Field kEndpointFields[] = {{0, 1, "bLength"},          {1, 1, "bDescriptorType"},
                                     {2, 1, "bEndpointAddress"}, {3, 1, "bmAttributes"},
                                     {4, 2, "wMaxPacketSize"},   {6, 1, "bInterval"},
                                     {7, 1, "bRefresh"},         {8, 1, "bSynchAddress"}};
constexpr Field kCompanionFields[] = {{0, 1, "bLength"},
                                      {1, 1, "bDescriptorType"},
                                      {2, 1, "bMaxBurst"},
                                      {3, 1, "bmAttributes"},
                                      {4, 2, "wBytesPerInterval"}};

struct Layout {
    std::uint8_t type;
    const char* name;
    std::size_t size;  // the standard length; the fields of a shorter one are not given
    const Field* fields;
    std::size_t count;
};

template <std::size_t N>
constexpr Layout layout(std::uint8_t type, const char* name, std::size_t size,
                        const Field (&fields)[N]) {
    return {type, name, size, fields, N};
}

constexpr Layout kLayouts[] = {
    layout(0x01, "device", 18, kDeviceFields),
    layout(0x02, "configuration", 9, kConfigurationFields),
    layout(0x04, "interface", 9, kInterfaceFields),
    layout(0x05, "endpoint", 7, kEndpointFields),
    layout(0x06, "deviceQualifier", 10, kQualifierFields),
    layout(0x07, "otherSpeedConfiguration", 9, kConfigurationFields),
    layout(0x0B, "interfaceAssociation", 8, kAssociationFields),
    layout(0x30, "superSpeedEndpointCompanion", 6, kCompanionFields),
};

// `d` holds the descriptor's bLength bytes and no more: every member is read
// from its own bytes. One of bLength 1 has no type byte (USB 2.0 §9.5), and
// its bDescriptorType is null.
Json descriptorJson(ByteView d) {
    Json out;
    const std::uint8_t length = d.u8(0);
    out["bLength"] = length;
    out["bDescriptorType"] = d.has(1) ? Json(d.u8(1)) : Json(nullptr);
    const Layout* known = nullptr;
    for (const Layout& l : kLayouts) {
        known = d.has(1) && l.type == d.u8(1) ? &l : known;
    }
    if (known != nullptr) {
        out["name"] = known->name;
        if (length >= known->size) {
            Json fields;
            for (std::size_t i = 0; i < known->count; ++i) {
                const Field& f = known->fields[i];
                // An endpoint's bRefresh and bSynchAddress are there only in
                // the 9-byte form of audio endpoints.
                if (f.offset + f.width > length) {
                    continue;
                }
                fields[f.name] = f.width == 2 ? d.u16(f.offset) : d.u8(f.offset);
            }
            out["fields"] = std::move(fields);
        }
    } else {
        out["name"] = nullptr;
        out["bDescriptorSubtype"] = length >= 3 ? Json(d.u8(2)) : Json(nullptr);
    }
    out["hex"] = hexText(d.data(), length);
    return out;
}

// The descriptors of one buffer, with the bounds of the report's walk: what
// the walk cannot split is given as "rest" with its reason.
Json bufferJson(const std::uint8_t* data, std::size_t size) {
    Json out;
    out["length"] = size;
    out["hex"] = hexText(data, size);
    Json descriptors = Json::array();
    const ByteView buffer(data, size);
    std::size_t position = 0;
    const char* stop = nullptr;
    for (bool walking = true; walking;) {
        switch (walkStepAt(buffer, position)) {
            case WalkStep::End:
                walking = false;
                break;
            case WalkStep::TooSmall:
                stop = "too small";
                walking = false;
                break;
            case WalkStep::LengthBeyondEnd:
                stop = "length beyond the end";
                walking = false;
                break;
            case WalkStep::ZeroLength:
                stop = "zero length";
                walking = false;
                break;
            case WalkStep::Descriptor: {
                const ByteView d = buffer.from(position);
                descriptors.push_back(descriptorJson(d.first(d.u8(0))));
                position += d.u8(0);
                break;
            }
        }
    }
    out["descriptors"] = std::move(descriptors);
    if (stop != nullptr) {
        out["rest"] = Json{{"reason", stop}, {"hex", hexText(data + position, size - position)}};
    } else {
        out["rest"] = nullptr;
    }
    return out;
}

// A configuration or BOS set: its request's status, wTotalLength and the
// walked buffer (null unless the request succeeded).
Json descriptorSetJson(const ConfigurationEntry& set) {
    Json entry;
    entry["status"] = set.status;
    entry["wTotalLength"] = set.status == 0 ? Json(set.length) : Json(nullptr);
    entry["buffer"] =
        set.status == 0 && set.data
            ? bufferJson(set.data->data(), std::min<std::size_t>(set.length, set.data->size()))
            : Json(nullptr);
    return entry;
}

Json snapshotJson(const DeviceSnapshot& s) {
    Json out;
    out["deviceLabel"] = utf16ToUtf8(s.deviceLabel);
    out["hostControllerDescription"] = utf16ToUtf8(s.hostControllerDescription);
    out["rootHubLabel"] = utf16ToUtf8(s.rootHubLabel);
    Json hubs = Json::array();
    for (const HubPathEntry& hub : s.hubPath) {
        hubs.push_back(utf16ToUtf8(hub.description));
    }
    out["hubPath"] = std::move(hubs);
    out["connection"] = connectionJson(s.connection);
    // The walks of the report: the device descriptor over its own bLength,
    // within the 18 bytes held; the qualifier likewise, only at high speed.
    const std::size_t deviceLength = std::min<std::size_t>(s.deviceDescriptor[0], 18);
    out["deviceDescriptor"] = bufferJson(s.deviceDescriptor.data(), deviceLength);
    if (s.connection.Speed == 2) {
        Json qualifier;
        qualifier["status"] = s.qualifierStatus;
        qualifier["buffer"] = s.qualifierStatus == 0
                                  ? bufferJson(s.qualifierDescriptor.data(),
                                               std::min<std::size_t>(s.qualifierDescriptor[0], 10))
                                  : Json(nullptr);
        out["deviceQualifier"] = std::move(qualifier);
    } else {
        out["deviceQualifier"] = nullptr;
    }
    Json configurations = Json::array();
    for (const ConfigurationEntry& c : s.configurations) {
        configurations.push_back(descriptorSetJson(c));
    }
    out["configurations"] = std::move(configurations);
    Json strings = Json::array();
    for (const StringDescriptorEntry& e : s.strings) {
        // The bytes beside the text: a unit that is no character (an unpaired
        // surrogate) becomes U+FFFD in the text, and only the bytes tell it.
        Json entry{{"index", e.index},
                   {"languageId", e.languageId},
                   {"bLength", e.bLength},
                   {"bDescriptorType", e.bDescriptorType},
                   {"text", e.text ? Json(utf16ToUtf8(*e.text)) : Json(nullptr)},
                   {"hex", e.text ? Json(hexText(stringDescriptorBytes(e))) : Json(nullptr)}};
        if (e.index == 0) {
            // String descriptor 0 holds the language IDs, not text.
            Json languages = Json::array();
            if (e.text) {
                for (const char16_t id : *e.text) {
                    languages.push_back(static_cast<std::uint16_t>(id));
                }
            }
            entry["languageIds"] = std::move(languages);
        }
        strings.push_back(std::move(entry));
    }
    out["strings"] = std::move(strings);
    if (!s.refusedStrings.empty()) {
        // The string requests that failed; the report shows none of them.
        Json refused = Json::array();
        for (const RefusedStringEntry& r : s.refusedStrings) {
            refused.push_back({{"index", r.index},
                               {"languageId", r.languageId},
                               {"status", r.status},
                               {"bLength", r.bLength},
                               {"bDescriptorType", r.bDescriptorType}});
        }
        out["refusedStrings"] = std::move(refused);
    }
    out["bos"] = s.bos ? descriptorSetJson(*s.bos) : Json(nullptr);
    if (!s.hidReportDescriptors.empty()) {
        // Read for the extended report only; its items are not descriptors.
        Json reports = Json::array();
        for (const HidReportDescriptorEntry& r : s.hidReportDescriptors) {
            reports.push_back(
                {{"interfaceNumber", r.interfaceNumber},
                 {"status", r.status},
                 {"hex", r.status == 0 && r.data ? Json(hexText(r.data->data(), r.data->size()))
                                                 : Json(nullptr)}});
        }
        out["hidReportDescriptors"] = std::move(reports);
    }
    if (s.hubDescriptor) {
        // A hub's own descriptor from its node information or from the hub;
        // empty when neither gave it.
        out["hubDescriptor"] =
            s.hubDescriptor->empty()
                ? Json(nullptr)
                : Json(hexText(s.hubDescriptor->data(), s.hubDescriptor->size()));
        if (s.hubDescriptorStatus != 0) {
            out["hubDescriptorStatus"] = s.hubDescriptorStatus;
        }
    }
    if (s.linkSpeedKbps) {
        Json link{{"speedKbps", *s.linkSpeedKbps}};
        link["rxLanes"] = s.rxLanes ? Json(*s.rxLanes) : Json(nullptr);
        link["txLanes"] = s.txLanes ? Json(*s.txLanes) : Json(nullptr);
        out["link"] = std::move(link);
    }
    return out;
}

std::string finish(const Json& document) {
    // On stdout: DEL and the C1 controls escaped too.
    return jsonWithEscapedControls(jsonDocumentText(document));
}

// A node and, for a hub, its ports with what is plugged into each.
Json subtreeJson(UsbTopology& topology, const std::vector<TreeEntry>& tree, std::size_t at,
                 bool verbose) {
    const TreeEntry& entry = tree[at];
    Json node = nodeJson(topology, entry, entry.kind == NodeKind::Device ? entry.index + 1 : 0);
    if (verbose && (entry.kind == NodeKind::Device || entry.kind == NodeKind::ExternalHub)) {
        std::vector<std::uint8_t> set;
        const UsbTopology::ReportTarget target{entry.kind == NodeKind::Device
                                                   ? UsbTopology::ReportTarget::Kind::Device
                                                   : UsbTopology::ReportTarget::Kind::ExternalHub,
                                               entry.index};
        node["activeConfiguration"] =
            topology.activeConfiguration(target, set) == wn_error::kSuccess
                ? bufferJson(set.data(), set.size())
                : Json(nullptr);
    }
    Json children = Json::array();
    for (std::size_t next = at + 1; next < tree.size() && tree[next].depth > entry.depth; ++next) {
        if (tree[next].depth == entry.depth + 1) {
            children.push_back(subtreeJson(topology, tree, next, verbose));
        }
    }
    if (entry.kind == NodeKind::HostController) {
        node["rootHubs"] = std::move(children);
    } else if (entry.kind == NodeKind::RootHub || entry.kind == NodeKind::ExternalHub) {
        node["children"] = std::move(children);
        // The ports whose connection information failed, with the code;
        // only where there are any.
        Json failed = Json::array();
        for (const FailedPort& port : failedPortsOf(topology, entry)) {
            failed.push_back(Json{{"port", port.port}, {"error", port.error}});
        }
        if (!failed.empty()) {
            node["failedPorts"] = std::move(failed);
        }
    }
    return node;
}

}  // namespace

std::string listJson(UsbTopology& topology, const std::vector<SelectedNode>& nodes) {
    Json document = header("list");
    Json list = Json::array();
    for (const SelectedNode& node : nodes) {
        list.push_back(nodeJson(topology, node.entry, node.listNumber));
    }
    document["nodes"] = std::move(list);
    return finish(document);
}

std::string treeJson(UsbTopology& topology, const std::vector<SelectedNode>& roots, bool verbose) {
    Json document = header("tree");
    const std::vector<TreeEntry> tree = topologyTree(topology);
    Json list = Json::array();
    for (const SelectedNode& root : roots) {
        for (std::size_t at = 0; at < tree.size(); ++at) {
            if (tree[at].kind == root.entry.kind && tree[at].index == root.entry.index) {
                list.push_back(subtreeJson(topology, tree, at, verbose));
            }
        }
    }
    document["nodes"] = std::move(list);
    return finish(document);
}

std::string reportJson(UsbTopology& topology, const std::vector<JsonReport>& reports) {
    Json document = header("report");
    Json list = Json::array();
    for (const JsonReport& report : reports) {
        Json entry;
        entry["node"] = nodeJson(topology, report.node.entry, report.node.listNumber);
        entry["text"] = utf16ToUtf8(report.text);
        entry["extendedText"] = utf16ToUtf8(report.extendedText);
        entry["snapshot"] = snapshotJson(report.snapshot);
        list.push_back(std::move(entry));
    }
    document["reports"] = std::move(list);
    return finish(document);
}

std::string nodeJsonText(UsbTopology& topology, const SelectedNode& node) {
    return nodeJson(topology, node.entry, node.listNumber)
        .dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string watchJsonLine(const std::string& time, const char* action,
                          const std::string& nodeText) {
    Json line = header("watch");
    line["time"] = time;
    line["action"] = action;
    line["node"] = Json::parse(nodeText);
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kavrolen::cli
