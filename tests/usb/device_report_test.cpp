// SPDX-License-Identifier: Apache-2.0
// Whole device reports as the user gets them, and the lines that stand in for
// parts of a device that could not be read.
#include <gtest/gtest.h>

#include "base/build_info.h"
#include "scripted_usb_model.h"
#include "test_support.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::hexBytes;
using test::u8;

// The second line of every report.
std::string versionLine() {
    return "Version of Kavrolen: " + std::to_string(version::kMajor) + "." +
           std::to_string(version::kMinor) + " Date: " + u8(build_stamp::kDate) +
           " Time: " + u8(build_stamp::kTime) + "\n";
}

// Controller "hc" ("Controller X"), root hub with two ports:
//   port 1: hub A ("Hub A", 4 ports): port 4: hub B ("Hub B", 2 ports):
//           port 2: the high-speed "Widget" with a qualifier and one other
//           speed configuration, strings in 0x0409 and 0x0407
//   port 2: the full-speed mass storage "Stick", strings in 0x0409
void buildTree(test::ScriptedUsbModel& m) {
    m.addController("hc", "root", 2, "Controller X");
    m.addHub("root", 1, "hubA", 4, "Hub A");
    m.addHub("hubA", 4, "hubB", 2, "Hub B");

    auto& widget = m.addDevice(
        "hubB", 2, hexBytes("12 01 00 02 EF 02 01 40 34 12 78 56 00 01 01 02 00 01"), 2);
    widget.connection.deviceAddress = 0x0C;
    widget.connection.currentConfigurationValue = 1;
    widget.connection.numberOfOpenPipes = 1;
    m.setDescriptor("hubB", 2, 0x0300, 0, hexBytes("06 03 09 04 07 04"));
    m.addString("hubB", 2, 1, 0x0409, u"Acme");
    m.addString("hubB", 2, 1, 0x0407, u"Acme GmbH");
    m.addString("hubB", 2, 2, 0x0409, u"Widget");
    m.addString("hubB", 2, 2, 0x0407, u"Geraet");
    m.addString("hubB", 2, 4, 0x0409, u"Default");
    m.addString("hubB", 2, 5, 0x0409, u"Widget function");
    m.setDescriptor("hubB", 2, 0x0600, 0, hexBytes("0A 06 00 02 EF 02 01 40 01 00"));
    m.setDescriptor("hubB", 2, 0x0200, 0,
                    hexBytes("09 02 21 00 01 01 04 A0 FA  08 0B 00 01 FF 00 00 05"
                             "09 04 00 00 01 FF 00 00 05  07 05 81 03 00 14 01"));
    m.setDescriptor("hubB", 2, 0x0700, 0,
                    hexBytes("09 07 21 00 01 01 04 A0 FA  08 0B 00 01 FF 00 00 05"
                             "09 04 00 00 01 FF 00 00 05  07 05 81 03 40 00 0A"));

    auto& stick = m.addDevice("root", 2,
                              hexBytes("12 01 10 01 00 00 00 40 57 4B 51 55 00 01 01 02 03 01"), 1);
    stick.connection.deviceAddress = 5;
    stick.connection.currentConfigurationValue = 1;
    stick.connection.numberOfOpenPipes = 2;
    m.setDescriptor("root", 2, 0x0300, 0, hexBytes("04 03 09 04"));
    m.addString("root", 2, 1, 0x0409, u"Maker");
    m.addString("root", 2, 2, 0x0409, u"Stick");
    m.addString("root", 2, 3, 0x0409, u"123");
    m.setDescriptor("root", 2, 0x0200, 0,
                    hexBytes("09 02 20 00 01 01 00 80 32  09 04 00 00 02 08 06 50 00"
                             "07 05 81 02 40 00 00  07 05 02 02 40 00 00"));
}

constexpr std::size_t kWidget = 0;
constexpr std::size_t kStick = 1;

struct Reports : ::testing::Test {
    test::ScriptedStack stack;
    UsbTopology topology{stack.backend};
    void SetUp() override {
        buildTree(*stack.model);
        ASSERT_EQ(topology.enumerate(), 0u);
        ASSERT_EQ(topology.devices().size(), 2u);
    }
    std::string report(std::size_t index) {
        std::u16string text;
        EXPECT_EQ(topology.buildDeviceReport(index, text), 0u);
        return u8(text);
    }
};

