// SPDX-License-Identifier: Apache-2.0
// The walk of controllers, hubs and ports, the device labels, what each kind
// of failure leaves out, and the device list queries.
#include <gtest/gtest.h>

#include "scripted_usb_model.h"
#include "test_support.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::deviceDescriptor;
using test::u8;

// Controller A: root hub rootA with four ports
//   1: "Mouse" (046D:C077)
//   2: hub1 (3 ports): 1: hub2 (2 ports): 2: a device without product string
//                      2: hub0 (no ports)
//                      3: a device whose product string exists only in 0x0407
//   3: empty
//   4: a device that failed enumeration (all-zero device descriptor)
// Controller B: root hub rootB with one port: 1: "Pad" (FFFF:0042)
void buildTree(test::ScriptedUsbModel& m) {
    m.addController("hcA", "rootA", 4, "Controller A");
    m.addDevice("rootA", 1,
                deviceDescriptor({.idVendor = 0x046D, .idProduct = 0xC077, .iProduct = 2}));
    m.addString("rootA", 1, 2, 0x0409, u"Mouse");
    m.addHub("rootA", 2, "hub1", 3, "Hub one");
    m.addHub("hub1", 1, "hub2", 2);
    m.addDevice("hub2", 2, deviceDescriptor({.idVendor = 0x1234, .idProduct = 0xABCD}));
    m.addHub("hub1", 2, "hub0", 0);
    m.addDevice("hub1", 3,
                deviceDescriptor({.idVendor = 0x4B5A, .idProduct = 0x0001, .iProduct = 1}));
    m.addString("hub1", 3, 1, 0x0407, u"Nur deutsch");
    m.port("rootA", 4).connection.connectionStatus = 2;
    m.addController("hcB", "rootB", 1);
    m.addDevice("rootB", 1,
                deviceDescriptor({.idVendor = 0xFFFF, .idProduct = 0x0042, .iProduct = 3}));
    m.addString("rootB", 1, 3, 0x0409, u"Pad");
}

std::vector<std::string> labelsOf(const UsbTopology& topology) {
    std::vector<std::string> labels;
    for (const UsbDeviceInfo& device : topology.devices()) {
        labels.push_back(u8(device.name));
    }
    return labels;
}

const char* const kMouse = "Mouse (VID=0x046D PID=0xC077)";
const char* const kNoProduct = "USB\\Vendor_1234_Product_ABCD";
const char* const kGermanOnly = "USB\\Vendor_4B5A_Product_0001";
const char* const kFailed = "USB\\Vendor_0000_Product_0000";
const char* const kPad = "Pad (VID=0xFFFF PID=0x0042)";

