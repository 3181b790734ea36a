// SPDX-License-Identifier: Apache-2.0
// The node classes and the lists of UsbTopology: ordinals, parents, copies.
#include "usb/usb_nodes.h"

#include <gtest/gtest.h>

#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

UsbRootHubInfo rootHubOf(std::int32_t controller) {
    UsbRootHubInfo hub;
    hub.name = u"root" + std::u16string(1, static_cast<char16_t>(u'0' + controller));
    hub.hostControllerOrdinal = controller;
    return hub;
}

TEST(UsbTopologyLists, AppendNumbersFromOneAndParentOfFollowsTheOrdinals) {
    UsbTopology topology;
    for (int i = 0; i < 2; ++i) {
        UsbHostControllerInfo controller;
        controller.name = i == 0 ? u"hc-a" : u"hc-b";
        EXPECT_EQ(topology.append(controller), i + 1);
    }
    EXPECT_EQ(topology.append(rootHubOf(1)), 1);
    EXPECT_EQ(topology.append(rootHubOf(2)), 2);
    for (int i = 1; i <= 5; ++i) {
        UsbExHubInfo hub;
        hub.name = u"hub" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        hub.parentKind = NodeKind::RootHub;
        hub.parentOrdinal = 2;
        hub.portNumber = i;
        EXPECT_EQ(topology.append(hub), i);
    }
    UsbDeviceInfo device;
    device.name = u"device";
    device.parentKind = NodeKind::ExternalHub;
    device.parentOrdinal = 5;
    device.portNumber = 3;
    topology.append(device);

    const auto controller = topology.parentOf(&topology.rootHubs()[1]);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->kind, NodeKind::HostController);
    EXPECT_EQ(controller->name, u"hc-b");
    EXPECT_EQ(controller->ordinal, 2);

    const UsbDeviceInfo& stored = topology.devices()[0];
    EXPECT_EQ(stored.getParentKind(), NodeKind::ExternalHub);
    EXPECT_EQ(stored.getParentOrdinal(), 5);
    EXPECT_EQ(stored.getPortNumber(), 3);
    const auto hub = topology.parentOf(&stored);
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->kind, NodeKind::ExternalHub);
    EXPECT_EQ(hub->name, u"hub5");
    const auto root = topology.parentOf(hub.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"root2");
    EXPECT_EQ(root->getParentOrdinal(), 2);  // the copy keeps the root hub's own fields

    EXPECT_FALSE(topology.parentOf(controller.get()));
    EXPECT_FALSE(topology.parentOf(nullptr));
    UsbDeviceInfo orphan = device;
    orphan.parentKind = NodeKind::Device;  // a device is never a parent
    EXPECT_FALSE(topology.parentOf(&orphan));
    orphan.parentKind = NodeKind::ExternalHub;
    orphan.parentOrdinal = 6;  // beyond the list
    EXPECT_FALSE(topology.parentOf(&orphan));
    UsbBaseNodeInfo bare;
    EXPECT_FALSE(topology.parentOf(&bare));

    topology.clear();
    EXPECT_TRUE(topology.hostControllers().empty());
    EXPECT_TRUE(topology.devices().empty());
    EXPECT_EQ(topology.append(rootHubOf(1)), 1);  // numbering starts again
}

TEST(UsbNodes, CopiesResetAndSelfAssignment) {
    UsbExHubInfo hub;
    hub.name = u"\\\\.\\hub";
    hub.ordinal = 4;
    hub.parentKind = NodeKind::RootHub;
    hub.parentOrdinal = 1;
    hub.numberOfPorts = 7;
    hub.portNumber = 3;
    UsbExHubInfo copy(hub);
    EXPECT_EQ(copy.kind, NodeKind::ExternalHub);
    EXPECT_EQ(copy.ordinal, 4);
    EXPECT_EQ(copy.name, hub.name);
    EXPECT_EQ(copy.getParentKind(), NodeKind::RootHub);
    EXPECT_EQ(copy.getParentOrdinal(), 1);
    EXPECT_EQ(copy.numberOfPorts, 7);
    EXPECT_EQ(copy.getPortNumber(), 3);

    copy.assign(copy);
    EXPECT_EQ(copy.name, hub.name);
    EXPECT_EQ(copy.numberOfPorts, 7);

    EXPECT_EQ(copy.reset(), 0);
    EXPECT_EQ(copy.kind, NodeKind::ExternalHub);
    EXPECT_EQ(copy.ordinal, 0);
    EXPECT_TRUE(copy.name.empty());
    EXPECT_EQ(copy.getParentOrdinal(), 0);
    EXPECT_EQ(copy.numberOfPorts, 0);

    const UsbRootHubInfo root = rootHubOf(2);
    EXPECT_EQ(root.getParentKind(), NodeKind::HostController);
    EXPECT_EQ(root.getPortNumber(), 0);
    UsbHostControllerInfo controller;
    EXPECT_EQ(controller.kind, NodeKind::HostController);
    EXPECT_EQ(controller.getParentOrdinal(), 0);
    EXPECT_EQ(UsbBaseNodeInfo().kind, NodeKind::None);
}

}  // namespace
}  // namespace kavrolen
