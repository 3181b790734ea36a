// SPDX-License-Identifier: Apache-2.0
// Collection of everything one device's report shows: a climb from the
// device through its hubs to the host controller, asking the stack afresh at
// every step. No failed request ends the collection; it only leaves its part
// of the snapshot empty.
#include <algorithm>

#include "base/report_clock.h"
#include "descriptors/byte_view.h"
#include "report/descriptor_walker.h"
#include "usb/device_node_lookup.h"
#include "usb/hub_requests.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/string_scan.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

// The port of a node on its parent hub, as the requests number it.
std::uint32_t portOf(const UsbBaseNodeInfo& node) {
    return static_cast<std::uint32_t>(node.getPortNumber());
}

// The path entry of an external hub, asked of the hub above it; nothing when
// that hub's connection information cannot be read.
std::optional<HubPathEntry> collectHubEntry(PlatformBackend* backend, WnDevice& parent,
                                            const UsbBaseNodeInfo& hub) {
    HubPathEntry entry;
    std::u16string driverKey;
    if (getNodeConnectionDriverKeyName(parent, portOf(hub), driverKey) == wn_error::kSuccess) {
        (void)findDeviceDescriptionByDriverKey(backend, driverKey, entry.description);
    }
    PortConnection connection;
    if (getNodeConnectionInformationEx(parent, portOf(hub), connection) != wn_error::kSuccess) {
        return std::nullopt;
    }
    return entry;
}

// The host controller's description, or an empty text when its open, its
// driver key or the lookup fails.
void collectHostControllerDescription(PlatformBackend* backend, const UsbBaseNodeInfo& controller,
                                      DeviceSnapshot& snapshot) {
    WnDevice device(backend);
    if (device.open(controller.name) != wn_error::kSuccess) {
        return;
    }
    std::u16string driverKey;
    if (getHcdDriverKeyName(device, driverKey) == wn_error::kSuccess) {
        (void)findDeviceDescriptionByDriverKey(backend, driverKey,
                                               snapshot.hostControllerDescription);
    }
    device.close();
}

// bcdUSB of the device descriptor the snapshot holds.
std::uint16_t bcdUsbOf(const DeviceSnapshot& snapshot) {
    return static_cast<std::uint16_t>(snapshot.deviceDescriptor[2] | snapshot.deviceDescriptor[3]
                                                                         << 8);
}

// Whether the hub the snapshot is about is a SuperSpeed hub: bcdUSB 0x0300 or
// above, or a SuperSpeed link.
bool superSpeedHub(const DeviceSnapshot& snapshot) {
    return bcdUsbOf(snapshot) >= 0x0300 || snapshot.connection.Speed >= usb_ioctl::kSpeedSuper;
}

// The hub descriptor of the hub the report is about, asked of the hub itself:
// a SuperSpeed hub's as the hub driver read it where the driver has it
// (getSuperSpeedHubDescriptor), else the one of its node information; nothing
// when its open or requests fail.
void collectHubDescriptor(PlatformBackend* backend, const UsbBaseNodeInfo& hubNode,
                          DeviceSnapshot& snapshot) {
    WnDevice hub(backend);
    if (hub.open(hubNode.name) != wn_error::kSuccess) {
        return;
    }
    if (std::vector<std::uint8_t> data;
        superSpeedHub(snapshot) && getSuperSpeedHubDescriptor(hub, data) == wn_error::kSuccess) {
        snapshot.hubDescriptor = std::move(data);
        hub.close();
        return;
    }
    NodeInformation information;
    if (getNodeInformation(hub, information) == wn_error::kSuccess) {
        snapshot.hubDescriptor = std::move(information.hubDescriptor);
    }
    hub.close();
}

// The hub descriptor asked of the hub at `port` of `parent`, for a hub whose
// node information held none (on Linux sysfs does not publish it). A SuperSpeed
// hub (bcdUSB 0x0300 or above, or a SuperSpeed link) has the 0x2A descriptor.
// A failure leaves an empty descriptor with the request's code.
void askHubDescriptor(WnDevice& parent, std::uint32_t port, DeviceSnapshot& snapshot) {
    std::vector<std::uint8_t> data;
    const WnResult status = getHubDescriptor(parent, port, superSpeedHub(snapshot), data);
    snapshot.hubDescriptorStatus = status;
    snapshot.hubDescriptor =
        status == wn_error::kSuccess ? std::move(data) : std::vector<std::uint8_t>();
}