TEST(Enumeration, DepthFirstPortAscendingWithLabelsAndParents) {
    test::ScriptedStack stack;
    buildTree(*stack.model);
    UsbTopology topology{stack.backend};
    EXPECT_EQ(topology.enumerate(), 0u);

    EXPECT_EQ(labelsOf(topology),
              (std::vector<std::string>{kMouse, kNoProduct, kGermanOnly, kFailed, kPad}));

    struct Parent {
        NodeKind kind;
        std::int32_t ordinal, port;
    };
    constexpr NodeKind kRoot = NodeKind::RootHub;
    constexpr NodeKind kHub = NodeKind::ExternalHub;
    const Parent parents[] = {
        {kRoot, 1, 1}, {kHub, 2, 2}, {kHub, 1, 3}, {kRoot, 1, 4}, {kRoot, 2, 1}};
    for (std::size_t i = 0; i < 5; ++i) {
        const UsbDeviceInfo& d = topology.devices()[i];
        EXPECT_EQ(d.ordinal, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(d.getParentKind(), parents[i].kind) << i;
        EXPECT_EQ(d.getParentOrdinal(), parents[i].ordinal) << i;
        EXPECT_EQ(d.getPortNumber(), parents[i].port) << i;
    }

    ASSERT_EQ(topology.hostControllers().size(), 2u);
    EXPECT_EQ(topology.hostControllers()[1].name, u"hcB");
    ASSERT_EQ(topology.rootHubs().size(), 2u);
    EXPECT_EQ(topology.rootHubs()[0].name, u"\\\\.\\rootA");
    EXPECT_EQ(topology.rootHubs()[0].numberOfPorts, 4);
    EXPECT_EQ(topology.rootHubs()[1].hostControllerOrdinal, 2);

    // Every hub precedes the hubs below it; hub0 has its node and no children.
    ASSERT_EQ(topology.externalHubs().size(), 3u);
    const UsbExHubInfo& hub1 = topology.externalHubs()[0];
    const UsbExHubInfo& hub2 = topology.externalHubs()[1];
    const UsbExHubInfo& hub0 = topology.externalHubs()[2];
    EXPECT_EQ(hub1.name, u"\\\\.\\hub1");
    EXPECT_EQ(hub1.parentKind, NodeKind::RootHub);
    EXPECT_EQ(hub1.parentOrdinal, 1);
    EXPECT_EQ(hub1.portNumber, 2);
    EXPECT_EQ(hub1.numberOfPorts, 3);
    EXPECT_EQ(hub2.name, u"\\\\.\\hub2");
    EXPECT_EQ(hub2.parentKind, NodeKind::ExternalHub);
    EXPECT_EQ(hub2.parentOrdinal, 1);
    EXPECT_EQ(hub2.portNumber, 1);
    EXPECT_EQ(hub0.name, u"\\\\.\\hub0");
    EXPECT_EQ(hub0.numberOfPorts, 0);
    EXPECT_TRUE(stack.model->logged("conninfo hub0").empty());

    // The label's string is asked for in English only, whatever the device
    // offers; a device without iProduct is not asked at all.
    EXPECT_EQ(stack.model->logged("desc hub1 3"),
              std::vector<std::string>{"desc hub1 3 0301 0409 len 255"});
    EXPECT_TRUE(stack.model->logged("desc hub2").empty());
}

TEST(Enumeration, WhatEachFailureLeavesOut) {
    struct Case {
        const char* name;
        const char* failure;
        WnResult result;
        std::vector<std::string> labels;
        std::size_t controllers, rootHubs, externalHubs;
    };
    const Case cases[] = {
        // A controller that cannot be opened stays without a root hub, and
        // the next controller is still enumerated.
        {"controller open", "open hcA", wn_error::kAccessDenied, {kPad}, 2, 1, 0},
        {"root hub name", "roothub hcA", wn_error::kSuccess, {kPad}, 2, 1, 0},
        {"root hub open", "open \\\\.\\rootA", wn_error::kSuccess, {kPad}, 2, 1, 0},
        {"hub name", "connname rootA 2", wn_error::kSuccess, {kMouse, kFailed, kPad}, 2, 2, 0},
        {"hub open", "open \\\\.\\hub1", wn_error::kSuccess, {kMouse, kFailed, kPad}, 2, 2, 0},
        {"hub node information",
         "nodeinfo hub1",
         wn_error::kSuccess,
         {kMouse, kFailed, kPad},
         2,
         2,
         0},
        // Only what is on hub1's port 1 is missing: hub1's later ports are
        // still walked.
        {"connection information",
         "conninfo hub1 1",
         wn_error::kSuccess,
         {kMouse, kGermanOnly, kFailed, kPad},
         2,
         2,
         2},
        {"product string",
         "desc rootA 1 0302 0409",
         wn_error::kSuccess,
         {"USB\\Vendor_046D_Product_C077", kNoProduct, kGermanOnly, kFailed, kPad},
         2,
         2,
         3},
        {"controller list", "controllers", wn_error::kGenFailure, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        test::ScriptedStack stack;
        buildTree(*stack.model);
        stack.model->fail(c.failure,
                          c.result == wn_error::kSuccess ? wn_error::kGenFailure : c.result);
        UsbTopology topology{stack.backend};
        EXPECT_EQ(topology.enumerate(), c.result) << c.name;
        EXPECT_EQ(labelsOf(topology), c.labels) << c.name;
        EXPECT_EQ(topology.hostControllers().size(), c.controllers) << c.name;
        EXPECT_EQ(topology.rootHubs().size(), c.rootHubs) << c.name;
        EXPECT_EQ(topology.externalHubs().size(), c.externalHubs) << c.name;
    }
}

TEST(Enumeration, AFailingPortIsKeptWithItsCodeAndTheNextPortsAreWalked) {
    test::ScriptedStack stack;
    buildTree(*stack.model);
    stack.model->fail("conninfo rootA 2", wn_error::kDeviceNotConnected);
    stack.model->fail("conninfo hub2 1", wn_error::kGenFailure);
    UsbTopology topology{stack.backend};
    EXPECT_EQ(topology.enumerate(), 0u);
    // hub1 (on rootA's port 2) and everything below it is gone; rootA's
    // port 4 and rootB are not.
    EXPECT_EQ(labelsOf(topology), (std::vector<std::string>{kMouse, kFailed, kPad}));
    ASSERT_EQ(topology.rootHubs().size(), 2u);
    EXPECT_EQ(topology.rootHubs()[0].failedPorts,
              (std::vector<FailedPort>{{2, wn_error::kDeviceNotConnected}}));
    EXPECT_TRUE(topology.rootHubs()[1].failedPorts.empty());
    EXPECT_TRUE(topology.externalHubs().empty());

    // On an external hub: the failed port is the hub's, the next port's
    // device is still found, and a copy of the hub keeps them.
    test::ScriptedStack second;
    buildTree(*second.model);
    second.model->fail("conninfo hub2 1", wn_error::kGenFailure);
    UsbTopology again{second.backend};
    again.enumerate();
    EXPECT_EQ(labelsOf(again),
              (std::vector<std::string>{kMouse, kNoProduct, kGermanOnly, kFailed, kPad}));
    ASSERT_EQ(again.externalHubs().size(), 3u);
    const UsbExHubInfo copy = again.externalHubs()[1];
    EXPECT_EQ(copy.name, u"\\\\.\\hub2");
    EXPECT_EQ(copy.failedPorts, (std::vector<FailedPort>{{1, wn_error::kGenFailure}}));
    EXPECT_TRUE(again.externalHubs()[0].failedPorts.empty());
}

TEST(Enumeration, ControllerWithoutRootHubKeepsLaterOrdinalsRight) {
    test::ScriptedStack stack;
    buildTree(*stack.model);
    stack.model->fail("open hcA", wn_error::kAccessDenied);
    UsbTopology topology{stack.backend};
    topology.enumerate();
    ASSERT_EQ(topology.rootHubs().size(), 1u);
    const auto controller = topology.parentOf(&topology.rootHubs()[0]);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->name, u"hcB");
}

TEST(DeviceList, QueriesAndRefresh) {
    test::ScriptedStack stack;
    UsbTopology topology{stack.backend};
    EXPECT_EQ(topology.enumerate(), 0u);  // no controller at all
    std::vector<std::u16string> labels = {u"kept"};
    std::u16string label = u"untouched";
    EXPECT_EQ(topology.listDeviceLabels(labels), wn_error::kNoData);
    EXPECT_EQ(topology.deviceLabelAt(0, label), wn_error::kNoData);
    EXPECT_EQ(labels, std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(label, u"untouched");

    buildTree(*stack.model);
    topology.enumerate();
    ASSERT_EQ(topology.listDeviceLabels(labels), 0u);
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels[0], u"kept");
    EXPECT_EQ(u8(labels[1]), kMouse);
    EXPECT_EQ(u8(labels[5]), kPad);
    EXPECT_EQ(topology.deviceLabelAt(2, label), 0u);
    EXPECT_EQ(u8(label), kGermanOnly);
    label = u"untouched";
    EXPECT_EQ(topology.deviceLabelAt(5, label), wn_error::kDevNotExist);
    EXPECT_EQ(label, u"untouched");

    // A refresh finds the same devices in the same order, numbered afresh.
    topology.clear();
    topology.enumerate();
    std::vector<std::u16string> again;
    ASSERT_EQ(topology.listDeviceLabels(again), 0u);
    EXPECT_EQ(again, std::vector<std::u16string>(labels.begin() + 1, labels.end()));
    EXPECT_EQ(topology.devices()[0].ordinal, 1);
    EXPECT_EQ(topology.externalHubs()[0].ordinal, 1);
}

}  // namespace
}  // namespace kavrolen
