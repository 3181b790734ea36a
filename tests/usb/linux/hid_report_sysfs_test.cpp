// SPDX-License-Identifier: Apache-2.0
// The HID report descriptor on Linux: the kernel's copy below the interface
// without root, the device asked through usbfs when no HID driver holds one.
#include "usb/linux/hid_report_sysfs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "fake_usb_tree.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/seam/platform_backend.h"

namespace kavrolen {
namespace {

using test::FakeDevice;

struct LinuxHidReport : ::testing::Test {
    test::FakeUsbTree tree;
    std::shared_ptr<test::FakeUsbfs> usbfs = std::make_shared<test::FakeUsbfs>();
    std::shared_ptr<LinuxUsbStackModel> model;
    std::shared_ptr<PlatformBackend> scoped;
    std::optional<WnDevice> root;

    const std::vector<std::uint8_t> kernelCopy = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0};

    void SetUp() override {
        tree.addController("0000:00:14.0", 1, 4);
        FakeDevice device;
        device.descriptors =
            test::join({test::deviceDescriptor({.idVendor = 0x4B58, .idProduct = 0x0C31}),
                        test::configurationSet(1, 0,
                                               {test::interfaceDescriptor(0, 0, 0, 3, 0),
                                                test::interfaceDescriptor(1, 0, 0, 3, 0),
                                                test::interfaceDescriptor(10, 0, 0, 3, 0)})});
        device.devnum = 5;
        device.interfaces = {{0, 0, 0, {}}, {1, 0, 0, {}}, {10, 0, 0, {}}};
        tree.addDevice("1-2", device);
        // HID devices below interfaces 0 and 10; interface 1 has none bound.
        for (const char* interface : {"1-2:1.0", "1-2:1.10"}) {
            const std::string hid = std::string(interface) + "/0003:4B58:0C31.000A";
            std::filesystem::create_directories(tree.folder("1-2") + "/" + hid);
            tree.writeBytes("1-2", hid + "/report_descriptor", kernelCopy);
        }
        model = std::make_shared<LinuxUsbStackModel>(tree.sysRoot(), tree.devRoot(), usbfs,
                                                     std::make_shared<test::FakeHardwareNames>());
        scoped = std::make_shared<HubDriverBackend>(model);
        root.emplace(scoped.get());
        ASSERT_EQ(root->open(u"\\\\.\\usb1"), 0u);
    }

    WnResult ask(std::uint16_t interfaceNumber, std::vector<std::uint8_t>& data) {
        return test::requestDescriptor(*root, 2, 0x2200, interfaceNumber, 7, data);
    }
};

TEST_F(LinuxHidReport, TheKernelsCopyNeedsNoTransfer) {
    std::vector<std::uint8_t> data;
    ASSERT_EQ(ask(0, data), 0u);
    EXPECT_EQ(data, kernelCopy);
    ASSERT_EQ(ask(10, data), 0u);
    EXPECT_EQ(data, kernelCopy);
    EXPECT_TRUE(usbfs->calls.empty());
}

TEST_F(LinuxHidReport, WithoutAHidDriverTheInterfaceIsAsked) {
    const std::string node = tree.devRoot() + "/bus/usb/001/005";
    const std::vector<std::uint8_t> fromDevice = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    usbfs->replies[{node, 0x2200, 1}] = fromDevice;
    std::vector<std::uint8_t> data;
    // Interface 1 only: the folder of interface 10 is not one of interface 1.
    ASSERT_EQ(ask(1, data), 0u);
    EXPECT_EQ(data, fromDevice);
    ASSERT_EQ(usbfs->calls.size(), 1u);
    EXPECT_EQ(usbfs->calls[0].wValue, 0x2200);
    EXPECT_EQ(usbfs->calls[0].wIndex, 1);
    EXPECT_EQ(usbfs->calls[0].wLength, 7);

    // A normal user cannot send it: access denied, as for the qualifier (the
    // next enumeration opens the node again).
    usbfs->openError[node] = EACCES;
    model->refresh();
    EXPECT_EQ(ask(1, data), wn_error::kAccessDenied);
}

TEST(SysfsHidReport, NoInterfaceFolderNoHidDevice) {
    std::vector<std::uint8_t> data = {1};
    EXPECT_EQ(readSysfsHidReportDescriptor("/nonexistent-folder", "1-2", 0, data), ENOENT);
    EXPECT_EQ(data, std::vector<std::uint8_t>{1});
}

}  // namespace
}  // namespace kavrolen
