// SPDX-License-Identifier: Apache-2.0
// The climb from a device to its controller and what each failing request
// leaves in the snapshot.
#include <gtest/gtest.h>

#include <functional>

#include "scripted_usb_model.h"
#include "test_support.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::deviceDescriptor;
using test::hexBytes;
using test::u8;

const auto kConfiguration1 = hexBytes("09 02 12 00 01 01 00 80 32  09 04 00 00 00 FF 00 00 00");
const auto kConfiguration2 = hexBytes("09 02 09 00 00 02 00 80 32");
const auto kOtherSpeed = hexBytes("09 07 09 00 00 01 00 80 32");
const auto kQualifier = hexBytes("0A 06 00 02 00 00 00 40 01 00");

// Controller "hc" (described "The controller"), root hub "root":
//   port 1: a full-speed device with two configurations
//   port 2: hub A (4 ports): port 3: hub B (2 ports): port 1: a high-speed
//           device with two configurations and one other speed configuration
void buildTree(test::ScriptedUsbModel& m) {
    m.addController("hc", "root", 4, "The controller");
    m.addDevice(
        "root", 1,
        deviceDescriptor({.idVendor = 0x1111, .idProduct = 0x2222, .bNumConfigurations = 2}), 1);
    m.setDescriptor("root", 1, 0x0200, 0, kConfiguration1);
    m.setDescriptor("root", 1, 0x0201, 0, kConfiguration2);
    m.addHub("root", 2, "hubA", 4, "Hub A");
    m.addHub("hubA", 3, "hubB", 2, "Hub B");
    auto& high = m.addDevice(
        "hubB", 1,
        deviceDescriptor({.idVendor = 0x3333, .idProduct = 0x4444, .bNumConfigurations = 2}), 2);
    high.connection.deviceAddress = 7;
    high.connection.currentConfigurationValue = 1;
    high.connection.numberOfOpenPipes = 3;
    m.setDescriptor("hubB", 1, 0x0200, 0, kConfiguration1);
    m.setDescriptor("hubB", 1, 0x0201, 0, kConfiguration2);
    m.setDescriptor("hubB", 1, 0x0600, 0, kQualifier);
    m.setDescriptor("hubB", 1, 0x0700, 0, kOtherSpeed);
}

constexpr std::size_t kFullSpeed = 0;
constexpr std::size_t kHighSpeed = 1;

std::vector<std::string> hubPathOf(const DeviceSnapshot& s) {
    std::vector<std::string> path;
    for (const HubPathEntry& entry : s.hubPath) {
        path.push_back(u8(entry.description));
    }
    return path;
}

struct Collection : ::testing::Test {
    test::ScriptedStack stack;
    UsbTopology topology{stack.backend};
    void SetUp() override {
        buildTree(*stack.model);
        ASSERT_EQ(topology.enumerate(), 0u);
        ASSERT_EQ(topology.devices().size(), 2u);
        stack.model->log.clear();
    }
};

TEST_F(Collection, HighSpeedDeviceBehindTwoHubs) {
    DeviceSnapshot s;
    ASSERT_EQ(topology.collectSnapshot(kHighSpeed, s), 0u);
    EXPECT_EQ(u8(s.hostControllerDescription), "The controller");
    EXPECT_EQ(u8(s.rootHubLabel), "RootHub");
    EXPECT_EQ(hubPathOf(s), (std::vector<std::string>{"Hub B", "Hub A"}));
    EXPECT_EQ(u8(s.deviceLabel), "USB\\Vendor_3333_Product_4444");
    EXPECT_EQ(s.connection.ConnectionStatus, 1u);
    EXPECT_EQ(s.connection.DeviceAddress, 7);
    EXPECT_EQ(s.connection.DeviceIsHub, 0);
    EXPECT_EQ(s.connection.Speed, 2);
    EXPECT_EQ(s.connection.CurrentConfigurationValue, 1);
    EXPECT_EQ(s.connection.NumberOfOpenPipes, 3u);
    EXPECT_EQ(s.deviceDescriptor[8], 0x33);
    EXPECT_EQ(s.qualifierStatus, 0u);
    EXPECT_TRUE(
        std::equal(s.qualifierDescriptor.begin(), s.qualifierDescriptor.end(), kQualifier.begin()));
    ASSERT_EQ(s.configurations.size(), 3u);  // the configurations first, then the other speed one
    EXPECT_EQ(s.configurations[0].data, kConfiguration1);
    EXPECT_EQ(s.configurations[0].length, kConfiguration1.size());
    EXPECT_EQ(s.configurations[1].data, kConfiguration2);
    EXPECT_EQ(s.configurations[2].data, kOtherSpeed);
    ASSERT_FALSE(s.strings.empty());
    EXPECT_EQ(s.strings[0].index, 0);  // the scan ran
    // At most one device is open at a time, and the climb opens the device's
    // hub, hub B's parent, hub A's parent and last the controller.
    EXPECT_EQ(stack.model->logged("open"),
              (std::vector<std::string>{"open \\\\.\\hubB", "open \\\\.\\hubA", "open \\\\.\\root",
                                        "open hc"}));
}

TEST_F(Collection, FullSpeedDeviceOnARootPort) {
    DeviceSnapshot s;
    ASSERT_EQ(topology.collectSnapshot(kFullSpeed, s), 0u);
    EXPECT_TRUE(s.hubPath.empty());
    EXPECT_EQ(u8(s.rootHubLabel), "RootHub");
    EXPECT_EQ(s.configurations.size(), 2u);
    EXPECT_EQ(s.qualifierStatus, 0u);
    EXPECT_EQ(s.qualifierDescriptor, (std::array<std::uint8_t, 10>{}));
    EXPECT_TRUE(stack.model->logged("desc root 1 0600").empty());
    EXPECT_TRUE(stack.model->logged("desc root 1 07").empty());
}

