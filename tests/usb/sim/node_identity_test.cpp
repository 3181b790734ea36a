// SPDX-License-Identifier: Apache-2.0
// The identity of every node of an enumerated simulated stack (port paths,
// bus and device numbers, kernel names, drivers), hubs' labels and reports,
// and what a capture keeps of identities.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "usb/seam/wn_device.h"
#include "usb/serial_masking_model.h"
#include "usb/sim/recording_stack_model.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

sim::SimulatedStack identityStack() {
    const sim::FixtureLoad load = sim::parseFixture(
        test::readSourceFile("tests/fixtures/stacks/identity_stack.json"), "identity_stack.json");
    EXPECT_TRUE(load) << load.error;
    return load ? *load.stack : sim::SimulatedStack{};
}

std::string busAndDevice(const UsbBaseNodeInfo& node) {
    const NodeIdentity& id = node.identity.platform;
    return (id.busNumber ? std::to_string(*id.busNumber) : "?") + ":" +
           (id.deviceNumber ? std::to_string(*id.deviceNumber) : "?");
}

TEST(NodeIdentity, PortPathsAndNumbersOfEveryNode) {
    const std::shared_ptr<PlatformBackend> backend = sim::makeSimulatedBackend(identityStack());
    UsbTopology topology{backend};
    ASSERT_EQ(topology.enumerate(), 0u);

    // Controller 1 has no bus number of its own: its place stands for it.
    ASSERT_EQ(topology.hostControllers().size(), 2u);
    EXPECT_EQ(topology.hostControllers()[0].identity.portPath, "usbhc1");
    EXPECT_EQ(topology.hostControllers()[1].identity.portPath, "usbhc3");
    EXPECT_EQ(topology.hostControllers()[1].identity.platform.kernelName, u"0000:00:14.0");
    EXPECT_EQ(topology.hostControllers()[1].identity.platform.driver, u"xhci_hcd");
    ASSERT_EQ(topology.rootHubs().size(), 2u);
    EXPECT_EQ(topology.rootHubs()[0].identity.portPath, "usb1");
    EXPECT_EQ(busAndDevice(topology.rootHubs()[0]), "1:?");
    EXPECT_EQ(busAndDevice(topology.rootHubs()[1]), "3:1");
    EXPECT_EQ(topology.rootHubs()[1].identity.portPath, "usb3");
    EXPECT_EQ(topology.rootHubs()[1].identity.platform.kernelName, u"usb3");

    struct Expected {
        const char* path;
        const char* numbers;
        std::uint16_t vendor, product;
    };
    const Expected hubs[] = {
        {"1-1", "1:2", 0x5A17, 0x0100},
        {"1-1.1", "1:3", 0x5A17, 0x0101},
        {"1-1.1.1", "1:4", 0x5A17, 0x0102},
    };
    ASSERT_EQ(topology.externalHubs().size(), std::size(hubs));
    for (std::size_t i = 0; i < std::size(hubs); ++i) {
        const UsbExHubInfo& hub = topology.externalHubs()[i];
        EXPECT_EQ(hub.identity.portPath, hubs[i].path);
        EXPECT_EQ(busAndDevice(hub), hubs[i].numbers) << hubs[i].path;
        EXPECT_EQ(hub.identity.idVendor(), hubs[i].vendor);
        EXPECT_EQ(hub.identity.idProduct(), hubs[i].product);
        ASSERT_TRUE(hub.identity.connection);
        EXPECT_EQ(hub.identity.connection->DeviceIsHub, 1);
    }
    // The device list keeps its order and labels; the two twins differ only
    // in their paths and numbers. The logger's device number is the
    // fixture's, not its address.
    const Expected devices[] = {
        {"1-1.1.1.1", "1:5", 0x5A17, 0x0002}, {"1-1.1.2", "1:6", 0x5A17, 0x0001},
        {"1-2", "1:7", 0x5A17, 0x0001},       {"1-4", "1:8", 0x5A17, 0x00FF},
        {"3-1", "3:9", 0x6C02, 0x0001},
    };
    ASSERT_EQ(topology.devices().size(), std::size(devices));
    for (std::size_t i = 0; i < std::size(devices); ++i) {
        const UsbDeviceInfo& device = topology.devices()[i];
        EXPECT_EQ(device.identity.portPath, devices[i].path);
        EXPECT_EQ(busAndDevice(device), devices[i].numbers) << devices[i].path;
        EXPECT_EQ(device.identity.idVendor(), devices[i].vendor);
        EXPECT_EQ(device.identity.idProduct(), devices[i].product);
    }
    EXPECT_EQ(topology.devices()[1].name, topology.devices()[2].name);
    EXPECT_EQ(topology.devices()[0].identity.connection->Speed, 0);
    EXPECT_EQ(topology.devices()[4].identity.platform.speedKbps, 10000000u);
    ASSERT_EQ(topology.devices()[0].identity.platform.interfaceDrivers.size(), 1u);
    EXPECT_EQ(topology.devices()[0].identity.platform.interfaceDrivers[0].driver, u"usbhid");

    // The identity goes with every copy of a node, and a reset empties it.
    UsbDeviceInfo copy(topology.devices()[0]);
    EXPECT_EQ(copy.identity.portPath, "1-1.1.1.1");
    copy.reset();
    EXPECT_TRUE(copy.identity.portPath.empty());
    EXPECT_FALSE(copy.identity.platform.busNumber);
}

