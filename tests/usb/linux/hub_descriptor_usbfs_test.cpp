// SPDX-License-Identifier: Apache-2.0
// A hub's own descriptor on Linux: sysfs does not publish it, so the hub is
// asked through usbfs with the class-specific GET_DESCRIPTOR; a device that is
// no hub is never sent it.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "fake_usb_tree.h"
#include "test_support.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/linux/usbfs_control.h"
#include "usb/seam/platform_backend.h"
#include "usb/seam/wn_device.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::FakeDevice;

// Builds a hub whose descriptor bytes and sysfs attributes agree: class 9 in both the device and
// interface descriptor, one configuration and one interrupt endpoint. The speed goes only to sysfs
// and bcdUSB only into the bytes, so callers must pass a matching pair, such as 0x0210 with "480"
// or 0x0320 with "5000".
FakeDevice hubDevice(std::uint16_t bcdUSB, const std::string& speed, unsigned devnum) {
    FakeDevice d;
    d.descriptors = test::join(
        {test::deviceDescriptor({.bcdUSB = bcdUSB, .bDeviceClass = 0x09, .idVendor = 0xF00D}),
         test::configurationSet(
             1, 0,
             {test::interfaceDescriptor(0, 0, 1, 9, 0), test::endpointDescriptor(0x81, 3, 1)})});
    d.speed = speed;
    d.devnum = devnum;
    d.maxchild = 4;
    // Mirrors the interface descriptor above: number 0, alternate 0, one endpoint; nullopt means
    // it has no string.
    d.interfaces = {{0, 0, 1, std::nullopt}};
    return d;
}

// One controller with two buses: a high-speed hub at 1-1, a SuperSpeed hub at 2-1 and a storage
// device at 1-2 as the counterexample. Tests fill the tables of the shared usbfs, which the model
// consults too.
struct LinuxHubDescriptor : ::testing::Test {
    test::FakeUsbTree tree;
    std::shared_ptr<test::FakeUsbfs> usbfs = std::make_shared<test::FakeUsbfs>();
    std::shared_ptr<LinuxUsbStackModel> model;
    std::shared_ptr<PlatformBackend> scoped;
    // Byte 0 is the length, 9 here and 12 below; byte 1 is the type by which the last test tells
    // the two apart.
    const std::vector<std::uint8_t> kHub20 = test::hexBytes("09 29 04 09 00 32 64 00 FF");
    const std::vector<std::uint8_t> kHub30 = test::hexBytes("0C 2A 04 09 00 32 64 00 00 00 00 00");

    void SetUp() override {
        tree.addController("0000:00:14.0", 1, 4);
        tree.addController("0000:00:14.0", 2, 4);
        // The last argument becomes the node's file name: bus 1 with devnum 3 is /bus/usb/001/003,
        // and 2-1 with devnum 2 is /bus/usb/002/002.
        tree.addDevice("1-1", hubDevice(0x0210, "480", 3));
        tree.addDevice("2-1", hubDevice(0x0320, "5000", 2));
        FakeDevice stick;
        stick.descriptors =
            test::join({test::deviceDescriptor({.idVendor = 0x0781}),
                        test::configurationSet(1, 0, {test::interfaceDescriptor(0, 0, 0, 8, 0)})});
        stick.devnum = 5;
        stick.interfaces = {{0, 0, 0, std::nullopt}};
        tree.addDevice("1-2", stick);
        // Created after the tree is complete, so the first reading of sysfs finds all three
        // devices without a refresh().
        model = std::make_shared<LinuxUsbStackModel>(tree.sysRoot(), tree.devRoot(), usbfs,
                                                     std::make_shared<test::FakeHardwareNames>());
        scoped = std::make_shared<HubDriverBackend>(model);
    }
    std::string node(const char* path) { return tree.devRoot() + path; }
};

TEST(UsbfsRequestType, ClassAndRecipientByDescriptorType) {
    // The high byte of wValue is the descriptor type. 0x80 is a standard request to the device,
    // 0x81 one to an interface (HID report, 0x22), and 0xA0 a class request to the device (hub
    // types 0x29 and 0x2A).
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {
        {0x0100, 0x80}, {0x0302, 0x80}, {0x0F00, 0x80}, {0x2200, 0x81},
        {0x2900, 0xA0}, {0x2A00, 0xA0}, {0x2100, 0x80},
    };
    for (const auto& [wValue, type] : cases) {
        EXPECT_EQ(getDescriptorRequestType(wValue), type) << std::hex << wValue;
    }
}

