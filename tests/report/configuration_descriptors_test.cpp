// SPDX-License-Identifier: Apache-2.0
// The configuration and other speed configuration blocks.
#include <gtest/gtest.h>

#include "report/descriptor_walker.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::decode;
using test::hexBytes;
using test::u8;

TEST(ConfigurationDescriptor, FullBlocksOfBothKinds) {
    struct Case {
        const char* bytes;
        const char* title;
        const char* typeRow;
        const char* dump;
    };
    // Both kinds print the same digits for the power, with %d and %u.
    const Case cases[] = {
        {"09 02 22 00 01 01 04 A0 32", "Configuration Descriptor:\n", "0x02\tbDescriptorType\n",
         "0x09 0x02 0x22 0x00 0x01 0x01 0x04 0xA0 0x32 \n"},
        {"09 07 22 00 01 01 04 A0 32", "Other Speed Configuration Descriptor:\n",
         "0x07\tbDescriptorType\n", "0x09 0x07 0x22 0x00 0x01 0x01 0x04 0xA0 0x32 \n"},
    };
    const StringList strings = {{4, 0x0409, 16, 0x03, u"Default"}};
    for (const Case& c : cases) {
        ReportWriter writer;
        const std::string expected = std::string(c.title) +
                                     "------------------------------\n"
                                     "\n"
                                     "Value\tValuename\n"
                                     "0x09\tbLength\n" +
                                     c.typeRow +
                                     "0x0022\twTotalLength\n"
                                     "0x01\tbNumInterfaces\n"
                                     "0x01\tbConfigurationValue\n"
                                     "0x04\tiConfiguration   (Default)\n"
                                     "0xA0\tbmAttributes   (Bus-powered Device, Remote-Wakeup)\n"
                                     "0x32\tMaxPower   (100 mA)\n"
                                     "Hex dump: \n" +
                                     c.dump + "\n";
        EXPECT_EQ(decode(writer, hexBytes(c.bytes), strings), u8(crlf(expected))) << c.title;
    }
}

TEST(ConfigurationDescriptor, AttributesAndPower) {
    struct Case {
        std::uint8_t bmAttributes;
        std::uint8_t bMaxPower;
        const char* rows;
    };
    const Case cases[] = {
        {0x80, 0xFA, "0x80\tbmAttributes   (Bus-powered Device)\n0xFA\tMaxPower   (500 mA)\n"},
        {0xE0, 0x00,
         "0xE0\tbmAttributes   (Self-powered Device, Remote-Wakeup)\n"
         "0x00\tMaxPower   (0 mA)\n"},
        {0x20, 0xFF,
         "0x20\tbmAttributes   (Bus-powered Device, Remote-Wakeup)\n"
         "0xFF\tMaxPower   (510 mA)\n"},
        {0x40, 0x01, "0x40\tbmAttributes   (Self-powered Device)\n0x01\tMaxPower   (2 mA)\n"},
        // The reserved bits are not shown.
        {0x9F, 0x32, "0x9F\tbmAttributes   (Bus-powered Device)\n0x32\tMaxPower   (100 mA)\n"},
    };
    for (const char* type : {"02", "07"}) {
        for (const Case& c : cases) {
            ReportWriter writer;
            auto bytes = hexBytes(std::string("09 ") + type + " 19 00 01 01 00 00 00");
            bytes[7] = c.bmAttributes;
            bytes[8] = c.bMaxPower;
            EXPECT_NE(decode(writer, bytes)
                          .find(u8(crlf(std::string("0x00\tiConfiguration\n") + c.rows +
                                        "Hex dump: \n"))),
                      std::string::npos)
                << type << "\n"
                << u8(writer.ReportText);
        }
    }
}

// bMaxPower counts 8 mA at SuperSpeed (bcdUSB 0x0300 and above) for the
// configuration descriptor only; the other speed configuration describes
// high-speed operation and keeps 2 mA.
TEST(ConfigurationDescriptor, PowerUnitFollowsTheDevicesRelease) {
    struct Case {
        std::uint16_t bcdUSB;
        const char* type;
        const char* row;
    };
    const Case cases[] = {
        {0x0200, "02", "0x70\tMaxPower   (224 mA)\n"},
        {0x0210, "02", "0x70\tMaxPower   (224 mA)\n"},
        {0x02FF, "02", "0x70\tMaxPower   (224 mA)\n"},
        {0x0300, "02", "0x70\tMaxPower   (896 mA)\n"},
        {0x0320, "02", "0x70\tMaxPower   (896 mA)\n"},
        {0x0320, "07", "0x70\tMaxPower   (224 mA)\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        writer.deviceBcdUSB = c.bcdUSB;
        const auto bytes = hexBytes(std::string("09 ") + c.type + " 19 00 01 01 00 80 70");
        EXPECT_NE(decode(writer, bytes).find(u8(crlf(c.row))), std::string::npos)
            << std::hex << c.bcdUSB << " " << c.type << "\n"
            << u8(writer.ReportText);
    }
}

TEST(ConfigurationDescriptor, WrongLengthIsReportedAndTheWalkGoesOn) {
    ReportWriter writer;
    writer.currentClass = 0xFF;
    const auto bytes = hexBytes("0A 02 1D 00 01 01 00 80 32 00  03 31 AA");
    walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), {});
    EXPECT_EQ(u8(writer.ReportText), u8(crlf("Configuration Descriptor:\n"
                                             "------------------------------\n"
                                             "\n"
                                             "ERROR: Invalid descriptor length 0x0A\n"
                                             "Hex dump: \n"
                                             "0x0A 0x02 0x1D 0x00 0x01 0x01 0x00 0x80 0x32 0x00 \n"
                                             "\n"
                                             "Unknown Descriptor: \n"
                                             "------------------------------\n"
                                             "\n"
                                             "Value\tValuename\n"
                                             "0x03\tbLength\n"
                                             "0x31\tbDescriptorType\n"
                                             "Hex dump: \n"
                                             "0x03 0x31 0xAA \n"
                                             "\n")));
    EXPECT_EQ(writer.currentClass, 0xFF);
}

}  // namespace
}  // namespace kavrolen