ConfigurationEntry configurationEntry(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                                      bool otherSpeed) {
    ConfigurationEntry entry;
    entry.status =
        otherSpeed
            ? getOtherSpeedConfigurationDescriptor(hub, port, index, entry.data, entry.length)
            : getConfigurationDescriptor(hub, port, index, entry.data, entry.length);
    if (entry.status != wn_error::kSuccess) {
        // Only the descriptor set of a successful request is kept.
        entry.data.reset();
    }
    return entry;
}

// The HID interfaces of the active configuration's set and the length of
// each one's report descriptor, from the first HID descriptor (HID 1.11
// §6.2.1) of the interface that names a report descriptor. Only the active
// configuration's interfaces can be asked (USB 2.0 §9.4.3).
std::vector<std::pair<std::uint8_t, std::uint16_t>> hidReportLengths(
    const std::vector<ConfigurationEntry>& configurations, std::uint8_t configurationValue) {
    std::vector<std::pair<std::uint8_t, std::uint16_t>> found;
    if (configurationValue == 0) {
        return found;
    }
    for (const ConfigurationEntry& entry : configurations) {
        if (entry.status != wn_error::kSuccess || !entry.data) {
            continue;
        }
        const ByteView buffer =
            ByteView(entry.data->data(), entry.data->size()).first(entry.length);
        if (!buffer.has(0, 9) || buffer.u8(1) != 0x02 || buffer.u8(5) != configurationValue) {
            continue;
        }
        // The HID interface the descriptors belong to, -1 outside one (a
        // plain int: GCC 12 at -O3 misreads an optional here).
        int hidInterface = -1;
        std::size_t position = 0;
        while (walkStepAt(buffer, position) == WalkStep::Descriptor) {
            const ByteView d = buffer.from(position).first(buffer.u8(position));
            position += d.size();
            if (d.size() >= 9 && d.u8(1) == 0x04) {
                hidInterface = d.u8(5) == 0x03 ? d.u8(2) : -1;
                continue;
            }
            if (hidInterface < 0 || d.size() < 9 || d.u8(1) != 0x21) {
                continue;
            }
            const auto number = static_cast<std::uint8_t>(hidInterface);
            const bool known = std::any_of(found.begin(), found.end(),
                                           [&](const auto& f) { return f.first == number; });
            for (std::size_t at = 6; !known && at + 2 < d.size(); at += 3) {
                if (d.u8(at) == 0x22) {
                    found.emplace_back(number, d.u16(at + 1));
                    break;
                }
            }
        }
        break;
    }
    return found;
}

}  // namespace

void UsbTopology::collectDevicePart(WnDevice& hub, const UsbBaseNodeInfo& device,
                                    std::u16string label, DeviceSnapshot& snapshot) {
    snapshot.deviceLabel = std::move(label);
    // Names the enumeration was told; no request is sent for them.
    snapshot.vendorName = device.identity.platform.vendorName;
    snapshot.productName = device.identity.platform.productName;
    snapshot.linkSpeedKbps = device.identity.platform.speedKbps;
    snapshot.rxLanes = device.identity.platform.rxLanes;
    snapshot.txLanes = device.identity.platform.txLanes;
    const UsbNodeIdentity& id = device.identity;
    snapshot.location = NodeLocation{id.portPath,
                                     id.platform.busNumber,
                                     id.platform.deviceNumber,
                                     id.platform.kernelName,
                                     lsusbSpeedText(id),
                                     interfaceDriversText(id.platform),
                                     reportTimeNow()};
    const std::uint32_t port = portOf(device);
    PortConnection connection;
    if (getNodeConnectionInformationEx(hub, port, connection) != wn_error::kSuccess) {
        return;
    }
    snapshot.connection = connectionSummaryOf(connection);
    snapshot.deviceDescriptor = connection.deviceDescriptor;

    for (unsigned index = 0; index < connection.bNumConfigurations(); ++index) {
        snapshot.configurations.push_back(
            configurationEntry(hub, port, static_cast<std::uint8_t>(index), false));
    }
    if (connection.speed == usb_ioctl::kSpeedHigh) {
        snapshot.qualifierStatus =
            getDeviceQualifierDescriptor(hub, port, snapshot.qualifierDescriptor);
        // A failed request leaves the qualifier zero, so it names no other
        // speed configuration.
        const std::uint8_t otherSpeedCount = snapshot.qualifierDescriptor[8];
        for (unsigned index = 0; index < otherSpeedCount; ++index) {
            snapshot.configurations.push_back(
                configurationEntry(hub, port, static_cast<std::uint8_t>(index), true));
        }
    }
    // The BOS exists from USB 2.0 with the LPM ECN (bcdUSB 0x0201) on; only
    // the extended report (and the checker, which turns it on) asks for it.
    if (extendedReport() && bcdUsbOf(snapshot) >= 0x0201) {
        ConfigurationEntry bos;
        bos.status = getBosDescriptor(hub, port, bos.data, bos.length);
        if (bos.status != wn_error::kSuccess) {
            bos.data.reset();
        }
        snapshot.bos = std::move(bos);
    }
    (void)scanStrings(scan_, hub, port, snapshot.deviceDescriptor, snapshot.configurations,
                      snapshot.strings, &snapshot.refusedStrings);
    if (extendedReport()) {
        for (const auto& [interfaceNumber, length] :
             hidReportLengths(snapshot.configurations, connection.currentConfigurationValue)) {
            HidReportDescriptorEntry entry;
            entry.interfaceNumber = interfaceNumber;
            std::vector<std::uint8_t> data;
            entry.status = getHidReportDescriptor(hub, port, interfaceNumber, length, data);
            if (entry.status == wn_error::kSuccess) {
                entry.data = std::move(data);
            }
            snapshot.hidReportDescriptors.push_back(std::move(entry));
        }
    }
}