TEST_F(Reports, FullSpeedDevice) {
    const std::string expected = "Information for device Stick (VID=0x4B57 PID=0x5551): \n" +
                                 versionLine() +
                                 "\n"
                                 "Connection Information:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Connection status: Device connected\n"
                                 "Device actual bus speed: Full \n"
                                 "Device is hub: No\n"
                                 "Device adress: 0x0005\n"
                                 "Current configuration value: 0x01\n"
                                 "Number of open pipes: 2\n"
                                 "\n"
                                 "Device Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x12\tbLength\n"
                                 "0x01\tbDescriptorType\n"
                                 "0x0110\tbcdUSB\n"
                                 "0x00\tbDeviceClass   \n"
                                 "0x00\tbDeviceSubClass   \n"
                                 "0x00\tbDeviceProtocol   \n"
                                 "0x40\tbMaxPacketSize0   (64 Bytes)\n"
                                 "0x4B57\tidVendor\n"
                                 "0x5551\tidProduct\n"
                                 "0x0100\tbcdDevice\n"
                                 "0x01\tiManufacturer   (Maker)\n"
                                 "0x02\tiProduct   (Stick)\n"
                                 "0x03\tiSerialNumber   (123)\n"
                                 "0x01\tbNumConfigurations\n"
                                 "Hex dump: \n"
                                 "0x12 0x01 0x10 0x01 0x00 0x00 0x00 0x40 0x57 0x4B \n"
                                 "0x51 0x55 0x00 0x01 0x01 0x02 0x03 0x01 \n"
                                 "\n"
                                 "Configuration Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x09\tbLength\n"
                                 "0x02\tbDescriptorType\n"
                                 "0x0020\twTotalLength\n"
                                 "0x01\tbNumInterfaces\n"
                                 "0x01\tbConfigurationValue\n"
                                 "0x00\tiConfiguration\n"
                                 "0x80\tbmAttributes   (Bus-powered Device)\n"
                                 "0x32\tMaxPower   (100 mA)\n"
                                 "Hex dump: \n"
                                 "0x09 0x02 0x20 0x00 0x01 0x01 0x00 0x80 0x32 \n"
                                 "\n"
                                 "Interface Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x09\tbLength\n"
                                 "0x04\tbDescriptorType\n"
                                 "0x00\tbInterfaceNumber\n"
                                 "0x00\tbAlternateSetting\n"
                                 "0x02\tbNumEndPoints\n"
                                 "0x08\tbInterfaceClass   (Mass Storage Device Class)\n"
                                 "0x06\tbInterfaceSubClass   (Transparent SCSI subclass)\n"
                                 "0x50\tbInterfaceProtocol   (Bulk only transport)\n"
                                 "0x00\tiInterface\n"
                                 "Hex dump: \n"
                                 "0x09 0x04 0x00 0x00 0x02 0x08 0x06 0x50 0x00 \n"
                                 "\n"
                                 "Endpoint Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x07\tbLength\n"
                                 "0x05\tbDescriptorType\n"
                                 "0x81\tbEndpointAddress   (In-Endpoint)\n"
                                 "0x02\tbmAttributes\n"
                                 "   Transfer Type:           Bulk-Transfer\n"
                                 "   Synchronization Type:    None\n"
                                 "   Usage Type:              Data\n"
                                 "0x0040\twMaxPacketSize   (64 Bytes) \n"
                                 "0x00\tbIntervall\n"
                                 "Hex dump: \n"
                                 "0x07 0x05 0x81 0x02 0x40 0x00 0x00 \n"
                                 "\n"
                                 "Endpoint Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x07\tbLength\n"
                                 "0x05\tbDescriptorType\n"
                                 "0x02\tbEndpointAddress   (Out-Endpoint)\n"
                                 "0x02\tbmAttributes\n"
                                 "   Transfer Type:           Bulk-Transfer\n"
                                 "   Synchronization Type:    None\n"
                                 "   Usage Type:              Data\n"
                                 "0x0040\twMaxPacketSize   (64 Bytes) \n"
                                 "0x00\tbIntervall\n"
                                 "Hex dump: \n"
                                 "0x07 0x05 0x02 0x02 0x40 0x00 0x00 \n"
                                 "\n"
                                 "Whole Device Descriptor as hex dump: \n"
                                 "0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x40, 0x57, 0x4B, \n"
                                 "0x51, 0x55, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01\n"
                                 "\n"
                                 "Whole Configuration Descriptor as hex dump: \n"
                                 "0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, 0x09, \n"
                                 "0x04, 0x00, 0x00, 0x02, 0x08, 0x06, 0x50, 0x00, 0x07, 0x05, \n"
                                 "0x81, 0x02, 0x40, 0x00, 0x00, 0x07, 0x05, 0x02, 0x02, 0x40, \n"
                                 "0x00, 0x00\n"
                                 "\n"
                                 "Connectionpath for device: \n"
                                 "\n"
                                 "Controller X\n"
                                 "RootHub\n"
                                 "Stick (VID=0x4B57 PID=0x5551)";
    EXPECT_EQ(report(kStick), u8(crlf(expected)));
}

