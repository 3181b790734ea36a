// SPDX-License-Identifier: Apache-2.0
// The interface and interface association blocks and the class state they set.
#include <gtest/gtest.h>

#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::decode;
using test::hexBytes;
using test::u8;

TEST(InterfaceDescriptor, AudioControlInterface) {
    ReportWriter writer;
    writer.bcdADC = 0x0200;
    writer.lastEndpointAttributes = 0x03;
    const StringList strings = {{5, 0x0409, 16, 0x03, u"Speaker"}};
    EXPECT_EQ(decode(writer, hexBytes("09 04 00 00 00 01 01 00 05"), strings),
              u8(crlf("Interface Descriptor:\n"
                      "------------------------------\n"
                      "\n"
                      "Value\tValuename\n"
                      "0x09\tbLength\n"
                      "0x04\tbDescriptorType\n"
                      "0x00\tbInterfaceNumber\n"
                      "0x00\tbAlternateSetting\n"
                      "0x00\tbNumEndPoints\n"
                      "0x01\tbInterfaceClass   (Audio Device Class)\n"
                      "0x01\tbInterfaceSubClass   (Audio Control Interface)\n"
                      "0x00\tbInterfaceProtocol   \n"
                      "0x05\tiInterface   (Speaker)\n"
                      "Hex dump: \n"
                      "0x09 0x04 0x00 0x00 0x00 0x01 0x01 0x00 0x05 \n"
                      "\n")));
    EXPECT_EQ(writer.currentClass, 0x01);
    EXPECT_EQ(writer.currentSubClass, 0x01);
    EXPECT_EQ(writer.currentProtocol, 0x00);
    EXPECT_EQ(writer.bcdADC, 0x0200);
    EXPECT_EQ(writer.lastEndpointAttributes, 0x03);
}

TEST(InterfaceAssociationDescriptor, CommunicationFunction) {
    ReportWriter writer;
    EXPECT_EQ(decode(writer, hexBytes("08 0B 02 02 02 02 01 00")),
              u8(crlf("Interface Association Descriptor:\n"
                      "------------------------------\n"
                      "\n"
                      "Value\tValuename\n"
                      "0x08\tbLength\n"
                      "0x0B\tbDescriptorType\n"
                      "0x02\tbFirstInterface\n"
                      "0x02\tbInterfaceCount\n"
                      "0x02\tbFunctionClass   (Communication Device Class)\n"
                      "0x02\tbFunctionSubClass   (Abstract Control Model)\n"
                      "0x01\tbFunctionProtocol   (ITU-T V.250)\n"
                      "0x00\tiFunction\n"
                      "Hex dump: \n"
                      "0x08 0x0B 0x02 0x02 0x02 0x02 0x01 0x00 \n"
                      "\n")));
    EXPECT_EQ(writer.currentClass, 0x02);
    EXPECT_EQ(writer.currentSubClass, 0x02);
    EXPECT_EQ(writer.currentProtocol, 0x01);
}

TEST(InterfaceDescriptors, WrongLengthGivesTheErrorAndLeavesTheState) {
    struct Case {
        const char* bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"0A 04 01 00 02 03 01 01 00 00",
         "Interface Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x0A\n"
         "Hex dump: \n0x0A 0x04 0x01 0x00 0x02 0x03 0x01 0x01 0x00 0x00 \n\n"},
        {"08 04 01 00 02 03 01 01",
         "Interface Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x08\n"
         "Hex dump: \n0x08 0x04 0x01 0x00 0x02 0x03 0x01 0x01 \n\n"},
        {"09 0B 00 02 0E 03 00 00 00",
         "Interface Association Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x09\n"
         "Hex dump: \n0x09 0x0B 0x00 0x02 0x0E 0x03 0x00 0x00 0x00 \n\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        writer.currentClass = 0x01;
        writer.currentSubClass = 0x02;
        writer.currentProtocol = 0x20;
        EXPECT_EQ(decode(writer, hexBytes(c.bytes)), u8(crlf(c.expected))) << c.bytes;
        EXPECT_EQ(writer.currentClass, 0x01) << c.bytes;
        EXPECT_EQ(writer.currentSubClass, 0x02) << c.bytes;
        EXPECT_EQ(writer.currentProtocol, 0x20) << c.bytes;
    }
}

}  // namespace
}  // namespace kavrolen
