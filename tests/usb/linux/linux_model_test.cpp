// SPDX-License-Identifier: Apache-2.0
// The Linux stack model against fake sysfs trees, driven through the wire
// form of the hub-driver requests (HubDriverBackend and WnDevice).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "fake_usb_tree.h"
#include "test_support.h"
#include "usb/linux/linux_errors.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/seam/wn_device.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using namespace usb_ioctl;
namespace ci = connection_information;
using test::configurationSet;
using test::deviceDescriptor;
using test::endpointDescriptor;
using test::FakeDevice;
using test::interfaceDescriptor;
using test::join;
using test::requestConnection;
using test::requestDescriptor;
using test::requestName;
using test::requestPortCount;

// A keyboard-like high-speed device with strings on every level: interface 1
// runs its alternate setting 1, whose string differs from setting 0's.
FakeDevice keyboard() {
    FakeDevice d;
    d.descriptors = join(
        {deviceDescriptor({.idVendor = 0x4B58,
                           .idProduct = 0x0C31,
                           .iManufacturer = 1,
                           .iProduct = 2,
                           .iSerialNumber = 3}),
         configurationSet(1, 4,
                          {interfaceDescriptor(0, 0, 1, 3, 5), endpointDescriptor(0x81, 3, 8),
                           interfaceDescriptor(1, 0, 0, 3, 6), interfaceDescriptor(1, 1, 2, 3, 7),
                           endpointDescriptor(0x82, 3, 8), endpointDescriptor(0x03, 3, 8)})});
    d.devnum = 5;
    d.strings = {{"manufacturer", "Logi"},
                 {"product", "USB Keyboard"},
                 {"serial", "ABC123"},
                 {"configuration", "Default"}};
    d.interfaces = {{0, 0, 1, "Keys"}, {1, 1, 2, "Media keys"}};
    return d;
}

FakeDevice hub(std::uint16_t vendor, std::uint16_t product, unsigned ports, unsigned devnum,
               const std::string& productString) {
    FakeDevice d;
    d.descriptors =
        join({deviceDescriptor(
                  {.bDeviceClass = 0x09, .idVendor = vendor, .idProduct = product, .iProduct = 1}),
              configurationSet(
                  1, 0, {interfaceDescriptor(0, 0, 1, 9, 0), endpointDescriptor(0x81, 3, 1)})});
    d.devnum = devnum;
    d.maxchild = ports;
    d.strings = {{"product", productString}};
    d.interfaces = {{0, 0, 1, std::nullopt}};
    return d;
}

FakeDevice plainDevice(const std::string& speed, unsigned devnum) {
    FakeDevice d;
    d.descriptors = join(
        {deviceDescriptor({.idVendor = 0x0781, .idProduct = 0x5581, .iProduct = 1}),
         configurationSet(1, 0,
                          {interfaceDescriptor(0, 0, 2, 8, 0), endpointDescriptor(0x81, 2, 512),
                           endpointDescriptor(0x02, 2, 512)})});
    d.speed = speed;
    d.devnum = devnum;
    d.strings = {{"product", "Stick"}};
    d.interfaces = {{0, 0, 2, std::nullopt}};
    return d;
}

// The fake stack of the tests: two buses, hubs two deep, a device with
// strings on every level.
struct LinuxStack {
    test::FakeUsbTree tree;
    std::shared_ptr<test::FakeUsbfs> usbfs = std::make_shared<test::FakeUsbfs>();
    std::shared_ptr<test::FakeHardwareNames> names = std::make_shared<test::FakeHardwareNames>();
    std::shared_ptr<LinuxUsbStackModel> model;
    std::shared_ptr<PlatformBackend> scoped;

    LinuxStack() {
        tree.addController("0000:00:14.0", 1, 4);
        tree.addController("0000:00:14.0", 2, 2);
        tree.write("usb2", "speed", "5000\n");
        tree.addDevice("1-2", keyboard());
        tree.addDevice("1-3", hub(0xF00D, 0x2514, 4, 3, "Demo Hub 4"));
        tree.addDevice("1-3.1", hub(0xF00E, 0x0608, 2, 4, "USB2.0 Hub"));
        tree.addDevice("1-3.1.2", plainDevice("12", 6));
        FakeDevice unconfigured = plainDevice("480", 7);
        unconfigured.configurationValue = "";
        unconfigured.interfaces.clear();
        tree.addDevice("1-4", unconfigured);
        tree.addDevice("2-1", plainDevice("5000", 2));
        names->entries["pci:v0000F00Dd00000C30"] = {"Example Silicon", "Demo xHCI Controller"};
        names->entries["usb:vF00Dp2514"] = {"Example Silicon", "Four-Port Hub"};
    }

    virtual ~LinuxStack() = default;

    void start() {
        model = std::make_shared<LinuxUsbStackModel>(tree.sysRoot(), tree.devRoot(), usbfs, names);
        scoped = std::make_shared<HubDriverBackend>(model);
    }

    std::string node(const char* path) { return tree.devRoot() + path; }

    // The reply of a device to GET_DESCRIPTOR through usbfs.
    void reply(const char* path, std::uint16_t wValue, std::uint16_t wIndex,
               std::vector<std::uint8_t> bytes) {
        usbfs->replies[{node(path), wValue, wIndex}] = std::move(bytes);
    }
};

struct LinuxModel : LinuxStack, ::testing::Test {};