TEST_F(Reports, HighSpeedDeviceBehindTwoHubs) {
    const char* const interfaceAndAssociation =
        "Interface Association Descriptor:\n"
        "------------------------------\n"
        "\n"
        "Value\tValuename\n"
        "0x08\tbLength\n"
        "0x0B\tbDescriptorType\n"
        "0x00\tbFirstInterface\n"
        "0x01\tbInterfaceCount\n"
        "0xFF\tbFunctionClass   (Vendor specific)\n"
        "0x00\tbFunctionSubClass   \n"
        "0x00\tbFunctionProtocol   \n"
        "0x05\tiFunction   (Widget function)\n"
        "Hex dump: \n"
        "0x08 0x0B 0x00 0x01 0xFF 0x00 0x00 0x05 \n"
        "\n"
        "Interface Descriptor:\n"
        "------------------------------\n"
        "\n"
        "Value\tValuename\n"
        "0x09\tbLength\n"
        "0x04\tbDescriptorType\n"
        "0x00\tbInterfaceNumber\n"
        "0x00\tbAlternateSetting\n"
        "0x01\tbNumEndPoints\n"
        "0xFF\tbInterfaceClass   (Vendor specific)\n"
        "0x00\tbInterfaceSubClass   \n"
        "0x00\tbInterfaceProtocol   \n"
        "0x05\tiInterface   (Widget function)\n"
        "Hex dump: \n"
        "0x09 0x04 0x00 0x00 0x01 0xFF 0x00 0x00 0x05 \n"
        "\n"
        "Endpoint Descriptor:\n"
        "------------------------------\n"
        "\n"
        "Value\tValuename\n"
        "0x07\tbLength\n"
        "0x05\tbDescriptorType\n"
        "0x81\tbEndpointAddress   (In-Endpoint)\n"
        "0x03\tbmAttributes\n"
        "   Transfer Type:           Interrupt-Transfer\n"
        "   Synchronization Type:    None\n"
        "   Usage Type:              Data\n";
    const std::string expected = "Information for device Widget (VID=0x1234 PID=0x5678): \n" +
                                 versionLine() +
                                 "\n"
                                 "Connection Information:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Connection status: Device connected\n"
                                 "Device actual bus speed: High \n"
                                 "Device is hub: No\n"
                                 "Device adress: 0x000C\n"
                                 "Current configuration value: 0x01\n"
                                 "Number of open pipes: 1\n"
                                 "\n"
                                 "Device Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x12\tbLength\n"
                                 "0x01\tbDescriptorType\n"
                                 "0x0200\tbcdUSB\n"
                                 "0xEF\tbDeviceClass   (Miscellaneous device)\n"
                                 "0x02\tbDeviceSubClass   \n"
                                 "0x01\tbDeviceProtocol   \n"
                                 "0x40\tbMaxPacketSize0   (64 Bytes)\n"
                                 "0x1234\tidVendor\n"
                                 "0x5678\tidProduct\n"
                                 "0x0100\tbcdDevice\n"
                                 "0x01\tiManufacturer   (Acme)\n"
                                 "0x02\tiProduct   (Widget)\n"
                                 "0x00\tiSerialNumber\n"
                                 "0x01\tbNumConfigurations\n"
                                 "Hex dump: \n"
                                 "0x12 0x01 0x00 0x02 0xEF 0x02 0x01 0x40 0x34 0x12 \n"
                                 "0x78 0x56 0x00 0x01 0x01 0x02 0x00 0x01 \n"
                                 "\n"
                                 "Device Qualifier Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x0A\tbLength\n"
                                 "0x06\tbDescriptorType\n"
                                 "0x0200\tbcdUSB\n"
                                 "0xEF\tbDeviceClass   (Miscellaneous device)\n"
                                 "0x02\tbDeviceSubClass   \n"
                                 "0x01\tbDeviceProtocol   \n"
                                 "0x40\tbMaxPacketSize0   (64 Bytes)\n"
                                 "0x01\tbNumConfigurations \n"
                                 "0x00\tbReserved \n"
                                 "Hex dump: \n"
                                 "0x0A 0x06 0x00 0x02 0xEF 0x02 0x01 0x40 0x01 0x00 \n"
                                 "\n"
                                 "Configuration Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x09\tbLength\n"
                                 "0x02\tbDescriptorType\n"
                                 "0x0021\twTotalLength\n"
                                 "0x01\tbNumInterfaces\n"
                                 "0x01\tbConfigurationValue\n"
                                 "0x04\tiConfiguration   (Default)\n"
                                 "0xA0\tbmAttributes   (Bus-powered Device, Remote-Wakeup)\n"
                                 "0xFA\tMaxPower   (500 mA)\n"
                                 "Hex dump: \n"
                                 "0x09 0x02 0x21 0x00 0x01 0x01 0x04 0xA0 0xFA \n"
                                 "\n" +
                                 std::string(interfaceAndAssociation) +
                                 "0x1400\twMaxPacketSize   (3 x 1024 Bytes per microframe) \n"
                                 "0x01\tbIntervall\n"
                                 "Hex dump: \n"
                                 "0x07 0x05 0x81 0x03 0x00 0x14 0x01 \n"
                                 "\n"
                                 "Other Speed Configuration Descriptor:\n"
                                 "------------------------------\n"
                                 "\n"
                                 "Value\tValuename\n"
                                 "0x09\tbLength\n"
                                 "0x07\tbDescriptorType\n"
                                 "0x0021\twTotalLength\n"
                                 "0x01\tbNumInterfaces\n"
                                 "0x01\tbConfigurationValue\n"
                                 "0x04\tiConfiguration   (Default)\n"
                                 "0xA0\tbmAttributes   (Bus-powered Device, Remote-Wakeup)\n"
                                 "0xFA\tMaxPower   (500 mA)\n"
                                 "Hex dump: \n"
                                 "0x09 0x07 0x21 0x00 0x01 0x01 0x04 0xA0 0xFA \n"
                                 "\n" +
                                 std::string(interfaceAndAssociation) +
                                 "0x0040\twMaxPacketSize   (64 Bytes) \n"
                                 "0x0A\tbIntervall\n"
                                 "Hex dump: \n"
                                 "0x07 0x05 0x81 0x03 0x40 0x00 0x0A \n"
                                 "\n"
                                 "Whole Device Descriptor as hex dump: \n"
                                 "0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x34, 0x12, \n"
                                 "0x78, 0x56, 0x00, 0x01, 0x01, 0x02, 0x00, 0x01\n"
                                 "\n"
                                 "Whole Device Qualifier Descriptor as hex dump: \n"
                                 "0x0A, 0x06, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x01, 0x00\n"
                                 "\n"
                                 "Whole Configuration Descriptor as hex dump: \n"
                                 "0x09, 0x02, 0x21, 0x00, 0x01, 0x01, 0x04, 0xA0, 0xFA, 0x08, \n"
                                 "0x0B, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x05, 0x09, 0x04, 0x00, \n"
                                 "0x00, 0x01, 0xFF, 0x00, 0x00, 0x05, 0x07, 0x05, 0x81, 0x03, \n"
                                 "0x00, 0x14, 0x01\n"
                                 "\n"
                                 "Whole Other Speed Configuration Descriptor as hex dump: \n"
                                 "0x09, 0x07, 0x21, 0x00, 0x01, 0x01, 0x04, 0xA0, 0xFA, 0x08, \n"
                                 "0x0B, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x05, 0x09, 0x04, 0x00, \n"
                                 "0x00, 0x01, 0xFF, 0x00, 0x00, 0x05, 0x07, 0x05, 0x81, 0x03, \n"
                                 "0x40, 0x00, 0x0A\n"
                                 "\n"
                                 "Connectionpath for device: \n"
                                 "\n"
                                 "Controller X\n"
                                 "RootHub\n"
                                 "Hub B\n"
                                 "Hub A\n"
                                 "Widget (VID=0x1234 PID=0x5678)";
    EXPECT_EQ(report(kWidget), u8(crlf(expected)));
}

