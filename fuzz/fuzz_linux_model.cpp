// SPDX-License-Identifier: Apache-2.0
// The Linux backend's model over a sysfs tree generated from the input (see
// support/fake_sysfs.h): controllers, root hubs, hubs and devices with every
// attribute the kernel writes, missing, garbled, huge or a folder; descriptor
// files cut, random or oversized; interface and endpoint folders; usbfs
// answers and errors from the input. The enumeration, every device's and
// hub's report, the labels, descriptions and active configurations run over
// it, through the model's public interface only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_sysfs.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/topology_tree.h"
#include "usb/usb_topology.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen;
    static fuzz::FakeSysfs tree;
    fuzz::FuzzInput in(data, size);
    const bool extended = (in.byte() & 1) != 0;
    tree.build(in);
    auto usbfs = std::make_shared<fuzz::FuzzUsbfs>(in);
    auto model = std::make_shared<LinuxUsbStackModel>(tree.sysRoot(), tree.devRoot(), usbfs,
                                                      std::make_shared<fuzz::FuzzHardwareNames>());
    (void)model->limitedAccess();
    const std::shared_ptr<PlatformBackend> backend = std::make_shared<HubDriverBackend>(model);
    UsbTopology topology{backend};
    topology.setExtendedReport(extended);
    topology.enumerate();
    std::vector<std::u16string> labels;
    topology.listDeviceLabels(labels);
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        std::u16string report;
        topology.buildDeviceReport(i, report);
        std::u16string description;
        topology.nodeDescription(NodeKind::Device, i, description);
        std::vector<std::uint8_t> set;
        topology.activeConfiguration({UsbTopology::ReportTarget::Kind::Device, i}, set);
    }
    for (std::size_t i = 0; i < topology.externalHubs().size(); ++i) {
        std::u16string report;
        DeviceSnapshot snapshot;
        topology.buildReport({UsbTopology::ReportTarget::Kind::ExternalHub, i}, report, snapshot);
        std::u16string label;
        topology.hubLabel(i, label);
    }
    for (std::size_t i = 0; i < topology.hostControllers().size(); ++i) {
        std::u16string description;
        topology.nodeDescription(NodeKind::HostController, i, description);
    }
    (void)topologyTree(topology);
    return 0;
}