TEST_F(LinuxModel, WalksControllersHubsAndPorts) {
    start();
    std::vector<std::u16string> paths;
    ASSERT_EQ(scoped->hostControllerPaths(paths), 0u);
    EXPECT_EQ(paths, (std::vector<std::u16string>{u"\\\\.\\usbhc1", u"\\\\.\\usbhc2"}));

    WnDevice controller{scoped.get()};
    ASSERT_EQ(controller.open(paths[0]), 0u);
    std::u16string name;
    ASSERT_EQ(requestName(controller, kGetRootHubName, 0, name), 0u);
    EXPECT_EQ(name, u"usb1");
    ASSERT_EQ(requestName(controller, kGetHcdDriverKeyName, 0, name), 0u);
    EXPECT_EQ(name, u"/devices/pci0000:00/0000:00:14.0");

    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::uint8_t ports = 0;
    ASSERT_EQ(requestPortCount(root, ports), 0u);
    EXPECT_EQ(ports, 4);

    std::vector<std::uint8_t> info;
    ASSERT_EQ(requestConnection(root, 1, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), kNoDeviceConnected);

    ASSERT_EQ(requestConnection(root, 2, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), kDeviceConnected);
    const auto keyboardBytes = keyboard().descriptors;
    EXPECT_EQ(std::vector<std::uint8_t>(info.begin() + ci::kDeviceDescriptor,
                                        info.begin() + ci::kDeviceDescriptor + 18),
              std::vector<std::uint8_t>(keyboardBytes.begin(), keyboardBytes.begin() + 18));
    EXPECT_EQ(info[ci::kSpeed], kSpeedHigh);
    EXPECT_EQ(get16(info, ci::kDeviceAddress), 5);
    EXPECT_EQ(info[ci::kCurrentConfigurationValue], 1);
    EXPECT_EQ(info[ci::kDeviceIsHub], 0);
    EXPECT_EQ(get32(info, ci::kNumberOfOpenPipes), 3u);  // the control pipe is not counted
    EXPECT_EQ(requestName(root, kGetNodeConnectionName, 2, name), 0u);
    EXPECT_EQ(name, u"");  // not a hub

    // Two hubs deep.
    ASSERT_EQ(requestConnection(root, 3, info), 0u);
    EXPECT_EQ(info[ci::kDeviceIsHub], 1);
    ASSERT_EQ(requestName(root, kGetNodeConnectionName, 3, name), 0u);
    EXPECT_EQ(name, u"1-3");
    WnDevice hub1{scoped.get()};
    ASSERT_EQ(hub1.open(u"\\\\.\\" + name), 0u);
    ASSERT_EQ(requestName(hub1, kGetNodeConnectionName, 1, name), 0u);
    EXPECT_EQ(name, u"1-3.1");
    WnDevice hub2{scoped.get()};
    ASSERT_EQ(hub2.open(u"\\\\.\\" + name), 0u);
    ASSERT_EQ(requestPortCount(hub2, ports), 0u);
    EXPECT_EQ(ports, 2);
    ASSERT_EQ(requestConnection(hub2, 2, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), kDeviceConnected);
    EXPECT_EQ(info[ci::kSpeed], kSpeedFull);
    EXPECT_EQ(get16(info, ci::kDeviceAddress), 6);

    // Ports the hub does not have.
    EXPECT_EQ(requestConnection(hub2, 3, info), wn_error::kInvalidParameter);
    EXPECT_EQ(requestConnection(hub2, 0, info), wn_error::kInvalidParameter);

    // The SuperSpeed bus.
    WnDevice superRoot{scoped.get()};
    ASSERT_EQ(superRoot.open(u"\\\\.\\usb2"), 0u);
    ASSERT_EQ(requestConnection(superRoot, 1, info), 0u);
    EXPECT_EQ(info[ci::kSpeed], kSpeedSuper);
}

TEST_F(LinuxModel, UnconfiguredDeviceHasNoConfigurationAndNoPipes) {
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> info;
    ASSERT_EQ(requestConnection(root, 4, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), kDeviceConnected);
    EXPECT_EQ(info[ci::kCurrentConfigurationValue], 0);
    EXPECT_EQ(get32(info, ci::kNumberOfOpenPipes), 0u);
    // Its configuration set is still what the kernel read.
    std::vector<std::uint8_t> data;
    ASSERT_EQ(requestDescriptor(root, 4, 0x0200, 0, 9, data), 0u);
    EXPECT_EQ(data[1], 0x02);
}

TEST_F(LinuxModel, ConfigurationSetsComeFromSysfsInTwoPasses) {
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    const auto bytes = keyboard().descriptors;
    const std::vector<std::uint8_t> set(bytes.begin() + 18, bytes.end());

    std::vector<std::uint8_t> data;
    ASSERT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, 9, data), 0u);
    EXPECT_EQ(data, std::vector<std::uint8_t>(set.begin(), set.begin() + 9));
    const std::uint16_t total = static_cast<std::uint16_t>(data[2] | data[3] << 8);
    ASSERT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, total, data), 0u);
    EXPECT_EQ(data, set);
    // Asking for more than wTotalLength gives the set and zeros after it.
    ASSERT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, total + 4, data), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + total), set);

    ASSERT_EQ(requestDescriptor(root, 2, kDeviceDescriptorValue, 0, 18, data), 0u);
    EXPECT_EQ(data, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 18));
    // A configuration index the device does not have.
    EXPECT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue | 1, 0, 9, data),
              wn_error::kGenFailure);
    EXPECT_TRUE(usbfs->calls.empty());  // sysfs answered all of it
}

TEST_F(LinuxModel, DescriptorsFileShorterThanItsTotalLength) {
    auto bytes = keyboard().descriptors;
    bytes.resize(18 + 9 + 9 + 7 + 4);  // ends inside the second interface descriptor
    tree.writeBytes("1-2", "descriptors", bytes);
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> info;
    ASSERT_EQ(requestConnection(root, 2, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), kDeviceConnected);

    std::vector<std::uint8_t> data;
    ASSERT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, 9, data), 0u);
    const std::uint16_t total = static_cast<std::uint16_t>(data[2] | data[3] << 8);
    EXPECT_EQ(total, keyboard().descriptors.size() - 18);
    EXPECT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, total, data),
              wn_error::kGenFailure);
    // What was kept can still be asked for.
    ASSERT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, 25, data), 0u);
    EXPECT_EQ(data[18], 7);
}