// A backend that cannot tell identities: the paths are made from positions,
// the numbers stay unknown.
TEST(NodeIdentity, WithoutThePlatformsNumbersPathsComeFromPositions) {
    sim::SimulatedStack stack = identityStack();
    auto model = std::make_shared<sim::SimulatedUsbStack>(stack);
    class Silent : public HubDriverBackend {
    public:
        using HubDriverBackend::HubDriverBackend;
        WnResult nodeIdentity(PlatformHandle, std::uint32_t, IdentityParts,
                              NodeIdentity&) override {
            return wn_error::kNotSupported;
        }
    };
    const std::shared_ptr<PlatformBackend> backend = std::make_shared<Silent>(model);
    UsbTopology topology{backend};
    ASSERT_EQ(topology.enumerate(), 0u);
    EXPECT_EQ(topology.hostControllers()[1].identity.portPath, "usbhc2");
    EXPECT_EQ(topology.devices()[4].identity.portPath, "2-1");
    EXPECT_EQ(topology.devices()[1].identity.portPath, "1-1.1.2");
    EXPECT_EQ(busAndDevice(topology.devices()[1]), "?:?");
}

TEST(NodeIdentity, AHubsLabelAndReportComeFromItsParentsPort) {
    const std::shared_ptr<PlatformBackend> backend = sim::makeSimulatedBackend(identityStack());
    UsbTopology topology{backend};
    ASSERT_EQ(topology.enumerate(), 0u);
    std::u16string label;
    ASSERT_EQ(topology.hubLabel(1, label), 0u);
    EXPECT_EQ(label, u"Fixture Hub B (VID=0x5A17 PID=0x0101)");
    ASSERT_EQ(topology.hubLabel(2, label), 0u);  // no product string
    EXPECT_EQ(label, u"USB\\Vendor_5A17_Product_0102");
    EXPECT_EQ(topology.hubLabel(3, label), wn_error::kDevNotExist);

    // Hub C's report: its own connection and descriptors, and the path
    // through hubs B and A.
    std::u16string report;
    DeviceSnapshot snapshot;
    using Target = UsbTopology::ReportTarget;
    ASSERT_EQ(topology.buildReport({Target::Kind::ExternalHub, 2}, report, snapshot), 0u);
    const std::string text = test::u8(report);
    EXPECT_EQ(text.rfind("Information for device USB\\Vendor_5A17_Product_0102: \r\n", 0), 0u);
    EXPECT_NE(text.find("Device is hub: Yes\r\n"), std::string::npos);
    EXPECT_NE(text.find("Device adress: 0x0004\r\n"), std::string::npos);
    EXPECT_TRUE(
        text.ends_with("Fixture EHCI Controller\r\nRootHub\r\nGeneric Hub B\r\nGeneric "
                       "Hub A\r\nUSB\\Vendor_5A17_Product_0102"))
        << text;
    EXPECT_EQ(snapshot.connection.DeviceAddress, 4);
    ASSERT_EQ(snapshot.configurations.size(), 1u);
    EXPECT_EQ(topology.buildReport({Target::Kind::ExternalHub, 3}, report, snapshot),
              wn_error::kDevNotExist);

    // A device's report through the same door is the one the window shows.
    std::u16string windowReport;
    ASSERT_EQ(topology.buildDeviceReport(0, windowReport), 0u);
    ASSERT_EQ(topology.buildReport({Target::Kind::Device, 0}, report, snapshot), 0u);
    EXPECT_EQ(report, windowReport);

    std::u16string description;
    ASSERT_EQ(topology.nodeDescription(NodeKind::Device, 4, description), 0u);
    EXPECT_EQ(description, u"Fast Logger Device");
    ASSERT_EQ(topology.nodeDescription(NodeKind::HostController, 1, description), 0u);
    EXPECT_EQ(description, u"Fixture xHCI Controller");
    ASSERT_EQ(topology.nodeDescription(NodeKind::ExternalHub, 0, description), 0u);
    EXPECT_EQ(description, u"Generic Hub A");
}

