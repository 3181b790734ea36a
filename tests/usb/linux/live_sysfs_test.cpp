// SPDX-License-Identifier: Apache-2.0
// The backend on the running kernel's sysfs and usbfs. Runs only when
// KAVROLEN_LIVE_SYSFS is set (the QEMU harness of tests/e2e sets it inside
// its guest); elsewhere it is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include "fake_usb_tree.h"
#include "test_support.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/linux/sysfs_text.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/seam/wn_device.h"

namespace kavrolen {
namespace {

namespace fs = std::filesystem;
namespace ci = usb_ioctl::connection_information;
using test::requestConnection;
using test::requestDescriptor;
using test::requestName;
using test::requestPortCount;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct LiveWalk {
    std::shared_ptr<LinuxUsbStackModel> model;
    std::shared_ptr<PlatformBackend> scoped;
    bool limited = false;
    std::set<std::string> rootHubs;     // names
    std::set<std::string> devicePaths;  // sysfs device paths (driver keys)
    int highSpeedChecked = 0;
    int stringsChecked = 0;

    std::string sysfsFolder(const std::string& key) { return "/sys" + key; }

    void checkDevice(WnDevice& hub, std::uint32_t port, const std::vector<std::uint8_t>& info,
                     const std::string& folder) {
        SCOPED_TRACE(folder);
        const auto file = bytesOf(readWhole(folder + "/descriptors"));
        ASSERT_GE(file.size(), 18u);
        const std::vector<std::uint8_t> device(info.begin() + ci::kDeviceDescriptor,
                                               info.begin() + ci::kDeviceDescriptor + 18);
        EXPECT_EQ(device, std::vector<std::uint8_t>(file.begin(), file.begin() + 18));
        EXPECT_EQ(info[ci::kSpeed], sysfs::parseSpeed(readWhole(folder + "/speed")));
        EXPECT_EQ(usb_ioctl::get16(info, ci::kDeviceAddress),
                  sysfs::parseDecimal(readWhole(folder + "/devnum")));

        // Every configuration set, fetched in two passes, adds up to the file.
        std::vector<std::uint8_t> joined(device);
        for (std::uint8_t index = 0; index < device[17]; ++index) {
            std::vector<std::uint8_t> data;
            ASSERT_EQ(requestDescriptor(hub, port, 0x0200 | index, 0, 9, data), 0u);
            const std::uint16_t total = static_cast<std::uint16_t>(data[2] | data[3] << 8);
            ASSERT_EQ(requestDescriptor(hub, port, 0x0200 | index, 0, total, data), 0u);
            joined.insert(joined.end(), data.begin(), data.end());
        }
        EXPECT_EQ(joined, file);

        // The product string, in the device's first language.
        const std::uint8_t iProduct = device[15];
        if (iProduct != 0 && fs::exists(folder + "/product")) {
            std::vector<std::uint8_t> languages;
            ASSERT_EQ(requestDescriptor(hub, port, 0x0300, 0, 255, languages), 0u);
            ASSERT_GE(languages[0], 4);
            const std::uint16_t language =
                static_cast<std::uint16_t>(languages[2] | languages[3] << 8);
            std::vector<std::uint8_t> text;
            ASSERT_EQ(requestDescriptor(hub, port, 0x0300 | iProduct, language, 255, text), 0u);
            ASSERT_GE(text[0], 2);
            EXPECT_EQ(text[1], 3);
            const std::u16string product = usb_ioctl::getName(
                std::vector<std::uint8_t>(text.begin() + 2, text.begin() + text[0]), 0);
            EXPECT_EQ(test::u8(product),
                      std::string(sysfs::attributeValue(readWhole(folder + "/product"))));
            ++stringsChecked;
        }

        if (info[ci::kSpeed] == usb_ioctl::kSpeedHigh) {
            std::vector<std::uint8_t> qualifier;
            const WnResult result = requestDescriptor(hub, port, 0x0600, 0, 10, qualifier);
            if (limited) {
                EXPECT_EQ(result, wn_error::kAccessDenied);
                return;
            }
            ASSERT_EQ(result, 0u);
            EXPECT_EQ(qualifier[0], 10);
            EXPECT_EQ(qualifier[1], 6);
            if (qualifier[8] > 0) {
                std::vector<std::uint8_t> other;
                ASSERT_EQ(requestDescriptor(hub, port, 0x0700, 0, 9, other), 0u);
                EXPECT_EQ(other[1], 7);
            }
            ++highSpeedChecked;
        }
    }

    void walkHub(const std::u16string& name, int depth) {
        ASSERT_LT(depth, 8);
        WnDevice hub{scoped.get()};
        ASSERT_EQ(hub.open(u"\\\\.\\" + name), 0u) << test::u8(name);
        std::uint8_t ports = 0;
        ASSERT_EQ(requestPortCount(hub, ports), 0u);
        for (std::uint32_t port = 1; port <= ports; ++port) {
            std::vector<std::uint8_t> info;
            ASSERT_EQ(requestConnection(hub, port, info), 0u);
            if (usb_ioctl::get32(info, ci::kConnectionStatus) == 0) {
                continue;
            }
            EXPECT_EQ(usb_ioctl::get32(info, ci::kConnectionStatus), 1u);
            std::u16string key;
            ASSERT_EQ(requestName(hub, usb_ioctl::kGetNodeConnectionDriverKeyName, port, key), 0u);
            devicePaths.insert(test::u8(key));
            checkDevice(hub, port, info, sysfsFolder(test::u8(key)));
            if (info[ci::kDeviceIsHub] != 0) {
                std::u16string child;
                ASSERT_EQ(requestName(hub, usb_ioctl::kGetNodeConnectionName, port, child), 0u);
                std::u16string description;
                ASSERT_EQ(model->findDeviceDescriptionByDriverKey(key, description), 0u);
                EXPECT_FALSE(description.empty()) << test::u8(key);
                std::cout << "hub " << test::u8(child) << ": " << test::u8(description) << "\n";
                walkHub(child, depth + 1);
            }
        }
    }
};

TEST(LiveSysfs, EveryDeviceIsReachedAndMatchesSysfs) {
    if (std::getenv("KAVROLEN_LIVE_SYSFS") == nullptr) {
        GTEST_SKIP() << "set KAVROLEN_LIVE_SYSFS to check the running kernel's USB stack";
    }
    LiveWalk walk;
    walk.model = std::make_shared<LinuxUsbStackModel>();
    walk.scoped = std::make_shared<HubDriverBackend>(walk.model);
    const std::shared_ptr<PlatformBackend> scoped = walk.scoped;
    walk.limited = walk.model->limitedAccess();
    EXPECT_EQ(walk.limited, ::geteuid() != 0);

    std::set<std::string> expectedRootHubs, expectedDevices;
    for (const auto& entry : fs::directory_iterator("/sys/bus/usb/devices")) {
        const std::string name = entry.path().filename().string();
        if (sysfs::parseRootHubName(name)) {
            expectedRootHubs.insert(name);
        } else if (sysfs::parseDeviceName(name)) {
            expectedDevices.insert(fs::canonical(entry.path()).string().substr(4));  // after "/sys"
        }
    }
    ASSERT_FALSE(expectedDevices.empty()) << "no USB device in sysfs";

    std::vector<std::u16string> controllers;
    ASSERT_EQ(scoped->hostControllerPaths(controllers), 0u);
    for (const auto& path : controllers) {
        WnDevice controller{scoped.get()};
        ASSERT_EQ(controller.open(path), 0u);
        std::u16string rootHub, key, description;
        ASSERT_EQ(requestName(controller, usb_ioctl::kGetRootHubName, 0, rootHub), 0u);
        ASSERT_EQ(requestName(controller, usb_ioctl::kGetHcdDriverKeyName, 0, key), 0u);
        ASSERT_EQ(scoped->findDeviceDescriptionByDriverKey(key, description), 0u);
        EXPECT_FALSE(description.empty()) << test::u8(key);
        std::cout << test::u8(path) << " " << test::u8(key) << ": " << test::u8(description)
                  << "\n";
        walk.rootHubs.insert(test::u8(rootHub));
        walk.walkHub(rootHub, 0);
    }
    EXPECT_EQ(walk.rootHubs, expectedRootHubs);
    EXPECT_EQ(walk.devicePaths, expectedDevices);
    if (!walk.limited) {
        EXPECT_GT(walk.highSpeedChecked, 0) << "no high-speed device to ask for a qualifier";
    }
    std::cout << "controllers " << controllers.size() << ", devices " << walk.devicePaths.size()
              << ", product strings " << walk.stringsChecked << ", high-speed devices "
              << walk.highSpeedChecked << (walk.limited ? " (limited access)" : "") << "\n";
}

}  // namespace
}  // namespace kavrolen