// The kernel's parser cut the set short (it keeps the descriptors before one
// that runs past the end): the whole set is asked of the device, so that its
// own bytes are seen.
TEST_F(LinuxModel, ASetTheKernelCutShortIsAskedOfTheDevice) {
    const auto whole = keyboard().descriptors;
    auto kept = whole;
    kept.resize(18 + 9 + 9 + 7 + 4);
    tree.writeBytes("1-2", "descriptors", kept);
    const std::vector<std::uint8_t> set(whole.begin() + 18, whole.end());
    reply("/bus/usb/001/005", kConfigurationDescriptorValue, 0, set);
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> data;
    const auto total = static_cast<std::uint16_t>(set.size());
    ASSERT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, total, data), 0u);
    EXPECT_EQ(data, set);
    ASSERT_EQ(usbfs->calls.size(), 1u);
    EXPECT_EQ(usbfs->calls[0].wValue, kConfigurationDescriptorValue);

    // A device that cannot be asked (no access) leaves the request failed
    // (the next enumeration opens the node again).
    usbfs->calls.clear();
    usbfs->openError[node("/bus/usb/001/005")] = EACCES;
    model->refresh();
    EXPECT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, total, data),
              wn_error::kGenFailure);
}

TEST_F(LinuxModel, StringsQualifierAndOtherSpeedAreAskedOfTheDevice) {
    reply("/bus/usb/001/005", 0x0300, 0, {4, 3, 0x09, 0x04});
    reply("/bus/usb/001/005", 0x0302, 0x0409, {6, 3, 'K', 0, 'b', 0});
    reply("/bus/usb/001/005", kDeviceQualifierValue, 0, {10, 6, 0, 2, 0, 0, 0, 64, 1, 0});
    reply("/bus/usb/001/005", kOtherSpeedConfigurationValue, 0, {9, 7, 9, 0, 0, 1, 0, 0x80, 50});
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(requestDescriptor(root, 2, 0x0300, 0, 255, data), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 4),
              (std::vector<std::uint8_t>{4, 3, 0x09, 0x04}));
    ASSERT_EQ(requestDescriptor(root, 2, 0x0302, 0x0409, 255, data), 0u);
    EXPECT_EQ(data[2], 'K');
    ASSERT_EQ(requestDescriptor(root, 2, kDeviceQualifierValue, 0, 10, data), 0u);
    EXPECT_EQ(data[1], 6);
    ASSERT_EQ(requestDescriptor(root, 2, kOtherSpeedConfigurationValue, 0, 9, data), 0u);
    EXPECT_EQ(data[1], 7);
    ASSERT_EQ(usbfs->calls.size(), 4u);
    EXPECT_EQ(usbfs->calls[1].node, node("/bus/usb/001/005"));
    EXPECT_EQ(usbfs->calls[1].wValue, 0x0302);
    EXPECT_EQ(usbfs->calls[1].wIndex, 0x0409);
    EXPECT_EQ(usbfs->calls[1].wLength, 255);

    // A string the device does not have: it stalls.
    EXPECT_EQ(requestDescriptor(root, 2, 0x0309, 0x0409, 255, data), wn_error::kGenFailure);
    // The BOS is asked of the device too.
    usbfs->calls.clear();
    reply("/bus/usb/001/005", 0x0F00, 0, {5, 0x0F, 5, 0, 0});
    ASSERT_EQ(requestDescriptor(root, 2, 0x0F00, 0, 5, data), 0u);
    EXPECT_EQ(data[1], 0x0F);
    ASSERT_EQ(usbfs->calls.size(), 1u);
    EXPECT_EQ(usbfs->calls[0].wValue, 0x0F00);
    // Descriptor types other than device, configuration, string, qualifier,
    // other-speed and BOS are never sent to the device (the HID report
    // descriptor, asked of an interface, has tests of its own in
    // hid_report_sysfs_test.cpp).
    usbfs->calls.clear();
    EXPECT_EQ(requestDescriptor(root, 2, 0x0B00, 0, 64, data), wn_error::kNotSupported);
    EXPECT_TRUE(usbfs->calls.empty());
}

TEST_F(LinuxModel, TransferErrorsBecomePlatformCodes) {
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    const std::pair<int, WnResult> cases[] = {
        {EPIPE, wn_error::kGenFailure},
        {EPROTO, wn_error::kGenFailure},
        {EILSEQ, wn_error::kGenFailure},
        {EIO, wn_error::kGenFailure},
        {EOVERFLOW, wn_error::kGenFailure},
        {ENODEV, wn_error::kFileNotFound},  // the device is still in sysfs
        {ETIMEDOUT, wn_error::kTimeout},
    };
    std::vector<std::uint8_t> data;
    for (const auto& [error, code] : cases) {
        usbfs->transferError[node("/bus/usb/001/005")] = error;
        EXPECT_EQ(requestDescriptor(root, 2, kDeviceQualifierValue, 0, 10, data), code) << error;
    }
    // A device that timed out is sent nothing more in this enumeration: its
    // next request fails at once with the same code.
    usbfs->transferError.clear();
    const std::size_t sent = usbfs->calls.size();
    EXPECT_EQ(requestDescriptor(root, 2, kStringDescriptorValue, 0x0409, 255, data),
              wn_error::kTimeout);
    EXPECT_EQ(usbfs->calls.size(), sent);
}

TEST(LinuxErrors, ErrnoTable) {
    const std::pair<int, WnResult> table[] = {
        {0, wn_error::kSuccess},           {EACCES, wn_error::kAccessDenied},
        {EPERM, wn_error::kAccessDenied},  {ENOENT, wn_error::kFileNotFound},
        {ENODEV, wn_error::kFileNotFound}, {ETIMEDOUT, wn_error::kTimeout},
        {EPIPE, wn_error::kGenFailure},    {EPROTO, wn_error::kGenFailure},
        {EILSEQ, wn_error::kGenFailure},   {EIO, wn_error::kGenFailure},
        {EINVAL, wn_error::kGenFailure},   {ENOMEM, wn_error::kGenFailure},
    };
    for (const auto& [error, code] : table) {
        EXPECT_EQ(resultFromErrno(error), code) << error;
    }
}

