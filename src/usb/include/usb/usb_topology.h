// SPDX-License-Identifier: Apache-2.0
// The enumerated USB tree and the operations the front ends use on it.
//
// A UsbTopology holds four flat lists of nodes (host controllers, root hubs,
// external hubs, devices) filled by enumerate() through the backend its front
// end handed it (the constructor or setBackend). The device list is what the user chooses from;
// a device is named by its 0-based index in it. Every report is collected
// afresh from the USB stack when it is asked for (a backend may answer what
// does not change without the device, such as Linux's sysfs, from what it
// read when the enumeration began).
//
// All results are 32-bit error codes, 0 for success:
//   232  the device list is empty
//    55  a device index at or beyond the end of the device list
//     1  a node of an unknown kind was met while collecting a snapshot
// and any code the platform reports, passed on unchanged.
//
// Typical use:
//   UsbTopology topology(backend);
//   topology.enumerate();
//   std::vector<std::u16string> labels;
//   topology.listDeviceLabels(labels);
//   std::u16string report;
//   topology.buildDeviceReport(chosen, report);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/device_snapshot.h"
#include "report/report_writer.h"
#include "usb/hub_requests.h"
#include "usb/seam/wn_device.h"
#include "usb/seam/wn_error.h"
#include "usb/string_scan.h"
#include "usb/usb_nodes.h"

namespace kavrolen {

// What an enumeration asks of the platform beside the tree itself.
struct EnumerationOptions {
    // Labels (devices' and, through hubLabel, hubs') from the platform's own
    // copy of the product string (NodeIdentity::productString), so that no
    // string request is sent for them; a node whose platform keeps no copy
    // is asked as before. The copy is in the device's first language, which
    // need not be English: for `tree`, never for what a report shows.
    bool labelsFromPlatform = false;
    // The parts of every hub's and device's identity that only the extended
    // report and captures show (IdentityParts::extendedReport): the
    // hardware database's names, the link's lanes.
    bool extendedIdentity = true;
};

class UsbTopology {
public:
    // A topology without a backend: enumerate() fails (50) and every request
    // with it; nodes can still be appended by hand.
    UsbTopology() = default;
    // A topology that asks `backend` for everything.
    explicit UsbTopology(std::shared_ptr<PlatformBackend> backend) : backend_(std::move(backend)) {}
    ~UsbTopology() = default;
    UsbTopology(const UsbTopology&) = delete;
    UsbTopology& operator=(const UsbTopology&) = delete;

    // Finds every host controller, asks each for its root hub and walks every
    // hub port depth-first, ports in ascending order. Appends to the lists
    // (call clear() first for a fresh tree). A hub whose name, open or node
    // information fails is left out with everything below it; a port whose
    // connection information fails is kept in its hub's failedPorts and the
    // walk goes on with the hub's next port. A host
    // controller that cannot be opened stays in the list without a root hub
    // and the enumeration goes on with the next one. Returns 50 when no
    // backend is chosen, the error of the controller list when it cannot be
    // read, else the first controller open error, else 0. The options hold
    // until the next enumeration.
    WnResult enumerate(EnumerationOptions options = {});

    // Empties the four lists. The string-scan state and the report writer are
    // kept.
    void clear();

    // The backend asked from now on (the lists are kept); null for none.
    void setBackend(std::shared_ptr<PlatformBackend> backend) { backend_ = std::move(backend); }
    const std::shared_ptr<PlatformBackend>& backend() const { return backend_; }

    // Appends the label of every device, in device-list order, to `labels`
    // (which is not emptied first). 232 when there is no device.
    WnResult listDeviceLabels(std::vector<std::u16string>& labels) const;

    // Replaces `label` with the label of device `index`. 232 when there is no
    // device, 55 (leaving `label` alone) when the index is not below the
    // number of devices.
    WnResult deviceLabelAt(std::size_t index, std::u16string& label) const;

    // Builds the whole report text of device `index` into `report` (replacing
    // its content) and returns 0; or returns collectSnapshot's nonzero code
    // and leaves `report` alone.
    WnResult buildDeviceReport(std::size_t index, std::u16string& report);

    // A node a report can be built for: a device of the device list, or an
    // external hub, whose report is built like a device's from its
    // connection information on its parent's port.
    struct ReportTarget {
        enum class Kind { Device, ExternalHub };
        Kind kind = Kind::Device;
        std::size_t index = 0;  // in devices() or in externalHubs()
    };

    // Every device, then every external hub, as report targets.
    std::vector<ReportTarget> reportTargets() const;

    // The report of a device or an external hub, and the snapshot it was
    // made from; the codes are those of buildDeviceReport (55 for a hub
    // index beyond the hub list).
    WnResult buildReport(ReportTarget target, std::u16string& report, DeviceSnapshot& snapshot);

    // Whether buildDeviceReport makes the extended report (off by default).
    void setExtendedReport(bool extended) { reportWriter_.extendedReport = extended; }
    bool extendedReport() const { return reportWriter_.extendedReport; }