TEST_F(LinuxHubDescriptor, TheHubIsAskedThroughUsbfs) {
    usbfs->replies[{node("/bus/usb/001/003"), 0x2900, 0}] = kHub20;
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(test::requestDescriptor(root, 1, 0x2900, 0, 71, data), 0u);
    // The request allows 71 bytes but the hub sends 9, so only that prefix is compared.
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 9), kHub20);
    ASSERT_EQ(usbfs->calls.size(), 1u);
    EXPECT_EQ(usbfs->calls[0].node, node("/bus/usb/001/003"));
    EXPECT_EQ(usbfs->calls[0].wValue, 0x2900);
    EXPECT_EQ(usbfs->calls[0].wIndex, 0);
    EXPECT_EQ(usbfs->calls[0].wLength, 71);
}

TEST_F(LinuxHubDescriptor, FailuresAndDevicesThatAreNoHub) {
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> data;
    // The stick on port 2 is no hub: refused without a transfer.
    EXPECT_EQ(test::requestDescriptor(root, 2, 0x2900, 0, 71, data), wn_error::kNotSupported);
    // An error code alone would not show that nothing was sent; the empty call list does.
    EXPECT_TRUE(usbfs->calls.empty());
    // Without access to the hub's node: 5. With it (the next enumeration
    // opens the node again), a hub that stalls: 31.
    usbfs->openError[node("/bus/usb/001/003")] = EACCES;
    EXPECT_EQ(test::requestDescriptor(root, 1, 0x2900, 0, 71, data), wn_error::kAccessDenied);
    usbfs->openError.clear();
    model->refresh();
    // This test puts nothing in replies, so the transfer itself now fails, where before the open
    // did.
    EXPECT_EQ(test::requestDescriptor(root, 1, 0x2900, 0, 71, data), wn_error::kGenFailure);
}

// The whole way: the extended report of each hub shows the descriptor the
// hub sent, the SuperSpeed one for the hub on the SuperSpeed bus; the default
// report sends nothing of the kind.
TEST_F(LinuxHubDescriptor, TheExtendedReportOfAHubShowsIt) {
    usbfs->replies[{node("/bus/usb/001/003"), 0x2900, 0}] = kHub20;
    usbfs->replies[{node("/bus/usb/002/002"), 0x2A00, 0}] = kHub30;
    UsbTopology topology{scoped};
    ASSERT_EQ(topology.enumerate(), 0u);
    ASSERT_EQ(topology.externalHubs().size(), 2u);
    // Counts only transfers whose wValue has a hub descriptor type in its high byte, so string or
    // other requests made for labels and reports do not disturb the numbers.
    const auto hubCalls = [&] {
        std::size_t n = 0;
        for (const auto& call : usbfs->calls) {
            n += (call.wValue >> 8) == 0x29 || (call.wValue >> 8) == 0x2A;
        }
        return n;
    };
    std::set<std::uint8_t> types;
    for (std::size_t index = 0; index < 2; ++index) {
        const UsbTopology::ReportTarget target{UsbTopology::ReportTarget::Kind::ExternalHub, index};
        std::u16string text;
        DeviceSnapshot plain;
        topology.setExtendedReport(false);
        ASSERT_EQ(topology.buildReport(target, text, plain), 0u);
        // Still index after the plain report, index + 1 after the extended one: 0 then 1 for the
        // first hub, 1 then 2 for the second.
        EXPECT_EQ(hubCalls(), index);
        topology.setExtendedReport(true);
        DeviceSnapshot extended;
        ASSERT_EQ(topology.buildReport(target, text, extended), 0u);
        EXPECT_EQ(hubCalls(), index + 1);
        ASSERT_TRUE(extended.hubDescriptor);
        // Read from the descriptor itself, so the loop does not depend on the order in which the
        // hubs are listed.
        const bool superSpeed = (*extended.hubDescriptor)[1] == 0x2A;
        types.insert((*extended.hubDescriptor)[1]);
        EXPECT_EQ(*extended.hubDescriptor, superSpeed ? kHub30 : kHub20);
        const std::string report = test::u8(text);
        // The leading line break keeps the plain heading from matching the tail of "SuperSpeed Hub
        // Descriptor:".
        EXPECT_NE(
            report.find(superSpeed ? "SuperSpeed Hub Descriptor:\r\n" : "\r\nHub Descriptor:\r\n"),
            std::string::npos)
            << report;
        EXPECT_NE(report.find("0x04\tbNbrPorts\r\n"), std::string::npos);
    }
    // Each pass accepts either type, so only this check proves that both were seen.
    EXPECT_EQ(types, (std::set<std::uint8_t>{0x29, 0x2A}));
}

}  // namespace
}  // namespace kavrolen