TEST_F(LinuxModel, DescriptionsByDriverKey) {
    start();
    std::u16string description;
    ASSERT_EQ(
        model->findDeviceDescriptionByDriverKey(u"/devices/pci0000:00/0000:00:14.0", description),
        0u);
    EXPECT_EQ(description, u"Example Silicon Demo xHCI Controller");

    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::u16string key;
    ASSERT_EQ(requestName(root, kGetNodeConnectionDriverKeyName, 3, key), 0u);
    EXPECT_EQ(key, u"/devices/pci0000:00/0000:00:14.0/usb1/1-3");
    description.clear();
    ASSERT_EQ(scoped->findDeviceDescriptionByDriverKey(key, description), 0u);
    EXPECT_EQ(description, u"Example Silicon Four-Port Hub");

    // Keys are matched without regard to case.
    description.clear();
    ASSERT_EQ(model->findDeviceDescriptionByDriverKey(u"/DEVICES/PCI0000:00/0000:00:14.0/USB1/1-3",
                                                      description),
              0u);
    EXPECT_EQ(description, u"Example Silicon Four-Port Hub");

    // Unknown to the database: the device's own product string.
    description.clear();
    ASSERT_EQ(model->findDeviceDescriptionByDriverKey(
                  u"/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.1", description),
              0u);
    EXPECT_EQ(description, u"USB2.0 Hub");
    names->entries.clear();
    description.clear();
    ASSERT_EQ(
        model->findDeviceDescriptionByDriverKey(u"/devices/pci0000:00/0000:00:14.0", description),
        0u);
    EXPECT_EQ(description, u"xHCI Host Controller");

    // A key that no device has, or one that tries to leave the tree.
    for (const char16_t* unknown : {u"/devices/pci0000:00/0000:00:15.0", u"usb1", u"",
                                    u"/devices/pci0000:00/0000:00:14.0/usb1/../../..", u"/etc"}) {
        description.clear();
        EXPECT_EQ(model->findDeviceDescriptionByDriverKey(unknown, description), 0u);
        EXPECT_EQ(description, u"");
    }
}

TEST_F(LinuxModel, WithoutAccessToTheNodeStringsComeFromTheKernelsCache) {
    start();
    EXPECT_FALSE(model->limitedAccess());
    usbfs->openError[node("/bus/usb/001/005")] = EACCES;
    EXPECT_TRUE(model->limitedAccess());

    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    struct Case {
        std::uint16_t wValue, wIndex;
        WnResult result;
        std::u16string text;  // of a string descriptor
    };
    const Case cases[] = {
        {0x0301, 0x0409, 0, u"Logi"},
        {0x0302, 0x0409, 0, u"USB Keyboard"},
        {0x0303, 0x0409, 0, u"ABC123"},
        {0x0304, 0x0409, 0, u"Default"},     // iConfiguration of the active configuration
        {0x0305, 0x0409, 0, u"Keys"},        // iInterface of interface 0
        {0x0307, 0x0409, 0, u"Media keys"},  // interface 1 runs alternate setting 1
        {0x0306, 0x0409, wn_error::kAccessDenied, u""},  // setting 1's string is not cached
        {0x0302, 0x0407, wn_error::kAccessDenied, u""},  // only 0x0409 is served
        {0x03EE, 0x0409, wn_error::kAccessDenied, u""},
        {kDeviceQualifierValue, 0, wn_error::kAccessDenied, u""},
        {kOtherSpeedConfigurationValue, 0, wn_error::kAccessDenied, u""},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data;
        ASSERT_EQ(requestDescriptor(root, 2, c.wValue, c.wIndex, 255, data), c.result)
            << std::hex << c.wValue;
        if (c.result == 0) {
            ASSERT_EQ(data[0], 2 + 2 * c.text.size()) << std::hex << c.wValue;
            EXPECT_EQ(data[1], 3);
            EXPECT_EQ(
                getName(std::vector<std::uint8_t>(data.begin() + 2, data.begin() + data[0]), 0),
                c.text);
        }
    }
    std::vector<std::uint8_t> data;
    ASSERT_EQ(requestDescriptor(root, 2, 0x0300, 0, 255, data), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 4),
              (std::vector<std::uint8_t>{4, 3, 0x09, 0x04}));
    // Descriptors still come from sysfs.
    ASSERT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, 9, data), 0u);

    // No usbfs at all counts as no access too.
    usbfs->openError.clear();
    tree.removeUsbfs();
    usbfs->openError[node("/bus/usb/001/005")] = ENOENT;
    EXPECT_TRUE(model->limitedAccess());
    ASSERT_EQ(requestDescriptor(root, 2, 0x0302, 0x0409, 255, data), 0u);
    EXPECT_EQ(data[2], 'U');
}

// The serial number a list shows needs no access to the device: the kernel's
// copy answers the English string that iSerialNumber names.
TEST_F(LinuxModel, SerialNumbersWithoutAccessComeFromTheKernelsCopy) {
    start();
    usbfs->openError[node("/bus/usb/001/005")] = EACCES;
    UsbTopology topology{scoped};
    ASSERT_EQ(topology.enumerate(), 0u);
    ASSERT_FALSE(topology.devices().empty());
    ASSERT_EQ(topology.devices()[0].identity.portPath, "1-2");
    std::u16string serial;
    EXPECT_EQ(topology.serialNumber({UsbTopology::ReportTarget::Kind::Device, 0}, serial), 0u);
    EXPECT_EQ(serial, u"ABC123");
    // A hub whose device descriptor names no serial number.
    EXPECT_EQ(topology.serialNumber({UsbTopology::ReportTarget::Kind::ExternalHub, 0}, serial),
              wn_error::kNoData);
    EXPECT_EQ(topology.serialNumber({UsbTopology::ReportTarget::Kind::Device, 99}, serial),
              wn_error::kDevNotExist);
}