TEST(NodeIdentity, ACaptureKeepsTheIdentities) {
    auto model = std::make_shared<sim::SimulatedUsbStack>(identityStack());
    auto recorder = std::make_shared<sim::RecordingUsbStackModel>(model);
    std::vector<std::string> live;
    {
        const std::shared_ptr<PlatformBackend> backend =
            std::make_shared<HubDriverBackend>(recorder);
        UsbTopology topology{backend};
        ASSERT_EQ(topology.enumerate(), 0u);
        for (const UsbDeviceInfo& d : topology.devices()) {
            live.push_back(d.identity.portPath + " " + busAndDevice(d));
        }
    }
    const std::string fixture = sim::writeFixture(recorder->recordedStack());
    const sim::FixtureLoad replay = sim::parseFixture(fixture, "capture.json");
    ASSERT_TRUE(replay) << replay.error;
    const std::shared_ptr<PlatformBackend> backend = sim::makeSimulatedBackend(*replay.stack);
    UsbTopology topology{backend};
    ASSERT_EQ(topology.enumerate(), 0u);
    std::vector<std::string> replayed;
    for (const UsbDeviceInfo& d : topology.devices()) {
        replayed.push_back(d.identity.portPath + " " + busAndDevice(d));
    }
    EXPECT_EQ(replayed, live);
    EXPECT_EQ(topology.hostControllers()[1].identity.platform.kernelName, u"0000:00:14.0");
    EXPECT_EQ(topology.devices()[4].identity.platform.speedKbps, 10000000u);
    EXPECT_EQ(topology.devices()[0].identity.platform.interfaceDrivers,
              (std::vector<InterfaceDriver>{{0, u"usbhid"}}));
}

TEST(NodeIdentity, FixtureMembersAreChecked) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"hostControllers": [{"path": "a", "busNumber": 2}, {"path": "b"}]})",
         "/hostControllers/1: bus 2 is also the bus of host controller 0"},
        {R"({"hostControllers": [{"path": "a", "busNumber": 0}]})",
         "/hostControllers/0/busNumber: bus numbers start at 1"},
        {R"({"hostControllers": [{"path": "a", "rootHub": {"name": "r", "ports": [{"device":
            {"interfaceDrivers": [{"interface": 1, "driver": "x"}, {"interface": 1,
            "driver": "y"}]}}]}}]})",
         "interfaceDrivers/1/interface: this interface is given twice"},
        {R"({"hostControllers": [{"path": "a", "deviceNumber": 3}]})",
         "/hostControllers/0/deviceNumber: unknown member"},
    };
    for (const Case& c : cases) {
        const sim::FixtureLoad load = sim::parseFixture(c.json, "f.json");
        ASSERT_FALSE(load) << c.json;
        EXPECT_NE(load.error.find(c.error), std::string::npos) << load.error;
    }
}

}  // namespace
}  // namespace kavrolen