// Whether `text` matches `pattern`, where '#' stands for a digit, '_' for a
// blank or a digit, and every other character for itself.
bool matchesPattern(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        const char p = pattern[i];
        if (p == '#' ? !digit : p == '_' ? !(digit || text[i] == ' ') : text[i] != p) {
            return false;
        }
    }
    return true;
}

TEST_F(Reports, HeaderCarriesTheBuildDateAndTime) {
    const std::string date = u8(build_stamp::kDate);
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    ASSERT_EQ(date.size(), 11u) << date;
    const std::size_t month = months.find(date.substr(0, 3));
    EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << date;
    EXPECT_TRUE(matchesPattern(date.substr(3), " _# ####")) << date;
    EXPECT_NE(date[4], '0') << date;  // the day is padded with a blank, not a zero
    EXPECT_TRUE(matchesPattern(u8(build_stamp::kTime), "##:##:##")) << u8(build_stamp::kTime);

    const std::string text = report(kStick);
    EXPECT_EQ(text.rfind(u8(crlf("Information for device Stick (VID=0x4B57 PID=0x5551): \n" +
                                 versionLine() + "\nConnection Information:\n")),
                         0),
              0u);
}

// The part of a report after its descriptor blocks: the whole-buffer dumps
// and the connection path.
std::string tailFrom(const std::string& report) {
    const auto at = report.find("Whole ");
    return at == std::string::npos ? "" : report.substr(at);
}