// Each change to the tree is followed by refresh(), as the next enumeration
// would take it: sysfs is read once per enumeration.
TEST_F(LinuxModel, MissingAndHalfWrittenAttributes) {
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> info;

    // Without its descriptors, speed or address the device is reported as
    // attached but not enumerated; the other ports are unaffected.
    struct Case {
        const char* attribute;
        std::optional<std::string> text;  // none: the file is missing
    };
    const Case broken[] = {{"descriptors", std::nullopt},
                           {"descriptors", std::string("\x12\x01\x00", 3)},
                           {"speed", std::nullopt},
                           {"speed", std::string("")},
                           {"devnum", std::string("5x\n")}};
    for (const auto& c : broken) {
        tree.writeBytes("1-2", "descriptors", keyboard().descriptors);
        tree.write("1-2", "speed", "480\n");
        tree.write("1-2", "devnum", "5\n");
        if (c.text) {
            tree.write("1-2", c.attribute, *c.text);
        } else {
            tree.remove("1-2", c.attribute);
        }
        model->refresh();
        ASSERT_EQ(requestConnection(root, 2, info), 0u) << c.attribute;
        EXPECT_EQ(get32(info, ci::kConnectionStatus), 2u) << c.attribute;
        ASSERT_EQ(requestConnection(root, 3, info), 0u);
        EXPECT_EQ(get32(info, ci::kConnectionStatus), kDeviceConnected);
    }
    // The descriptors are gone: so are the configuration sets.
    tree.remove("1-2", "descriptors");
    model->refresh();
    std::vector<std::uint8_t> data;
    EXPECT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, 9, data),
              wn_error::kFileNotFound);
    // No address, no usbfs node to ask.
    tree.remove("1-2", "devnum");
    model->refresh();
    EXPECT_EQ(requestDescriptor(root, 2, 0x0302, 0x0409, 255, data), wn_error::kGenFailure);
    EXPECT_TRUE(usbfs->calls.empty());

    // A missing configuration value reads as unconfigured.
    tree.remove("1-3", "bConfigurationValue");
    model->refresh();
    ASSERT_EQ(requestConnection(root, 3, info), 0u);
    EXPECT_EQ(info[ci::kCurrentConfigurationValue], 0);

    // A hub whose port count cannot be read.
    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\1-3"), 0u);
    std::uint8_t ports = 0;
    tree.write("1-3", "maxchild", "4x\n");
    model->refresh();
    EXPECT_EQ(requestPortCount(hub, ports), wn_error::kGenFailure);
    EXPECT_EQ(requestConnection(hub, 1, info), wn_error::kGenFailure);
    tree.remove("1-3", "maxchild");
    model->refresh();
    EXPECT_EQ(requestPortCount(hub, ports), wn_error::kFileNotFound);
}

TEST_F(LinuxModel, VanishedDevices) {
    start();
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\1-3"), 0u);

    tree.unplug("1-2");
    model->refresh();  // the next enumeration
    std::vector<std::uint8_t> info;
    ASSERT_EQ(requestConnection(root, 2, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), kNoDeviceConnected);
    std::vector<std::uint8_t> data;
    EXPECT_EQ(requestDescriptor(root, 2, kConfigurationDescriptorValue, 0, 9, data),
              wn_error::kDeviceNotConnected);
    std::u16string name;
    EXPECT_EQ(requestName(root, kGetNodeConnectionName, 2, name), wn_error::kDeviceNotConnected);
    EXPECT_EQ(requestName(root, kGetNodeConnectionDriverKeyName, 2, name),
              wn_error::kDeviceNotConnected);

    // Unplugged in the middle of a transfer.
    usbfs->transferError[node("/bus/usb/001/004")] = ENODEV;
    usbfs->duringTransfer = [&] { tree.unplug("1-3.1"); };
    WnDevice inner{scoped.get()};
    ASSERT_EQ(inner.open(u"\\\\.\\1-3.1"), 0u);
    EXPECT_EQ(requestDescriptor(hub, 1, 0x0301, 0x0409, 255, data), wn_error::kDeviceNotConnected);
    usbfs->duringTransfer = nullptr;

    // The hub itself went away after it was opened.
    model->refresh();
    std::uint8_t ports = 0;
    EXPECT_EQ(requestPortCount(inner, ports), wn_error::kDeviceNotConnected);
    tree.unplug("1-3");
    model->refresh();
    EXPECT_EQ(requestConnection(hub, 1, info), wn_error::kDeviceNotConnected);
    EXPECT_EQ(hub.open(u"\\\\.\\1-3"), wn_error::kNotSupported);  // still open
    hub.close();
    EXPECT_EQ(hub.open(u"\\\\.\\1-3"), wn_error::kFileNotFound);

    // The other ports of the root hub carry on.
    ASSERT_EQ(requestConnection(root, 4, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), kDeviceConnected);
}

TEST_F(LinuxModel, BadNamesAreNeverOpened) {
    for (const char* stray : {"usb01", "usbx", "1-0:1.0", "0-1", "1-2..3", "x", "1-256", "usb1 "}) {
        tree.addStrayEntry(stray);
    }
    start();
    std::vector<std::u16string> paths;
    ASSERT_EQ(scoped->hostControllerPaths(paths), 0u);
    EXPECT_EQ(paths.size(), 2u);

    WnDevice device{scoped.get()};
    for (const char16_t* path :
         {u"\\\\.\\usb01", u"\\\\.\\usbx", u"\\\\.\\1-0:1.0", u"\\\\.\\1-2..3", u"\\\\.\\x",
          u"\\\\.\\..", u"\\\\.\\usb1/../usb2", u"\\\\.\\1-3/", u"\\\\.\\1-3 ", u"\\\\.\\usbhc01",
          u"\\\\.\\usbhc9", u"\\\\.\\usbhc", u"\\\\.\\1-3\u00e9", u"usb1",
          u"/sys/bus/usb/devices/usb1", u"\\\\.\\", u"\\\\.\\1-2",  // a device, not a hub
          u"\\\\.\\1-9"}) {
        EXPECT_EQ(device.open(path), wn_error::kFileNotFound) << test::u8(path);
        EXPECT_FALSE(device.isOpen());
    }
    EXPECT_EQ(device.open(u"\\\\.\\usbhc2"), 0u);
}

}  // namespace
}  // namespace kavrolen