WnResult UsbTopology::collectSnapshot(std::size_t index, DeviceSnapshot& snapshot) {
    if (devices_.empty()) {
        return wn_error::kNoData;
    }
    if (index >= devices_.size()) {
        return wn_error::kDevNotExist;
    }
    return climb(std::make_unique<UsbDeviceInfo>(devices_[index]), devices_[index].name, snapshot);
}

WnResult UsbTopology::collectSnapshot(ReportTarget target, DeviceSnapshot& snapshot) {
    if (target.kind == ReportTarget::Kind::Device) {
        return collectSnapshot(target.index, snapshot);
    }
    if (target.index >= externalHubs_.size()) {
        return wn_error::kDevNotExist;
    }
    std::u16string label;
    (void)hubLabel(target.index, label);
    return climb(std::make_unique<UsbExHubInfo>(externalHubs_[target.index]), std::move(label),
                 snapshot);
}

// The first node of the climb is the one the report is about, a device or a
// hub: its part is asked of the hub it is plugged into. Every external hub
// above it adds its path entry.
WnResult UsbTopology::climb(std::unique_ptr<UsbBaseNodeInfo> current, std::u16string label,
                            DeviceSnapshot& snapshot) {
    std::unique_ptr<UsbBaseNodeInfo> parent = parentOf(current.get());
    bool first = true;
    while (current) {
        switch (first ? NodeKind::Device : current->kind) {
            case NodeKind::Device: {
                WnDevice hub(backendOrNull());
                const bool opened = parent && hub.open(parent->name) == wn_error::kSuccess;
                if (opened) {
                    collectDevicePart(hub, *current, std::move(label), snapshot);
                }
                if (current->kind == NodeKind::ExternalHub && extendedReport()) {
                    collectHubDescriptor(backendOrNull(), *current, snapshot);
                    if (opened && (!snapshot.hubDescriptor || snapshot.hubDescriptor->empty())) {
                        askHubDescriptor(hub, portOf(*current), snapshot);
                    }
                }
                if (opened) {
                    hub.close();
                }
                break;
            }
            case NodeKind::ExternalHub: {
                WnDevice above(backendOrNull());
                if (parent && above.open(parent->name) == wn_error::kSuccess) {
                    if (std::optional<HubPathEntry> entry =
                            collectHubEntry(backendOrNull(), above, *current)) {
                        snapshot.hubPath.push_back(std::move(*entry));
                    }
                    above.close();
                }
                break;
            }
            case NodeKind::RootHub:
                snapshot.rootHubLabel = u"RootHub";
                break;
            case NodeKind::HostController:
                collectHostControllerDescription(backendOrNull(), *current, snapshot);
                break;
            default:
                return wn_error::kInvalidFunction;
        }
        first = false;
        current = std::move(parent);
        parent = parentOf(current.get());
    }
    return wn_error::kSuccess;
}

WnResult UsbTopology::hubLabel(std::size_t index, std::u16string& label) {
    if (index >= externalHubs_.size()) {
        return wn_error::kDevNotExist;
    }
    const UsbExHubInfo& node = externalHubs_[index];
    std::unique_ptr<UsbBaseNodeInfo> parent = parentOf(&node);
    WnDevice hub(backendOrNull());
    if (!parent) {
        return wn_error::kInvalidFunction;
    }
    const WnResult opened = hub.open(parent->name);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    // The device descriptor the enumeration read gives the IDs and iProduct.
    PortConnection connection;
    connection.deviceDescriptor = node.identity.deviceDescriptor;
    label = labelFromConnection(hub, portOf(node), connection, node.identity.platform);
    hub.close();
    return wn_error::kSuccess;
}