TEST_F(Reports, PartsThatCouldNotBeRead) {
    const std::string stickPath =
        "Connectionpath for device: \n\nController X\nRootHub\nStick (VID=0x4B57 PID=0x5551)";
    const std::string stickDeviceDump =
        "Whole Device Descriptor as hex dump: \n"
        "0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x40, 0x57, 0x4B, \n"
        "0x51, 0x55, 0x00, 0x01, 0x01, 0x02, 0x03, 0x02\n\n";
    auto& m = *stack.model;

    // A full-speed device with two configurations (the dump's last byte), the
    // first unavailable.
    m.port("root", 2).connection.deviceDescriptor[17] = 2;
    m.setDescriptor("root", 2, 0x0201, 0, hexBytes("09 02 09 00 00 02 00 C0 00"));
    m.fail("desc root 2 0200 0000", wn_error::kGenFailure);
    std::string text = report(kStick);
    EXPECT_NE(text.find(u8(crlf("Configuration descriptor and all subsequent descriptors are "
                                "not available. Error code: 0x0000001F\n\n"
                                "Configuration Descriptor:\n"))),
              std::string::npos);
    EXPECT_EQ(tailFrom(text), u8(crlf(stickDeviceDump +
                                      "Whole Configuration Descriptor as hex dump: \n"
                                      "0x09, 0x02, 0x09, 0x00, 0x00, 0x02, 0x00, 0xC0, 0x00\n\n" +
                                      stickPath)));

    // A configuration whose header says wTotalLength 0 is an empty buffer.
    m.failures.clear();
    m.setDescriptor("root", 2, 0x0200, 0, hexBytes("09 02 00 00 01 01 00 80 32"));
    text = report(kStick);
    EXPECT_EQ(tailFrom(text),
              u8(crlf(stickDeviceDump + "Whole unknown Descriptor as hex dump: \n\n" +
                      "Whole Configuration Descriptor as hex dump: \n"
                      "0x09, 0x02, 0x09, 0x00, 0x00, 0x02, 0x00, 0xC0, 0x00\n\n" +
                      stickPath)));

    // A device descriptor is walked over its bLength, within the 18 bytes held.
    auto& descriptor = m.port("root", 2).connection.deviceDescriptor;
    descriptor[0] = 0x20;
    text = report(kStick);
    EXPECT_NE(text.find(u8(crlf("ERROR: Specified length (0x20) of descriptor (type: 0x01) is "
                                "greater than the remaining descriptor data \nConfiguration"))),
              std::string::npos);
    EXPECT_EQ(text.find("Whole Device"), std::string::npos);
    descriptor[0] = 0;
    text = report(kStick);
    EXPECT_EQ(tailFrom(text).rfind(u8(crlf("Whole Device Descriptor as hex dump: \n\nWhole")), 0),
              0u);
}

TEST_F(Reports, QualifierUnavailable) {
    stack.model->fail("desc hubB 2 0600 0000", wn_error::kGenFailure);
    const std::string text = report(kWidget);
    EXPECT_NE(text.find(u8(crlf("0x01\tbNumConfigurations\nHex dump: \n"
                                "0x12 0x01 0x00 0x02 0xEF 0x02 0x01 0x40 0x34 0x12 \n"
                                "0x78 0x56 0x00 0x01 0x01 0x02 0x00 0x01 \n\n"
                                "Device Qualifier Descriptor is not available. Error code: "
                                "0x0000001F\n\nConfiguration Descriptor:\n"))),
              std::string::npos);
    EXPECT_EQ(text.find("Whole Device Qualifier"), std::string::npos);
    EXPECT_EQ(text.find("Other Speed"), std::string::npos);
}

TEST_F(Reports, AFailedCollectionLeavesTheTextAlone) {
    std::u16string text = u"as given";
    EXPECT_EQ(topology.buildDeviceReport(2, text), wn_error::kDevNotExist);
    EXPECT_EQ(text, u"as given");
    UsbTopology empty;
    EXPECT_EQ(empty.buildDeviceReport(0, text), wn_error::kNoData);
    EXPECT_EQ(text, u"as given");
}

}  // namespace
}  // namespace kavrolen