namespace kavrolen {
namespace {

// The hardware database's names of a device's IDs travel with its identity
// to the extended report's device descriptor rows; the default report and a
// device the database does not know show the IDs alone.
TEST_F(LinuxModel, HardwareDatabaseNamesOfDevices) {
    names->entries["usb:v4B58p0C31"] = {"Example Input Devices", "Demo Keyboard K1"};
    start();
    UsbTopology topology{scoped};
    ASSERT_EQ(topology.enumerate(), 0u);
    ASSERT_GE(topology.devices().size(), 2u);
    const NodeIdentity& keyboard = topology.devices()[0].identity.platform;
    EXPECT_EQ(keyboard.vendorName, u"Example Input Devices");
    EXPECT_EQ(keyboard.productName, u"Demo Keyboard K1");
    EXPECT_TRUE(topology.devices()[1].identity.platform.vendorName.empty());
    EXPECT_EQ(topology.externalHubs()[0].identity.platform.productName, u"Four-Port Hub");

    std::u16string report;
    ASSERT_EQ(topology.buildDeviceReport(0, report), 0u);
    EXPECT_NE(report.find(u"0x4B58\tidVendor\r\n0x0C31\tidProduct\r\n"), std::u16string::npos);
    topology.setExtendedReport(true);
    ASSERT_EQ(topology.buildDeviceReport(0, report), 0u);
    EXPECT_NE(report.find(u"0x4B58\tidVendor   (Example Input Devices)\r\n"
                          u"0x0C31\tidProduct   (Demo Keyboard K1)\r\n"),
              std::u16string::npos);
}

TEST_F(LinuxModel, IdentityOfControllersHubsAndDevices) {
    FakeDevice withDriver = keyboard();
    withDriver.drivers[0] = "usbhid";
    tree.addDevice("1-3.2", withDriver);
    start();
    UsbTopology topology{scoped};
    ASSERT_EQ(topology.enumerate(), 0u);
    ASSERT_EQ(topology.hostControllers().size(), 2u);
    const NodeIdentity& controller = topology.hostControllers()[1].identity.platform;
    EXPECT_EQ(controller.busNumber, 2u);
    EXPECT_EQ(controller.kernelName, u"0000:00:14.0");
    EXPECT_EQ(controller.driver, u"xhci_hcd");
    EXPECT_EQ(topology.hostControllers()[1].identity.portPath, "usbhc2");
    const UsbNodeIdentity& root = topology.rootHubs()[1].identity;
    EXPECT_EQ(root.portPath, "usb2");
    EXPECT_EQ(root.platform.kernelName, u"usb2");
    EXPECT_EQ(root.platform.deviceNumber, 1u);
    EXPECT_EQ(root.platform.speedKbps, 5000000u);

    // Every port path is the sysfs name, with the numbers and speed of sysfs.
    struct Expected {
        const char* name;
        unsigned bus, devnum, kbps;
    };
    const Expected hubs[] = {{"1-3", 1, 3, 480000}, {"1-3.1", 1, 4, 480000}};
    ASSERT_EQ(topology.externalHubs().size(), std::size(hubs));
    for (std::size_t i = 0; i < std::size(hubs); ++i) {
        const UsbNodeIdentity& id = topology.externalHubs()[i].identity;
        EXPECT_EQ(id.portPath, hubs[i].name);
        EXPECT_EQ(test::u8(id.platform.kernelName), hubs[i].name);
        EXPECT_EQ(id.platform.busNumber, hubs[i].bus);
        EXPECT_EQ(id.platform.deviceNumber, hubs[i].devnum);
    }
    const Expected devices[] = {{"1-2", 1, 5, 480000},
                                {"1-3.1.2", 1, 6, 12000},
                                {"1-3.2", 1, 5, 480000},
                                {"1-4", 1, 7, 480000},
                                {"2-1", 2, 2, 5000000}};
    ASSERT_EQ(topology.devices().size(), std::size(devices));
    for (std::size_t i = 0; i < std::size(devices); ++i) {
        const UsbNodeIdentity& id = topology.devices()[i].identity;
        EXPECT_EQ(id.portPath, devices[i].name);
        EXPECT_EQ(test::u8(id.platform.kernelName), devices[i].name);
        EXPECT_EQ(id.platform.busNumber, devices[i].bus) << devices[i].name;
        EXPECT_EQ(id.platform.deviceNumber, devices[i].devnum) << devices[i].name;
        EXPECT_EQ(id.platform.speedKbps, devices[i].kbps) << devices[i].name;
    }
    // Only the interface with a driver bound is named, by its number.
    EXPECT_EQ(topology.devices()[2].identity.platform.interfaceDrivers,
              (std::vector<InterfaceDriver>{{0, u"usbhid"}}));
    EXPECT_TRUE(topology.devices()[0].identity.platform.interfaceDrivers.empty());
    // An unconfigured device has no interfaces to bind.
    EXPECT_TRUE(topology.devices()[3].identity.platform.interfaceDrivers.empty());

    // A port with nothing on it has no identity.
    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\1-3"), 0u);
    NodeIdentity none;
    EXPECT_EQ(hub.nodeIdentity(3, {}, none), wn_error::kDeviceNotConnected);
    EXPECT_EQ(hub.nodeIdentity(9, {}, none), wn_error::kInvalidParameter);
}

}  // namespace
}  // namespace kavrolen

