// SPDX-License-Identifier: Apache-2.0
// The device and device qualifier blocks, decoded through the type dispatch.
#include <gtest/gtest.h>

#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::decode;
using test::hexBytes;
using test::u8;

TEST(DeviceDescriptor, FullBlockWithStringsAndUnnamedClass) {
    ReportWriter writer;
    const StringList strings = {
        {1, 0x0409, 12, 0x03, u"Maker"},
        {2, 0x0407, 16, 0x03, u"Produkt"},  // held only in another language
    };
    const auto bytes = hexBytes("12 01 00 02 00 00 00 40 34 12 78 56 00 01 01 02 00 01");
    EXPECT_EQ(decode(writer, bytes, strings),
              u8(crlf("Device Descriptor:\n"
                      "------------------------------\n"
                      "\n"
                      "Value\tValuename\n"
                      "0x12\tbLength\n"
                      "0x01\tbDescriptorType\n"
                      "0x0200\tbcdUSB\n"
                      "0x00\tbDeviceClass   \n"
                      "0x00\tbDeviceSubClass   \n"
                      "0x00\tbDeviceProtocol   \n"
                      "0x40\tbMaxPacketSize0   (64 Bytes)\n"
                      "0x1234\tidVendor\n"
                      "0x5678\tidProduct\n"
                      "0x0100\tbcdDevice\n"
                      "0x01\tiManufacturer   (Maker)\n"
                      "0x02\tiProduct\n"
                      "0x00\tiSerialNumber\n"
                      "0x01\tbNumConfigurations\n"
                      "Hex dump: \n"
                      "0x12 0x01 0x00 0x02 0x00 0x00 0x00 0x40 0x34 0x12 \n"
                      "0x78 0x56 0x00 0x01 0x01 0x02 0x00 0x01 \n"
                      "\n")));
}

TEST(DeviceDescriptor, StoresReleaseAndClassState) {
    ReportWriter writer;
    writer.bcdADC = 0x0100;
    writer.lastEndpointAttributes = 0x02;
    decode(writer, hexBytes("12 01 10 02 EF 02 01 40 34 12 78 56 00 01 00 00 00 01"));
    EXPECT_EQ(writer.deviceBcdUSB, 0x0210);
    EXPECT_EQ(writer.currentClass, 0xEF);
    EXPECT_EQ(writer.currentSubClass, 0x02);
    EXPECT_EQ(writer.currentProtocol, 0x01);
    EXPECT_EQ(writer.bcdADC, 0x0100);
    EXPECT_EQ(writer.lastEndpointAttributes, 0x02);
    EXPECT_NE(u8(writer.ReportText)
                  .find(u8(crlf("0xEF\tbDeviceClass   (Miscellaneous device)\n"
                                "0x02\tbDeviceSubClass   \n"
                                "0x01\tbDeviceProtocol   \n"))),
              std::string::npos);
}

