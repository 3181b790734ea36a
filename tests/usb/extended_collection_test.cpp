// SPDX-License-Identifier: Apache-2.0
// What the extended report adds to the collection. The BOS set: asked only
// of devices whose bcdUSB is 0x0201 or above, in two passes; walked after the
// configurations, with its whole dump after theirs. A hub's own descriptor:
// from the node information of the hub the report is about, or else asked of
// the hub with the class-specific GET_DESCRIPTOR.
#include <gtest/gtest.h>

#include "scripted_usb_model.h"
#include "test_support.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::deviceDescriptor;
using test::hexBytes;
using test::u8;

const auto kConfiguration = hexBytes("09 02 12 00 01 01 00 80 32  09 04 00 00 00 FF 00 00 00");
const auto kBos = hexBytes("05 0F 0C 00 01  07 10 02 02 00 00 00");

// Devices on root ports 1..3 with bcdUSB 0x0200, 0x0201 and 0x0320, each
// answering the same BOS set.
struct Bos : ::testing::Test {
    test::ScriptedStack stack;
    UsbTopology topology{stack.backend};
    void SetUp() override {
        auto& m = *stack.model;
        m.addController("hc", "root", 3, "Controller");
        const std::uint16_t releases[] = {0x0200, 0x0201, 0x0320};
        for (std::uint32_t port = 1; port <= 3; ++port) {
            m.addDevice("root", port,
                        deviceDescriptor({.bcdUSB = releases[port - 1], .bNumConfigurations = 1}),
                        port == 3 ? 3 : 2);
            m.setDescriptor("root", port, 0x0200, 0, kConfiguration);
            m.setDescriptor("root", port, 0x0F00, 0, kBos);
        }
        ASSERT_EQ(topology.enumerate(), 0u);
        ASSERT_EQ(topology.devices().size(), 3u);
        m.log.clear();
    }
    std::string report(std::size_t index) {
        std::u16string text;
        EXPECT_EQ(topology.buildDeviceReport(index, text), 0u);
        return u8(text);
    }
};

TEST_F(Bos, AskedByTheExtendedReportOfDevicesFromUsb201On) {
    DeviceSnapshot plain;
    ASSERT_EQ(topology.collectSnapshot(2, plain), 0u);
    EXPECT_FALSE(plain.bos);
    EXPECT_TRUE(stack.model->logged("desc root 3 0F00").empty());

    topology.setExtendedReport(true);
    const bool asked[] = {false, true, true};
    for (std::size_t i = 0; i < 3; ++i) {
        DeviceSnapshot s;
        ASSERT_EQ(topology.collectSnapshot(i, s), 0u);
        ASSERT_EQ(s.bos.has_value(), asked[i]) << i;
        if (asked[i]) {
            EXPECT_EQ(s.bos->status, 0u);
            EXPECT_EQ(s.bos->data, kBos);
            EXPECT_EQ(s.bos->length, kBos.size());
        }
    }
    EXPECT_TRUE(stack.model->logged("desc root 1 0F00").empty());
    // The 5-byte header first, then wTotalLength bytes.
    EXPECT_EQ(
        stack.model->logged("desc root 2 0F00"),
        (std::vector<std::string>{"desc root 2 0F00 0000 len 5", "desc root 2 0F00 0000 len 12"}));
}