TEST_F(Collection, ResultCodes) {
    DeviceSnapshot s;
    s.deviceLabel = u"untouched";
    EXPECT_EQ(topology.collectSnapshot(2, s), wn_error::kDevNotExist);
    EXPECT_EQ(u8(s.deviceLabel), "untouched");
    UsbTopology empty;
    EXPECT_EQ(empty.collectSnapshot(0, s), wn_error::kNoData);
    EXPECT_EQ(u8(s.deviceLabel), "untouched");
}

TEST(CollectionOfAnUnknownKind, EndsWithWhatWasCollected) {
    test::ScriptedStack stack;
    buildTree(*stack.model);
    UsbTopology topology{stack.backend};
    UsbHostControllerInfo controller;
    controller.name = u"hc";
    topology.append(controller);
    UsbRootHubInfo root;
    root.name = u"\\\\.\\root";
    root.hostControllerOrdinal = 1;
    root.kind = static_cast<NodeKind>(9);  // no kind the climb knows
    topology.append(root);
    UsbDeviceInfo device;
    device.name = u"by hand";
    device.parentKind = NodeKind::RootHub;
    device.parentOrdinal = 1;
    device.portNumber = 1;
    topology.append(device);

    DeviceSnapshot s;
    EXPECT_EQ(topology.collectSnapshot(0, s), wn_error::kInvalidFunction);
    EXPECT_EQ(u8(s.deviceLabel), "by hand");
    EXPECT_EQ(s.configurations.size(), 2u);
    EXPECT_TRUE(s.rootHubLabel.empty());
    EXPECT_TRUE(s.hostControllerDescription.empty());
}

TEST_F(Collection, EveryFailingStepLeavesOnlyItsPartEmpty) {
    using Check = std::function<void(const DeviceSnapshot&)>;
    const auto deviceStaysEmpty = [](const DeviceSnapshot& s) {
        EXPECT_EQ(s.connection.ConnectionStatus, 0u);
        EXPECT_EQ(s.deviceDescriptor, (std::array<std::uint8_t, 18>{}));
        EXPECT_TRUE(s.configurations.empty());
        EXPECT_TRUE(s.strings.empty());
        EXPECT_EQ(hubPathOf(s), (std::vector<std::string>{"Hub B", "Hub A"}));
        EXPECT_EQ(u8(s.hostControllerDescription), "The controller");
    };
    const auto controllerUndescribed = [](const DeviceSnapshot& s) {
        EXPECT_TRUE(s.hostControllerDescription.empty());
        EXPECT_EQ(u8(s.rootHubLabel), "RootHub");
        EXPECT_EQ(s.configurations.size(), 3u);
    };
    struct Case {
        const char* failure;
        Check check;
    };
    const Case cases[] = {
        {"open \\\\.\\hubB",
         [&](const DeviceSnapshot& s) {
             EXPECT_TRUE(s.deviceLabel.empty());
             deviceStaysEmpty(s);
         }},
        {"conninfo hubB 1",
         [&](const DeviceSnapshot& s) {
             EXPECT_EQ(u8(s.deviceLabel), "USB\\Vendor_3333_Product_4444");
             deviceStaysEmpty(s);
         }},
        {"desc hubB 1 0200 0000",
         [](const DeviceSnapshot& s) {
             ASSERT_EQ(s.configurations.size(), 3u);
             EXPECT_EQ(s.configurations[0].status, wn_error::kGenFailure);
             EXPECT_FALSE(s.configurations[0].data);
             EXPECT_EQ(s.configurations[1].data, kConfiguration2);
             EXPECT_EQ(s.configurations[2].data, kOtherSpeed);
         }},
        {"desc hubB 1 0600 0000",
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(s.qualifierStatus, wn_error::kGenFailure);
             EXPECT_EQ(s.qualifierDescriptor, (std::array<std::uint8_t, 10>{}));
             EXPECT_EQ(s.configurations.size(), 2u);  // no other speed entries
         }},
        {"open \\\\.\\hubA",  // hub B's parent: hub B gets no entry
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(hubPathOf(s), std::vector<std::string>{"Hub A"});
             EXPECT_EQ(s.configurations.size(), 3u);
         }},
        {"conninfo hubA 3",
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(hubPathOf(s), std::vector<std::string>{"Hub A"});
         }},
        {"connkey hubA 3",
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(hubPathOf(s), (std::vector<std::string>{"", "Hub A"}));
         }},
        {"lookup key:hubA 3",
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(hubPathOf(s), (std::vector<std::string>{"", "Hub A"}));
         }},
        {"open hc", controllerUndescribed},
        {"hcdkey hc", controllerUndescribed},
        {"lookup hcd:hc", controllerUndescribed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        stack.model->failures.clear();
        stack.model->fail(c.failure, wn_error::kGenFailure);
        DeviceSnapshot s;
        EXPECT_EQ(topology.collectSnapshot(kHighSpeed, s), 0u);
        c.check(s);
    }
}

TEST_F(Collection, ADeviceUnpluggedAfterTheEnumeration) {
    auto& port = stack.model->port("hubB", 1);
    port.connection = PortConnection{};  // no device connected, zero descriptor
    port.connection.deviceAddress = 9;
    DeviceSnapshot s;
    ASSERT_EQ(topology.collectSnapshot(kHighSpeed, s), 0u);
    EXPECT_EQ(s.connection.ConnectionStatus, 0u);
    EXPECT_EQ(s.connection.DeviceAddress, 9);
    EXPECT_EQ(s.deviceDescriptor, (std::array<std::uint8_t, 18>{}));
    EXPECT_TRUE(s.configurations.empty());
}

}  // namespace
}  // namespace kavrolen