TEST(DeviceDescriptor, EndpointZeroPacketSizeIsAnExponentFromUsb3On) {
    struct Case {
        std::uint16_t bcdUSB;
        std::uint8_t bMaxPacketSize0;
        const char* row;
    };
    const Case cases[] = {
        {0x0110, 0x08, "0x08\tbMaxPacketSize0   (8 Bytes)\n"},
        {0x0200, 0x40, "0x40\tbMaxPacketSize0   (64 Bytes)\n"},
        {0x0210, 0x09, "0x09\tbMaxPacketSize0   (9 Bytes)\n"},
        {0x02FF, 0x09, "0x09\tbMaxPacketSize0   (9 Bytes)\n"},
        {0x0300, 0x09, "0x09\tbMaxPacketSize0   (512 Bytes)\n"},
        {0x0310, 0x09, "0x09\tbMaxPacketSize0   (512 Bytes)\n"},
        {0x0320, 0x09, "0x09\tbMaxPacketSize0   (512 Bytes)\n"},
        {0x0300, 0x25, "0x25\tbMaxPacketSize0   (32 Bytes)\n"},  // low five bits only
        {0x0300, 0x1F, "0x1F\tbMaxPacketSize0   (2147483648 Bytes)\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        auto bytes = hexBytes("12 01 00 00 00 00 00 00 34 12 78 56 00 01 00 00 00 01");
        bytes[2] = static_cast<std::uint8_t>(c.bcdUSB & 0xFF);
        bytes[3] = static_cast<std::uint8_t>(c.bcdUSB >> 8);
        bytes[7] = c.bMaxPacketSize0;
        EXPECT_NE(decode(writer, bytes).find(u8(crlf(c.row))), std::string::npos)
            << std::hex << c.bcdUSB << " " << int(c.bMaxPacketSize0) << "\n"
            << u8(writer.ReportText);
    }
}

TEST(DeviceQualifierDescriptor, FullBlockKeepsTheDeviceRelease) {
    ReportWriter writer;
    writer.deviceBcdUSB = 0x0300;
    // The qualifier's packet size is printed as it is, even for a USB 3 device.
    EXPECT_EQ(decode(writer, hexBytes("0A 06 00 02 08 06 50 09 01 00")),
              u8(crlf("Device Qualifier Descriptor:\n"
                      "------------------------------\n"
                      "\n"
                      "Value\tValuename\n"
                      "0x0A\tbLength\n"
                      "0x06\tbDescriptorType\n"
                      "0x0200\tbcdUSB\n"
                      "0x08\tbDeviceClass   (Mass Storage Device Class)\n"
                      "0x06\tbDeviceSubClass   (Transparent SCSI subclass)\n"
                      "0x50\tbDeviceProtocol   (Bulk only transport)\n"
                      "0x09\tbMaxPacketSize0   (9 Bytes)\n"
                      "0x01\tbNumConfigurations \n"
                      "0x00\tbReserved \n"
                      "Hex dump: \n"
                      "0x0A 0x06 0x00 0x02 0x08 0x06 0x50 0x09 0x01 0x00 \n"
                      "\n")));
    EXPECT_EQ(writer.deviceBcdUSB, 0x0300);
    EXPECT_EQ(writer.currentClass, 0x08);
    EXPECT_EQ(writer.currentSubClass, 0x06);
    EXPECT_EQ(writer.currentProtocol, 0x50);
}

TEST(DeviceDescriptors, WrongLengthGivesTheErrorAndLeavesTheState) {
    struct Case {
        const char* bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"11 01 00 03 FF FF FF 09 34 12 78 56 00 01 00 00 00",
         "Device Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x11\n"
         "Hex dump: \n"
         "0x11 0x01 0x00 0x03 0xFF 0xFF 0xFF 0x09 0x34 0x12 \n"
         "0x78 0x56 0x00 0x01 0x00 0x00 0x00 \n\n"},
        {"13 01 00 03 FF FF FF 09 34 12 78 56 00 01 00 00 00 01 00",
         "Device Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x13\n"
         "Hex dump: \n"
         "0x13 0x01 0x00 0x03 0xFF 0xFF 0xFF 0x09 0x34 0x12 \n"
         "0x78 0x56 0x00 0x01 0x00 0x00 0x00 0x01 0x00 \n\n"},
        {"09 06 00 02 FF FF FF 40 01",
         "Device Qualifier Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x09\n"
         "Hex dump: \n"
         "0x09 0x06 0x00 0x02 0xFF 0xFF 0xFF 0x40 0x01 \n\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        writer.deviceBcdUSB = 0x0110;
        writer.currentClass = 0x09;
        writer.currentSubClass = 0x01;
        writer.currentProtocol = 0x02;
        EXPECT_EQ(decode(writer, hexBytes(c.bytes)), u8(crlf(c.expected))) << c.bytes;
        EXPECT_EQ(writer.deviceBcdUSB, 0x0110) << c.bytes;
        EXPECT_EQ(writer.currentClass, 0x09) << c.bytes;
        EXPECT_EQ(writer.currentSubClass, 0x01) << c.bytes;
        EXPECT_EQ(writer.currentProtocol, 0x02) << c.bytes;
    }
}

}  // namespace
}  // namespace kavrolen