TEST_F(Bos, WalkedAfterTheConfigurations) {
    topology.setExtendedReport(true);
    const std::string text = report(2);
    const std::size_t configuration = text.find("Configuration Descriptor:");
    const std::size_t bos = text.find("BOS Descriptor:");
    const std::size_t extension = text.find("USB 2.0 Extension Device Capability Descriptor:");
    const std::size_t wholeConfiguration = text.find("Whole Configuration Descriptor as hex dump");
    const std::size_t wholeBos = text.find("Whole BOS Descriptor as hex dump: \r\n0x05, 0x0F, ");
    ASSERT_NE(bos, std::string::npos) << text;
    EXPECT_LT(configuration, bos);
    EXPECT_LT(bos, extension);
    EXPECT_LT(extension, wholeConfiguration);
    ASSERT_NE(wholeBos, std::string::npos) << text;
    EXPECT_LT(wholeConfiguration, wholeBos);
    // SuperSpeed: bMaxPower 0x32 counts 8 mA units.
    EXPECT_NE(text.find("0x32\tMaxPower   (400 mA)\r\n"), std::string::npos);

    topology.setExtendedReport(false);
    const std::string plain = report(2);
    EXPECT_EQ(plain.find("BOS"), std::string::npos);
}

TEST_F(Bos, AFailedRequestIsShownAndItsBytesAreNotKept) {
    topology.setExtendedReport(true);
    stack.model->fail("desc root 2 0F00 0000 len 12", wn_error::kGenFailure);
    DeviceSnapshot s;
    ASSERT_EQ(topology.collectSnapshot(1, s), 0u);
    ASSERT_TRUE(s.bos);
    EXPECT_EQ(s.bos->status, wn_error::kGenFailure);
    EXPECT_FALSE(s.bos->data);
    EXPECT_NE(report(1).find("BOS descriptor is not available. Error code: 0x0000001F\r\n\r\n"),
              std::string::npos);
}

