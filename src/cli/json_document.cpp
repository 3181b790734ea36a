// SPDX-License-Identifier: Apache-2.0
#include "cli/json_document.h"

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/utf_text.h"
#include "cli/command_output.h"
#include "cli/node_text.h"
#include "descriptors/byte_view.h"
#include "descriptors/descriptor_model.h"
#include "descriptors/field_recorder.h"
#include "report/connection_information.h"
#include "report/descriptor_walker.h"
#include "report/device_report.h"
#include "usb/topology_tree.h"

namespace kavrolen::cli {
namespace {

using Json = nlohmann::ordered_json;

// An object with room for `members`. The members of an ordered object are
// kept in a vector whose elements cannot be moved (their keys are const):
// each growth of it copies every member, subtrees and all, so an object that
// takes a large member before its last grows no more after it.
Json objectWith(std::size_t members) {
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(members);
    return out;
}

Json header(const char* kind) {
    Json out;
    out["format"] = Json{{"name", "kavrolen"}, {"version", kJsonFormatVersion}};
    out["kind"] = kind;
    return out;
}

// "09 02 19 00": upper-case digits, one blank between bytes.
std::string hexText(const std::uint8_t* data, std::size_t size) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(size == 0 ? 0 : size * 3 - 1, ' ');
    for (std::size_t i = 0; i < size; ++i) {
        text[i * 3] = kDigits[data[i] >> 4];
        text[i * 3 + 1] = kDigits[data[i] & 0x0F];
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
    // With a tree node's rootHubs or children, and activeConfiguration.
    Json out = objectWith(20);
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

// The buffers, descriptors and fields of the descriptor model, which the
// report's own walk filled: every name, span and meaning word is the report's.
// Offsets count from the start of the buffer, as the model counts them.

Json problemsJson(const std::vector<descriptors::Problem>& problems) {
    Json out = Json::array();
    for (const descriptors::Problem& p : problems) {
        out.push_back(Json{{"error", utf16ToUtf8(p.message)}, {"offset", p.offset}});
    }
    return out;
}

// The bytes [offset, offset + length) of `bytes`, as far as they are there.
std::string hexSpan(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                    std::size_t length) {
    const std::size_t from = std::min(offset, bytes.size());
    return hexText(bytes.data() + from, std::min(length, bytes.size() - from));
}

Json fieldJson(const descriptors::Buffer& buffer, const descriptors::Field& f) {
    Json out = objectWith(7);
    out["name"] = utf16ToUtf8(f.name);
    out["offset"] = f.offset;
    out["length"] = f.length;
    // A field wider than 8 bytes (a GUID, a long bitmap) is its bytes.
    out["value"] = f.wide ? Json(hexSpan(buffer.bytes, f.offset, f.length)) : Json(f.value);
    out["text"] = textOrNull(f.text);
    if (f.depth != 0) {
        out["depth"] = f.depth;
    }
    if (f.derived) {
        out["derived"] = true;
    }
    return out;
}

Json descriptorJson(const descriptors::Buffer& buffer, const descriptors::Descriptor& d) {
    const std::size_t held = d.offset < buffer.bytes.size() ? buffer.bytes.size() - d.offset : 0;
    // A HID report descriptor is items from its first byte to the buffer's
    // end (HID 1.11 §6.2.2): no bLength, and no type byte; its type is the
    // one the HID descriptor lists it by, as the model gives it.
    const bool items = buffer.kind == descriptors::BufferKind::HidReport;
    const std::size_t length = items ? held : std::min(d.length, held);
    Json out = objectWith(7);
    out["name"] = d.known() ? Json(utf16ToUtf8(d.name)) : Json(nullptr);
    out["offset"] = d.offset;
    out["length"] = length;
    // One of bLength 1 has no type byte (USB 2.0 §9.5).
    out["type"] = items || length >= 2 ? Json(d.type) : Json(nullptr);
    out["hex"] = hexSpan(buffer.bytes, d.offset, length);
    Json fields = Json::array();
    if (d.known()) {
        for (const descriptors::Field& f : d.fields) {
            fields.push_back(fieldJson(buffer, f));
        }
    }
    out["fields"] = std::move(fields);
    out["errors"] = problemsJson(d.errors);
    return out;
}

// Where the walk stopped short of the end, the bytes it could not split.
Json restJson(const descriptors::Buffer& buffer) {
    if (buffer.errors.empty()) {
        return nullptr;
    }
    const std::size_t at = std::min(buffer.errors.front().offset, buffer.bytes.size());
    const char* reason = nullptr;
    switch (walkStepAt(ByteView(buffer.bytes.data(), buffer.bytes.size()), at)) {
        case WalkStep::TooSmall:
            reason = "too small";
            break;
        case WalkStep::LengthBeyondEnd:
            reason = "length beyond the end";
            break;
        case WalkStep::ZeroLength:
            reason = "zero length";
            break;
        case WalkStep::End:
        case WalkStep::Descriptor:
            return nullptr;
    }
    return Json{{"reason", reason}, {"hex", hexSpan(buffer.bytes, at, buffer.bytes.size() - at)}};
}

Json bufferJson(const descriptors::Buffer& buffer) {
    Json out = objectWith(6);
    out["kind"] = std::string(descriptors::bufferKindName(buffer.kind));
    out["length"] = buffer.bytes.size();
    out["hex"] = hexText(buffer.bytes);
    Json list = Json::array();
    for (const descriptors::Descriptor& d : buffer.descriptors) {
        list.push_back(descriptorJson(buffer, d));
    }
    out["descriptors"] = std::move(list);
    out["errors"] = problemsJson(buffer.errors);
    out["rest"] = restJson(buffer);
    return out;
}

Json bufferOrNull(const descriptors::Buffer* buffer) {
    return buffer != nullptr ? bufferJson(*buffer) : Json(nullptr);
}

// A configuration buffer on its own (the active configuration of `tree -v`),
// walked as the extended report walks a configuration.
descriptors::DeviceModel configurationModel(const std::vector<std::uint8_t>& set) {
    descriptors::DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    ReportWriter writer;
    writer.extendedReport = true;
    writer.recorder = &recorder;
    writer.walkedBuffer = ReportBuffer::Configuration;
    walkDescriptors(writer, ByteView(set.data(), set.size()), set.size(), {});
    return model;
}

// A configuration or BOS set: its request's status, wTotalLength and the
// walked buffer (null unless the request succeeded).
Json descriptorSetJson(const ConfigurationEntry& set, const descriptors::Buffer* buffer) {
    Json entry;
    entry["status"] = set.status;
    entry["wTotalLength"] = set.status == 0 ? Json(set.length) : Json(nullptr);
    entry["buffer"] = set.status == 0 && set.data ? bufferOrNull(buffer) : Json(nullptr);
    return entry;
}

// `model` is the extended report's of `s`: every buffer with its descriptors
// as that report decodes them.
Json snapshotJson(const DeviceSnapshot& s, const descriptors::DeviceModel& model) {
    using descriptors::BufferKind;
    Json out = objectWith(16);
    out["deviceLabel"] = utf16ToUtf8(s.deviceLabel);
    out["hostControllerDescription"] = utf16ToUtf8(s.hostControllerDescription);
    out["rootHubLabel"] = utf16ToUtf8(s.rootHubLabel);
    Json hubs = Json::array();
    for (const HubPathEntry& hub : s.hubPath) {
        hubs.push_back(utf16ToUtf8(hub.description));
    }
    out["hubPath"] = std::move(hubs);
    out["connection"] = connectionJson(s.connection);
    out["deviceDescriptor"] = bufferOrNull(model.buffer(BufferKind::Device));
    // The qualifier is asked for at high speed only.
    if (s.connection.Speed == 2) {
        out["deviceQualifier"] = Json{
            {"status", s.qualifierStatus},
            {"buffer", s.qualifierStatus == 0 ? bufferOrNull(model.buffer(BufferKind::Qualifier))
                                              : Json(nullptr)}};
    } else {
        out["deviceQualifier"] = nullptr;
    }
    // The model holds a buffer for each set whose request succeeded, in the
    // order the report walks them: the configurations, then the other-speed ones.
    std::vector<const descriptors::Buffer*> sets;
    for (const descriptors::Buffer& b : model.buffers) {
        if (b.kind == BufferKind::Configuration || b.kind == BufferKind::OtherSpeedConfiguration) {
            sets.push_back(&b);
        }
    }
    auto nextSet = sets.begin();
    Json configurations = Json::array();
    for (const ConfigurationEntry& c : s.configurations) {
        const descriptors::Buffer* buffer =
            c.status == 0 && nextSet != sets.end() ? *nextSet++ : nullptr;
        configurations.push_back(descriptorSetJson(c, buffer));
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
    out["bos"] = s.bos ? descriptorSetJson(*s.bos, model.buffer(BufferKind::Bos)) : Json(nullptr);
    if (!s.hidReportDescriptors.empty()) {
        // Read for the extended report only, which decodes each after the
        // HID descriptor of its interface: a buffer of items.
        Json reports = Json::array();
        for (const HidReportDescriptorEntry& r : s.hidReportDescriptors) {
            const bool read = r.status == 0 && r.data;
            reports.push_back(
                {{"interfaceNumber", r.interfaceNumber},
                 {"status", r.status},
                 {"hex", read ? Json(hexText(r.data->data(), r.data->size())) : Json(nullptr)},
                 {"buffer",
                  read ? bufferOrNull(model.buffer(BufferKind::HidReport, r.interfaceNumber))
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
        out["hubDescriptorBuffer"] = bufferOrNull(model.buffer(BufferKind::Hub));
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
        if (topology.activeConfiguration(target, set) == wn_error::kSuccess) {
            node["activeConfiguration"] = bufferOrNull(
                configurationModel(set).buffer(descriptors::BufferKind::Configuration));
        } else {
            node["activeConfiguration"] = nullptr;
        }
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
        Json entry = objectWith(4);
        entry["node"] = nodeJson(topology, report.node.entry, report.node.listNumber);
        entry["text"] = utf16ToUtf8(report.text);
        entry["extendedText"] = utf16ToUtf8(report.extendedText);
        const descriptors::DeviceModel made =
            report.model ? descriptors::DeviceModel() : deviceModel(report.snapshot, true);
        entry["snapshot"] = snapshotJson(report.snapshot, report.model ? *report.model : made);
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