namespace kavrolen {
namespace {

// A model that counts the string requests that reach the stack behind it.
class StringCounter : public SerialMaskingStackModel {
public:
    using SerialMaskingStackModel::SerialMaskingStackModel;
    int strings = 0;
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override {
        strings += (wValue >> 8) == 0x03 ? 1 : 0;
        return SerialMaskingStackModel::getDescriptor(hub, port, wValue, wIndex, wLength, data);
    }
};

std::vector<std::u16string> labelsOf(UsbTopology& topology) {
    std::vector<std::u16string> labels;
    (void)topology.listDeviceLabels(labels);
    for (std::size_t i = 0; i < topology.externalHubs().size(); ++i) {
        std::u16string label;
        (void)topology.hubLabel(i, label);
        labels.push_back(label);
    }
    return labels;
}

// The simulated stack's copy of a product string is its English answer, so
// labels made from it are the labels a string request gives, on every
// fixture kind of the demo and the identity stack (failed and odd answers
// among them), and none of them sends a string request.
TEST(NodeIdentity, LabelsFromThePlatformsCopyAreTheAskedLabels) {
    const sim::FixtureLoad demo = sim::demoStack();
    ASSERT_TRUE(demo) << demo.error;
    for (const sim::SimulatedStack& stack : {*demo.stack, identityStack()}) {
        auto counter =
            std::make_shared<StringCounter>(std::make_shared<sim::SimulatedUsbStack>(stack));
        counter->setPassThrough(true);
        const std::shared_ptr<PlatformBackend> backend =
            std::make_shared<HubDriverBackend>(counter);
        UsbTopology asked{backend};
        ASSERT_EQ(asked.enumerate(), 0u);
        const std::vector<std::u16string> expected = labelsOf(asked);
        ASSERT_GT(counter->strings, 0);

        counter->strings = 0;
        UsbTopology fromPlatform{backend};
        ASSERT_EQ(fromPlatform.enumerate({.labelsFromPlatform = true, .extendedIdentity = false}),
                  0u);
        EXPECT_EQ(labelsOf(fromPlatform), expected);
        // The simulated stack makes its copy from the answer itself, without
        // a request through the seam.
        EXPECT_EQ(counter->strings, 0);
    }
}

// With --mask-serials a product string that is the serial number too is
// masked in the platform's copy as in its answer.
TEST(NodeIdentity, TheCopyOfAProductStringThatIsTheSerialNumberIsMasked) {
    sim::SimulatedStack stack = identityStack();
    sim::Device* device = nullptr;
    for (auto& port : stack.hostControllers[0].rootHub->ports) {
        if (port.device && !port.hub && port.device->deviceDescriptor &&
            (*port.device->deviceDescriptor)[15] != 0) {
            device = &*port.device;
            break;
        }
    }
    ASSERT_NE(device, nullptr);
    (*device->deviceDescriptor)[16] = (*device->deviceDescriptor)[15];
    auto masking =
        std::make_shared<SerialMaskingStackModel>(std::make_shared<sim::SimulatedUsbStack>(stack));
    const std::shared_ptr<PlatformBackend> backend = std::make_shared<HubDriverBackend>(masking);
    UsbTopology asked{backend};
    ASSERT_EQ(asked.enumerate(), 0u);
    UsbTopology fromPlatform{backend};
    ASSERT_EQ(fromPlatform.enumerate({.labelsFromPlatform = true}), 0u);
    std::vector<std::u16string> labels;
    ASSERT_EQ(fromPlatform.listDeviceLabels(labels), 0u);
    std::vector<std::u16string> askedLabels;
    ASSERT_EQ(asked.listDeviceLabels(askedLabels), 0u);
    EXPECT_EQ(labels, askedLabels);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const std::u16string& l) { return l.substr(0, 2) == u"XX"; }));
}

}  // namespace
}  // namespace kavrolen