    // Fills an empty snapshot for device `index`, climbing from the device's
    // hub to its host controller and asking the stack afresh at each step.
    // Failed requests leave their part of the snapshot empty and do not end
    // the collection. 232 for an empty device list, 55 for an index beyond it
    // (the snapshot untouched in both cases), 1 for a node of unknown kind.
    WnResult collectSnapshot(std::size_t index, DeviceSnapshot& snapshot);
    // The same for a device or an external hub; a hub's label is hubLabel's.
    WnResult collectSnapshot(ReportTarget target, DeviceSnapshot& snapshot);

    // The label of external hub `index` (in externalHubs()), made as a
    // device's label is made: its product string in English and its IDs, or
    // its IDs alone. Asks the hub's parent for the string; the open's error,
    // or 55 for an index beyond the hub list.
    WnResult hubLabel(std::size_t index, std::u16string& label);

    // The serial number of a device or external hub: the string its device
    // descriptor's iSerialNumber names, in English, asked of its parent as a
    // label's product string is (on Linux, without access to the device,
    // the kernel's copy answers). 232 when iSerialNumber is 0, 55 for an
    // index beyond the list, else the failing request's code.
    WnResult serialNumber(ReportTarget target, std::u16string& serial);

    // The description of a node's device node: a host controller's through
    // its driver key, an external hub's or a device's (`index`
    // in its list) through the driver key of its port. Empty when none is
    // found; a failing request's code, 55 for an index beyond the list.
    WnResult nodeDescription(NodeKind kind, std::size_t index, std::u16string& description);

    // The descriptor set of the configuration a device or external hub is
    // in (the one whose bConfigurationValue the enumeration read), asked of
    // its parent as a report asks for it. 232 when it is not configured or
    // no configuration has that value, or the first failing request's code.
    WnResult activeConfiguration(ReportTarget target, std::vector<std::uint8_t>& set);

    // The lists, in enumeration order; a node's ordinal is its position + 1.
    const std::vector<UsbHostControllerInfo>& hostControllers() const { return hostControllers_; }
    const std::vector<UsbRootHubInfo>& rootHubs() const { return rootHubs_; }
    const std::vector<UsbExHubInfo>& externalHubs() const { return externalHubs_; }
    const std::vector<UsbDeviceInfo>& devices() const { return devices_; }

    // Appends a node to the list of its class: its ordinal becomes the last
    // node's ordinal + 1 (1 for an empty list). Returns that ordinal. Used by
    // the enumeration; a caller may also build a tree by hand this way.
    std::int32_t append(const UsbHostControllerInfo& node);
    std::int32_t append(const UsbRootHubInfo& node);
    std::int32_t append(const UsbExHubInfo& node);
    std::int32_t append(const UsbDeviceInfo& node);

    // A copy of the node's parent, or null for a host controller, for no
    // node, for an unknown kind and for a parent the lists do not hold.
    std::unique_ptr<UsbBaseNodeInfo> parentOf(const UsbBaseNodeInfo* node) const;

    // The string-scan state, as the last scan left it.
    const StringScanState& scanState() const { return scan_; }

private:
    WnResult walkHub(NodeKind parentKind, WnDevice& parent, std::uint32_t port,
                     std::int32_t parentOrdinal, const PortConnection* connection = nullptr);
    // The identity of a node on port `port` of a root or external hub.
    UsbNodeIdentity identityOnPort(NodeKind parentKind, std::int32_t parentOrdinal,
                                   std::uint32_t port, NodeIdentity platform,
                                   const PortConnection* connection) const;
    // A label as deviceLabel makes it: from the platform's copy of the
    // product string when the options say so and it has one.
    std::u16string labelFromConnection(WnDevice& hub, std::uint32_t port,
                                       const PortConnection& connection,
                                       const NodeIdentity& platform) const;
    // The identity parts the options ask for.
    IdentityParts identityParts() const;
    WnResult walkPorts(WnDevice& hub, NodeKind hubKind, std::int32_t hubOrdinal,
                       std::int32_t numberOfPorts);
    // A device that is opened on this topology's backend.
    PlatformBackend* backendOrNull() const { return backend_.get(); }
    void collectDevicePart(WnDevice& hub, const UsbBaseNodeInfo& device, std::u16string label,
                           DeviceSnapshot& snapshot);
    WnResult climb(std::unique_ptr<UsbBaseNodeInfo> current, std::u16string label,
                   DeviceSnapshot& snapshot);

    std::vector<UsbHostControllerInfo> hostControllers_;
    std::vector<UsbRootHubInfo> rootHubs_;
    std::vector<UsbExHubInfo> externalHubs_;
    std::vector<UsbDeviceInfo> devices_;
    std::shared_ptr<PlatformBackend> backend_;
    StringScanState scan_;
    ReportWriter reportWriter_;
    EnumerationOptions options_;
};

}  // namespace kavrolen