WnResult UsbTopology::serialNumber(ReportTarget target, std::u16string& serial) {
    const bool hub = target.kind == ReportTarget::Kind::ExternalHub;
    if (target.index >= (hub ? externalHubs_.size() : devices_.size())) {
        return wn_error::kDevNotExist;
    }
    const UsbBaseNodeInfo& node =
        hub ? static_cast<const UsbBaseNodeInfo&>(externalHubs_[target.index])
            : static_cast<const UsbBaseNodeInfo&>(devices_[target.index]);
    // The device descriptor the enumeration read gives iSerialNumber.
    StringDescriptorEntry entry;
    entry.index = node.identity.deviceDescriptor[16];
    entry.languageId = kEnglishLanguageId;
    if (entry.index == 0) {
        return wn_error::kNoData;
    }
    std::unique_ptr<UsbBaseNodeInfo> parent = parentOf(&node);
    if (!parent) {
        return wn_error::kInvalidFunction;
    }
    WnDevice parentHub(backendOrNull());
    if (const WnResult opened = parentHub.open(parent->name); opened != wn_error::kSuccess) {
        return opened;
    }
    const WnResult fetched = getStringDescriptor(parentHub, portOf(node), entry);
    parentHub.close();
    if (fetched != wn_error::kSuccess) {
        return fetched;
    }
    serial = entry.text.value_or(std::u16string());
    return wn_error::kSuccess;
}

WnResult UsbTopology::nodeDescription(NodeKind kind, std::size_t index,
                                      std::u16string& description) {
    description.clear();
    if (kind == NodeKind::HostController) {
        if (index >= hostControllers_.size()) {
            return wn_error::kDevNotExist;
        }
        DeviceSnapshot snapshot;
        collectHostControllerDescription(backendOrNull(), hostControllers_[index], snapshot);
        description = std::move(snapshot.hostControllerDescription);
        return wn_error::kSuccess;
    }
    const UsbBaseNodeInfo* node = nullptr;
    if (kind == NodeKind::ExternalHub && index < externalHubs_.size()) {
        node = &externalHubs_[index];
    } else if (kind == NodeKind::Device && index < devices_.size()) {
        node = &devices_[index];
    }
    if (node == nullptr) {
        return wn_error::kDevNotExist;
    }
    std::unique_ptr<UsbBaseNodeInfo> parent = parentOf(node);
    WnDevice hub(backendOrNull());
    if (!parent) {
        return wn_error::kInvalidFunction;
    }
    const WnResult opened = hub.open(parent->name);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    std::u16string driverKey;
    const WnResult keyed = getNodeConnectionDriverKeyName(hub, portOf(*node), driverKey);
    hub.close();
    if (keyed != wn_error::kSuccess) {
        return keyed;
    }
    return findDeviceDescriptionByDriverKey(backendOrNull(), driverKey, description);
}

WnResult UsbTopology::activeConfiguration(ReportTarget target, std::vector<std::uint8_t>& set) {
    const UsbBaseNodeInfo* node = nullptr;
    if (target.kind == ReportTarget::Kind::Device && target.index < devices_.size()) {
        node = &devices_[target.index];
    } else if (target.kind == ReportTarget::Kind::ExternalHub &&
               target.index < externalHubs_.size()) {
        node = &externalHubs_[target.index];
    }
    if (node == nullptr) {
        return wn_error::kDevNotExist;
    }
    const UsbNodeIdentity& identity = node->identity;
    if (!identity.connection || identity.connection->CurrentConfigurationValue == 0) {
        return wn_error::kNoData;  // not configured
    }
    std::unique_ptr<UsbBaseNodeInfo> parent = parentOf(node);
    if (!parent) {
        return wn_error::kInvalidFunction;
    }
    WnDevice hub(backendOrNull());
    const WnResult opened = hub.open(parent->name);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    WnResult result = wn_error::kNoData;
    const std::uint8_t count = identity.deviceDescriptor[17];
    for (unsigned index = 0; index < count; ++index) {
        ConfigurationEntry entry =
            configurationEntry(hub, portOf(*node), static_cast<std::uint8_t>(index), false);
        if (entry.status != wn_error::kSuccess) {
            result = entry.status;
            continue;
        }
        if (entry.data && entry.data->size() >= 9 &&
            (*entry.data)[5] == identity.connection->CurrentConfigurationValue) {
            set = std::move(*entry.data);
            result = wn_error::kSuccess;
            break;
        }
    }
    hub.close();
    return result;
}

}  // namespace kavrolen