// A capability that runs past wTotalLength: the walk ends with its error
// line, and nothing beyond wTotalLength is read.
TEST_F(Bos, ACapabilityBeyondTheTotalLengthEndsTheWalk) {
    stack.model->setDescriptor("root", 3, 0x0F00, 0,
                               hexBytes("05 0F 08 00 01  07 10 02 02 00 00 00"));
    topology.setExtendedReport(true);
    const std::string text = report(2);
    EXPECT_NE(text.find("BOS Descriptor:"), std::string::npos);
    EXPECT_NE(text.find("ERROR: Specified length (0x07) of descriptor (type: 0x10) is greater "
                        "than the remaining descriptor data \r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("USB 2.0 Extension"), std::string::npos);
    EXPECT_EQ(text.find("Whole BOS Descriptor"), std::string::npos);
}

// A hub on root port 1 with a device below it; its node information holds
// no hub descriptor unless a test gives it one, as on Linux.
struct HubDescriptorCollection : ::testing::Test {
    test::ScriptedStack stack;
    test::ScriptedUsbModel& m = *stack.model;
    UsbTopology topology{stack.backend};
    const UsbTopology::ReportTarget hub{UsbTopology::ReportTarget::Kind::ExternalHub, 0};
    const UsbTopology::ReportTarget device{UsbTopology::ReportTarget::Kind::Device, 0};
    // A 4-port hub: per-port power switching, TT think time 8 FS bit times.
    const std::vector<std::uint8_t> kHub20 = hexBytes("09 29 04 09 00 32 64 00 FF");

    void SetUp() override {
        m.addController("hc", "root", 2, "Controller");
        m.addHub("root", 1, "hubA", 4, "Hub A");
        m.addDevice("hubA", 1, deviceDescriptor({.bNumConfigurations = 0}), 1);
    }
    void enumerate() {
        ASSERT_EQ(topology.enumerate(), 0u);
        ASSERT_EQ(topology.externalHubs().size(), 1u);
    }
    // The hub's bcdUSB and the speed of its link, as its port tells them.
    void setHubSpeed(std::uint16_t bcdUSB, std::uint8_t speed) {
        auto& connection = m.port("root", 1).connection;
        connection.speed = speed;
        connection.deviceDescriptor[2] = static_cast<std::uint8_t>(bcdUSB);
        connection.deviceDescriptor[3] = static_cast<std::uint8_t>(bcdUSB >> 8);
    }
    // The setup packets of the class-specific GET_DESCRIPTOR requests made
    // since the last clear: bmRequestType 0xA0 marks them.
    std::vector<std::vector<std::uint8_t>> hubRequests() const {
        std::vector<std::vector<std::uint8_t>> found;
        for (const auto& r : stack.backend->requests) {
            if (r.head.size() == 12 && r.head[4] == 0xA0) {
                found.emplace_back(r.head.begin() + 4, r.head.end());
            }
        }
        return found;
    }
    std::string report(UsbTopology::ReportTarget target, DeviceSnapshot& s) {
        std::u16string text;
        EXPECT_EQ(topology.buildReport(target, text, s), 0u);
        return u8(text);
    }
};

TEST_F(HubDescriptorCollection, AskedOnceOnlyByTheExtendedReportOfAHub) {
    m.setDescriptor("root", 1, 0x2900, 0, kHub20);
    enumerate();
    EXPECT_TRUE(hubRequests().empty()) << "enumeration";
    for (const bool extended : {false, true}) {
        topology.setExtendedReport(extended);
        m.log.clear();
        stack.backend->requests.clear();
        DeviceSnapshot s;
        const std::string text = report(hub, s);
        EXPECT_EQ(s.hubDescriptor.has_value(), extended);
        EXPECT_EQ(m.logged("nodeinfo hubA").size(), extended ? 1u : 0u);
        EXPECT_EQ(text.find("Hub descriptor") != std::string::npos ||
                      text.find("Hub Descriptor") != std::string::npos,
                  extended)
            << text;
        if (extended) {
            // GET_DESCRIPTOR, class, to the device: wValue 0x2900, wIndex 0,
            // wLength 71, through the port of the hub above.
            EXPECT_EQ(
                hubRequests(),
                (std::vector<std::vector<std::uint8_t>>{hexBytes("A0 06 00 29 00 00 47 00")}));
            EXPECT_EQ(m.logged("desc root 1 2900").size(), 1u);
            EXPECT_EQ(*s.hubDescriptor, kHub20);
            EXPECT_EQ(s.hubDescriptorStatus, 0u);
        } else {
            EXPECT_TRUE(hubRequests().empty());
        }
        // A device's report, extended or not, never asks.
        stack.backend->requests.clear();
        DeviceSnapshot d;
        (void)report(device, d);
        EXPECT_FALSE(d.hubDescriptor);
        EXPECT_TRUE(hubRequests().empty());
    }
}

// The SuperSpeed hub descriptor for a hub that is SuperSpeed by its bcdUSB or
// by its link; every other hub gets the USB 2.0 one.
TEST_F(HubDescriptorCollection, SuperSpeedHubsAreAskedForType2A) {
    struct Case {
        const char* name;
        std::uint16_t bcdUSB;
        std::uint8_t speed;
        const char* setup;
    };
    const Case cases[] = {
        {"USB 2.0 hub", 0x0200, 2, "A0 06 00 29 00 00 47 00"},
        {"USB 3 hub's high-speed half", 0x0210, 2, "A0 06 00 29 00 00 47 00"},
        {"SuperSpeed hub", 0x0320, 3, "A0 06 00 2A 00 00 0C 00"},
        {"SuperSpeed link, bcdUSB 0x0210", 0x0210, 3, "A0 06 00 2A 00 00 0C 00"},
    };
    enumerate();
    topology.setExtendedReport(true);
    for (const Case& c : cases) {
        setHubSpeed(c.bcdUSB, c.speed);
        stack.backend->requests.clear();
        DeviceSnapshot s;
        (void)report(hub, s);
        EXPECT_EQ(hubRequests(), (std::vector<std::vector<std::uint8_t>>{hexBytes(c.setup)}))
            << c.name;
    }
}

// Where the hub driver keeps a USB 3 hub's descriptor (Windows 8 on), it is
// taken from there, asked of the hub itself; a hub driver that says the hub
// is no USB 3 hub, or that lacks the request, leaves the class request.
TEST_F(HubDescriptorCollection, AUsb3HubsDescriptorComesFromTheHubDriverWhereItHasOne) {
    const std::vector<std::uint8_t> kHub30 = hexBytes("0C 2A 04 09 00 32 64 00 00 00 00 00");
    struct Case {
        const char* name;
        std::uint16_t bcdUSB;
        std::uint8_t speed;
        std::optional<std::uint32_t> hubType;  // none: the request fails (1)
        bool fromHubDriver;
        std::size_t classRequests;
    };
    const Case cases[] = {
        {"USB 3 hub", 0x0320, 3, 3, true, 0},
        {"a hub driver without the request", 0x0320, 3, std::nullopt, false, 1},
        {"a hub driver that calls it a USB 2.0 hub", 0x0320, 3, 2, false, 1},
        {"USB 2.0 hub: not asked", 0x0200, 2, 3, false, 1},
    };
    enumerate();
    topology.setExtendedReport(true);
    for (const Case& c : cases) {
        setHubSpeed(c.bcdUSB, c.speed);
        std::size_t asked = 0;
        stack.backend->answers[usb_ioctl::kGetHubInformationEx] =
            [&](std::span<std::uint8_t> b) -> WnResult {
            ++asked;
            if (!c.hubType) {
                return wn_error::kInvalidFunction;
            }
            EXPECT_EQ(b.size(), 77u);
            usb_ioctl::put32(b, 0, *c.hubType);
            usb_ioctl::put16(b, 4, 4);
            std::copy(kHub30.begin(), kHub30.end(), b.begin() + 6);
            return 0;
        };
        stack.backend->requests.clear();
        DeviceSnapshot s;
        (void)report(hub, s);
        EXPECT_EQ(asked, c.bcdUSB >= 0x0300 ? 1u : 0u) << c.name;
        EXPECT_EQ(hubRequests().size(), c.classRequests) << c.name;
        ASSERT_TRUE(s.hubDescriptor) << c.name;
        EXPECT_EQ(*s.hubDescriptor == kHub30, c.fromHubDriver) << c.name;
    }
}

TEST_F(HubDescriptorCollection, WhatTheReportShowsWhenTheRequestFailsOrIsNotNeeded) {
    enumerate();
    topology.setExtendedReport(true);

    // A failed request: its code, and no made-up descriptor.
    m.fail("desc root 1 2900 0000 len 71", wn_error::kGenFailure);
    DeviceSnapshot failed;
    std::string text = report(hub, failed);
    ASSERT_TRUE(failed.hubDescriptor);
    EXPECT_TRUE(failed.hubDescriptor->empty());
    EXPECT_EQ(failed.hubDescriptorStatus, wn_error::kGenFailure);
    EXPECT_NE(text.find("Hub descriptor is not available. Error code: 0x0000001F\r\n\r\n"),
              std::string::npos)
        << text;

    // A reply whose bLength is 0 holds no descriptor.
    m.failures.clear();
    m.setDescriptor("root", 1, 0x2900, 0, hexBytes("00 29 04"));
    DeviceSnapshot empty;
    text = report(hub, empty);
    EXPECT_EQ(empty.hubDescriptorStatus, wn_error::kBadLength);
    EXPECT_NE(text.find("Hub descriptor is not available. Error code: 0x00000018"),
              std::string::npos);

    // Node information that holds the descriptor (the hub driver read it):
    // the hub is not asked again, and the held one is shown.
    m.setNodeHubDescriptor("hubA", kHub20);
    stack.backend->requests.clear();
    DeviceSnapshot held;
    text = report(hub, held);
    EXPECT_TRUE(hubRequests().empty());
    ASSERT_TRUE(held.hubDescriptor);
    EXPECT_EQ(*held.hubDescriptor, kHub20);
    EXPECT_EQ(text.find("Hub descriptor is not available"), std::string::npos) << text;
    EXPECT_NE(text.find("0x04\tbNbrPorts\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kavrolen