namespace kavrolen {
namespace {

// Sysfs is read when an enumeration begins and not again until the next one;
// each usbfs node is opened once for all the requests in between.
TEST_F(LinuxModel, OneReadOfSysfsAndOneOpenOfUsbfsPerEnumeration) {
    reply("/bus/usb/001/005", 0x0300, 0, {4, 3, 0x09, 0x04});
    reply("/bus/usb/001/005", 0x0302, 0x0409, {6, 3, 'K', 0, 'b', 0});
    start();
    UsbTopology topology{scoped};
    ASSERT_EQ(topology.enumerate(), 0u);
    std::u16string report;
    ASSERT_EQ(topology.buildDeviceReport(0, report), 0u);
    EXPECT_NE(report.find(u"iProduct   (Kb)"), std::u16string::npos);
    ASSERT_EQ(topology.buildDeviceReport(0, report), 0u);
    const std::string keyboardNode = node("/bus/usb/001/005");
    EXPECT_EQ(usbfs->opens[keyboardNode], 1);
    // The product string, asked for the label and by each report, went to
    // the device once; after that usbfs was only asked whether it is there.
    const auto sent = [&](std::uint16_t wValue) {
        return std::count_if(usbfs->calls.begin(), usbfs->calls.end(),
                             [&](const test::FakeUsbfs::Call& call) {
                                 return call.node == keyboardNode && call.wValue == wValue;
                             });
    };
    EXPECT_EQ(sent(0x0302), 1);
    EXPECT_EQ(sent(0x0300), 1);
    EXPECT_GE(usbfs->connectionChecks, 3);

    // A change to sysfs is seen by the next enumeration, not before.
    tree.write("1-2", "speed", "12\n");
    tree.write("1-3.1.2", "devnum", "9\n");
    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
    std::vector<std::uint8_t> info;
    ASSERT_EQ(requestConnection(root, 2, info), 0u);
    EXPECT_EQ(info[ci::kSpeed], kSpeedHigh);
    topology.clear();
    ASSERT_EQ(topology.enumerate(), 0u);
    ASSERT_EQ(requestConnection(root, 2, info), 0u);
    EXPECT_EQ(info[ci::kSpeed], kSpeedFull);
    EXPECT_EQ(topology.devices()[1].identity.platform.deviceNumber, 9u);
    ASSERT_EQ(topology.buildDeviceReport(0, report), 0u);
    EXPECT_EQ(usbfs->opens[keyboardNode], 2);  // once more for the new picture
}

// A device that went away or was replaced after the enumeration: what only
// the device can answer fails with 1167, and nothing is sent to whatever
// holds its address now.
TEST(LinuxModelGone, DeviceRemovedOrReplacedAfterEnumeration) {
    struct Case {
        const char* what;
        std::function<void(LinuxStack&)> change;
        WnResult result;
    };
    const auto replaceKeyboard = [](unsigned devnum, bool same) {
        return [devnum, same](LinuxStack& stack) {
            stack.tree.unplug("1-2");
            FakeDevice other = same ? keyboard() : plainDevice("480", devnum);
            other.devnum = devnum;
            stack.tree.addDevice("1-2", other);
        };
    };
    const Case cases[] = {
        {"still there", [](LinuxStack&) {}, 0},
        {"unplugged", [](LinuxStack& stack) { stack.tree.unplug("1-2"); },
         wn_error::kDeviceNotConnected},
        {"another device at the same address", replaceKeyboard(5, false),
         wn_error::kDeviceNotConnected},
        {"the same kind of device at a new address", replaceKeyboard(8, true),
         wn_error::kDeviceNotConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinuxStack stack;
        stack.reply("/bus/usb/001/005", 0x0300, 0, {4, 3, 0x09, 0x04});
        stack.reply("/bus/usb/001/005", 0x0302, 0x0409, {6, 3, 'K', 0, 'b', 0});
        stack.start();
        UsbTopology topology{stack.scoped};
        ASSERT_EQ(topology.enumerate(), 0u);  // opens the node for the labels
        c.change(stack);
        WnDevice root{stack.scoped.get()};
        ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
        std::vector<std::uint8_t> data;
        EXPECT_EQ(requestDescriptor(root, 2, 0x0302, 0x0409, 255, data), c.result);
        EXPECT_EQ(requestDescriptor(root, 2, kDeviceQualifierValue, 0, 10, data),
                  c.result == 0 ? wn_error::kGenFailure : c.result);  // it has none: a stall
        // The enumerated device's report shows none of its strings as read now.
        std::u16string report;
        ASSERT_EQ(topology.buildDeviceReport(0, report), 0u);
        EXPECT_EQ(report.find(u"iProduct   (Kb)") != std::u16string::npos, c.result == 0);
        EXPECT_EQ(stack.usbfs->opens[stack.node("/bus/usb/001/005")], 1);
    }
}

// The identity is checked when the node is opened: a node whose device
// number is another device's is never asked.
TEST(LinuxModelGone, NodeOfAnotherDeviceIsNotAsked) {
    const std::pair<unsigned, unsigned> numbers[] = {{2, 5}, {1, 6}};
    for (const auto& [bus, address] : numbers) {
        LinuxStack stack;
        stack.reply("/bus/usb/001/005", 0x0302, 0x0409, {6, 3, 'K', 0, 'b', 0});
        stack.usbfs->numbers[stack.node("/bus/usb/001/005")] = {bus, address};
        stack.start();
        WnDevice root{stack.scoped.get()};
        ASSERT_EQ(root.open(u"\\\\.\\usb1"), 0u);
        std::vector<std::uint8_t> data;
        EXPECT_EQ(requestDescriptor(root, 2, 0x0302, 0x0409, 255, data),
                  wn_error::kDeviceNotConnected);
        EXPECT_TRUE(stack.usbfs->calls.empty());
        stack.usbfs->numbers.clear();  // matching numbers: asked
        stack.model->refresh();
        EXPECT_EQ(requestDescriptor(root, 2, 0x0302, 0x0409, 255, data), 0u);
    }
}

}  // namespace
}  // namespace kavrolen

namespace kavrolen {
namespace {

// tree's enumeration: labels from the kernel's copy of the product string
// (read in the device's first language), so no string request is sent, and
// no hardware database lookup for a device; a device whose copy the kernel
// lacks is asked as before. The default enumeration labels from the
// device's English answer and has the names.
TEST_F(LinuxModel, LabelsFromTheKernelsCopyOfTheProductString) {
    names->entries["usb:v4B58p0C31"] = {"Example Input Devices", "Demo Keyboard K1"};
    FakeDevice noCopy = plainDevice("12", 8);
    noCopy.strings.clear();
    tree.addDevice("1-3.2", noCopy);
    reply("/bus/usb/001/005", 0x0302, 0x0409, {10, 3, 'T', 0, 'a', 0, 's', 0, 't', 0});
    reply("/bus/usb/001/008", 0x0301, 0x0409, {8, 3, 'S', 0, 'k', 0, '!', 0});
    start();

    UsbTopology fromPlatform{scoped};
    ASSERT_EQ(fromPlatform.enumerate({.labelsFromPlatform = true, .extendedIdentity = false}), 0u);
    ASSERT_EQ(fromPlatform.devices().size(), 5u);
    EXPECT_EQ(fromPlatform.devices()[0].name, u"USB Keyboard (VID=0x4B58 PID=0x0C31)");
    EXPECT_EQ(fromPlatform.devices()[2].name, u"Sk! (VID=0x0781 PID=0x5581)");
    std::u16string hubLabel;
    ASSERT_EQ(fromPlatform.hubLabel(0, hubLabel), 0u);
    EXPECT_EQ(hubLabel, u"Demo Hub 4 (VID=0xF00D PID=0x2514)");
    ASSERT_EQ(usbfs->calls.size(), 1u);  // the device without a copy only
    EXPECT_EQ(usbfs->calls[0].node, node("/bus/usb/001/008"));
    EXPECT_TRUE(fromPlatform.devices()[0].identity.platform.vendorName.empty());
    EXPECT_TRUE(std::none_of(names->asked.begin(), names->asked.end(),
                             [](const std::string& m) { return m.rfind("usb:", 0) == 0; }));

    usbfs->calls.clear();
    UsbTopology asked{scoped};
    ASSERT_EQ(asked.enumerate(), 0u);
    EXPECT_EQ(asked.devices()[0].name, u"Tast (VID=0x4B58 PID=0x0C31)");
    EXPECT_FALSE(asked.devices()[0].identity.platform.productString);
    EXPECT_EQ(asked.devices()[0].identity.platform.productName, u"Demo Keyboard K1");
}

// The kernel numbers usbfs nodes (bus - 1) * 128 + (devnum - 1) under major
// 189; the model holds a node to the device of the picture by these numbers.
TEST(UsbfsNode, MinorNumberToBusAndDevice) {
    const struct {
        unsigned major, minor;
        std::optional<unsigned> bus, device;
    } cases[] = {
        {189, 0, 1, 1},
        {189, 1, 1, 2},
        {189, 126, 1, 127},
        {189, 127, 1, 128},
        {189, 128, 2, 1},
        {189, 128 * 3 + 4, 4, 5},
        {189, 255 * 128 + 126, 256, 127},
        {188, 5, std::nullopt, std::nullopt},
        {1, 3, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        UsbfsIdentity identity;
        identifyUsbfsNode(c.major, c.minor, identity);
        EXPECT_EQ(identity.busNumber, c.bus) << c.major << ":" << c.minor;
        EXPECT_EQ(identity.deviceNumber, c.device) << c.major << ":" << c.minor;
    }
}

// Every text the kernel writes to a device's "speed" (drivers/usb/core/
// sysfs.c), a low-speed device among them, through the model and the
// enumeration to the port state, the link rate and the report.
TEST(LinuxSpeeds, EveryTextTheKernelWrites) {
    const struct {
        const char* text;
        std::uint32_t status;  // 1 connected, 2 failed enumeration
        std::uint8_t speed;
        std::optional<std::uint32_t> kbps;
        const char* line;
    } cases[] = {
        {"1.5", 1, 0, 1500, "Device actual bus speed: Low \r\n"},
        {"12", 1, 1, 12000, "Device actual bus speed: Full \r\n"},
        {"480", 1, 2, 480000, "Device actual bus speed: High \r\n"},
        {"5000", 1, 3, 5000000, "Device actual bus speed: Super \r\n"},
        {"10000", 1, 3, 10000000, "Device actual bus speed: Super \r\n"},
        {"20000", 1, 3, 20000000, "Device actual bus speed: Super \r\n"},
        // Not yet enumerated: the kernel does not know.
        {"unknown", 2, 0, std::nullopt, nullptr},
    };
    test::FakeUsbTree tree;
    tree.addController("0000:00:14.0", 1, std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        FakeDevice d;
        d.descriptors =
            join({deviceDescriptor({.idVendor = 0x0781, .idProduct = std::uint16_t(0x100 + i)}),
                  configurationSet(
                      1, 0, {interfaceDescriptor(0, 0, 1, 3, 0), endpointDescriptor(0x81, 3, 8)})});
        d.speed = cases[i].text;
        d.devnum = static_cast<unsigned>(2 + i);
        d.interfaces = {{0, 0, 1, std::nullopt}};
        tree.addDevice("1-" + std::to_string(i + 1), d);
    }
    auto model = std::make_shared<LinuxUsbStackModel>(tree.sysRoot(), tree.devRoot(),
                                                      std::make_shared<test::FakeUsbfs>(),
                                                      std::make_shared<test::FakeHardwareNames>());
    const std::shared_ptr<PlatformBackend> scoped = std::make_shared<HubDriverBackend>(model);
    UsbTopology topology{scoped};
    topology.enumerate();
    ASSERT_EQ(topology.devices().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const UsbNodeIdentity& id = topology.devices()[i].identity;
        ASSERT_TRUE(id.connection.has_value()) << c.text;
        EXPECT_EQ(id.connection->ConnectionStatus, c.status) << c.text;
        EXPECT_EQ(id.connection->Speed, c.speed) << c.text;
        EXPECT_EQ(id.platform.speedKbps, c.kbps) << c.text;
        if (c.line != nullptr) {
            std::u16string report;
            ASSERT_EQ(topology.buildDeviceReport(i, report), 0u) << c.text;
            EXPECT_NE(test::u8(report).find(c.line), std::string::npos) << c.text;
        }
    }
}

}  // namespace
}  // namespace kavrolen
