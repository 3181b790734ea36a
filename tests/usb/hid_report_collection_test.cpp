// SPDX-License-Identifier: Apache-2.0
// The HID report descriptors that the extended report's collection reads:
// which interfaces are asked, with which request, and what the snapshot and
// the report keep of answers and failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "scripted_usb_model.h"
#include "test_support.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::hexBytes;
using test::u8;

// A configured full-speed device on root port 1 with, in its one
// configuration: HID interface 0 (report descriptor of 4 bytes) and its
// alternate setting 1, which names one of 9 bytes; vendor interface 1 with a
// class descriptor of type 0x21 that is no HID descriptor; HID interface 2
// (report descriptor of 6 bytes, after a physical descriptor entry); HID
// interface 3 whose HID descriptor names no report descriptor.
struct HidCollection : ::testing::Test {
    test::ScriptedStack stack;
    UsbTopology topology{stack.backend};

    void SetUp() override {
        auto& m = *stack.model;
        m.addController("hc", "root", 1, "Controller");
        auto& device = m.addDevice(
            "root", 1, hexBytes("12 01 00 02 00 00 00 08 56 4B 01 00 00 01 00 00 00 01"));
        device.connection.currentConfigurationValue = 1;
        m.setDescriptor("root", 1, 0x0300, 0, hexBytes("04 03 09 04"));
        m.setDescriptor("root", 1, 0x0200, 0,
                        hexBytes("09 02 63 00 04 01 00 80 32"
                                 "09 04 00 00 00 03 01 01 00  09 21 11 01 00 01 22 04 00"
                                 "09 04 00 01 00 03 01 01 00  09 21 11 01 00 01 22 09 00"
                                 "09 04 01 00 00 FF 00 00 00  09 21 11 01 00 01 22 07 00"
                                 "09 04 02 00 00 03 00 00 00  0C 21 11 01 00 02 23 10 00 22 06 00"
                                 "09 04 03 00 00 03 00 00 00  06 21 11 01 00 00"));
        m.setDescriptor("root", 1, 0x2200, 0, hexBytes("09 02 A1 01"));
        m.setDescriptor("root", 1, 0x2200, 2, hexBytes("05 01 09 06 A1 01"));
        ASSERT_EQ(topology.enumerate(), 0u);
    }

    std::vector<std::string> reportRequests() const {
        return stack.model->logged("desc root 1 2200");
    }
};

TEST_F(HidCollection, OnlyTheExtendedReportAsks) {
    DeviceSnapshot s;
    ASSERT_EQ(topology.collectSnapshot(0, s), 0u);
    EXPECT_TRUE(s.hidReportDescriptors.empty());
    EXPECT_TRUE(reportRequests().empty());
}

TEST_F(HidCollection, EachHidInterfaceOnceWithItsLength) {
    topology.setExtendedReport(true);
    DeviceSnapshot s;
    ASSERT_EQ(topology.collectSnapshot(0, s), 0u);
    EXPECT_EQ(reportRequests(), (std::vector<std::string>{"desc root 1 2200 0000 len 4",
                                                          "desc root 1 2200 0002 len 6"}));
    ASSERT_EQ(s.hidReportDescriptors.size(), 2u);
    EXPECT_EQ(s.hidReportDescriptors[0].interfaceNumber, 0);
    EXPECT_EQ(s.hidReportDescriptors[0].status, 0u);
    EXPECT_EQ(s.hidReportDescriptors[0].data, hexBytes("09 02 A1 01"));
    EXPECT_EQ(s.hidReportDescriptors[1].interfaceNumber, 2);
    EXPECT_EQ(s.hidReportDescriptors[1].data, hexBytes("05 01 09 06 A1 01"));

    // The request's setup packet: a standard request to the interface.
    const auto& sent = stack.backend->requests;
    const auto hid = std::find_if(sent.begin(), sent.end(), [](const auto& r) {
        return r.head.size() == 12 && r.head[6] == 0x00 && r.head[7] == 0x22;
    });
    ASSERT_NE(hid, sent.end());
    EXPECT_EQ(hid->controlCode, usb_ioctl::kGetDescriptorFromNodeConnection);
    EXPECT_EQ(hid->head, hexBytes("01 00 00 00  81 06 00 22 00 00 04 00"));
}

TEST_F(HidCollection, AFailedReadIsKeptWithItsCode) {
    topology.setExtendedReport(true);
    stack.model->fail("desc root 1 2200 0002", wn_error::kGenFailure);
    std::u16string text;
    ASSERT_EQ(topology.buildDeviceReport(0, text), 0u);
    const std::string report = u8(text);
    EXPECT_NE(report.find("0x0004\twDescriptorLength\r\n0x02\tUsage\r\n"), std::string::npos);
    EXPECT_NE(report.find("ERROR: Report descriptor of interface 0x02 is not available. Error "
                          "code: 0x0000001F\r\n"),
              std::string::npos);
    // Interface 0's report descriptor follows both of its HID descriptors.
    const std::size_t first = report.find("HID Report Descriptor:");
    EXPECT_NE(report.find("HID Report Descriptor:", first + 1), std::string::npos);
}

TEST_F(HidCollection, AnUnconfiguredDeviceIsNotAsked) {
    topology.setExtendedReport(true);
    stack.model->port("root", 1).connection.currentConfigurationValue = 0;
    DeviceSnapshot s;
    ASSERT_EQ(topology.collectSnapshot(0, s), 0u);
    EXPECT_TRUE(reportRequests().empty());
    EXPECT_TRUE(s.hidReportDescriptors.empty());
}

}  // namespace
}  // namespace kavrolen
