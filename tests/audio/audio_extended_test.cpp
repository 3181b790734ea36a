// SPDX-License-Identifier: Apache-2.0
// What the extended report adds to the Audio 1.0 and 2.0 decoders: the Audio
// 2.0 processing units in full, and the rows of a 7-byte endpoint in an
// Audio 1.0 interface after its error line. The default report of the same
// bytes stays as it is.
#include <gtest/gtest.h>

#include "extended_walk.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using namespace test;

std::string walkWith(std::string_view hex, std::uint8_t subClass, std::uint16_t release,
                     bool extended) {
    ReportWriter writer;
    writer.extendedReport = extended;
    writer.currentClass = 0x01;
    writer.currentSubClass = subClass;
    writer.bcdADC = release;
    return walk(writer, hexBytes(hex));
}

std::string classRows(std::string_view length, std::string_view subtype) {
    return "0x" + std::string(length) + "\tbLength\n0x24\tbDescriptorType\n0x" +
           std::string(subtype) + "\tbDescriptorSubtype\n";
}

constexpr const char* kUpDownMix =
    "1A 24 08 04 01 00 01 02 02 03 00 00 00 00 05 00 00 02 03 00 00 00 33 00 00 00";

TEST(Audio20ProcessingUnits, DecodedInFull) {
    struct Case {
        const char* name;
        const char* bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"up/down-mix with two modes", kUpDownMix,
         blockOf("AC Up/Down-mix Processing Unit Descriptor:",
                 classRows("1A", "08") +
                     "0x04\tbUnitID\n0x0001\twProcessType\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n"
                     "0x02\tbNrChannels\n0x00000003\tbmChannelConfig\n0x00\tiChannelNames\n"
                     "0x0005\tbmControls\n   Enable Control (D1..0): read-only\n"
                     "   Mode Select Control (D3..2): read-only\n0x00\tiProcessing\n"
                     "0x02\tbNrModes\n0x00000003\tdaModes(1)\n0x00000033\tdaModes(2)\n",
                 kUpDownMix)},
        {"Dolby Prologic without modes", "12 24 08 04 02 00 01 02 02 03 00 00 00 00 00 00 00 00",
         blockOf("AC Dolby Prologic Processing Unit Descriptor:",
                 classRows("12", "08") +
                     "0x04\tbUnitID\n0x0002\twProcessType\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n"
                     "0x02\tbNrChannels\n0x00000003\tbmChannelConfig\n0x00\tiChannelNames\n"
                     "0x0000\tbmControls\n0x00\tiProcessing\n0x00\tbNrModes\n",
                 "12 24 08 04 02 00 01 02 02 03 00 00 00 00 00 00 00 00")},
        {"stereo extender", "11 24 08 05 03 00 01 02 02 03 00 00 00 00 0C 00 00",
         blockOf("AC Stereo Extender Processing Unit Descriptor:",
                 classRows("11", "08") +
                     "0x05\tbUnitID\n0x0003\twProcessType\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n"
                     "0x02\tbNrChannels\n0x00000003\tbmChannelConfig\n0x00\tiChannelNames\n"
                     "0x000C\tbmControls\n   Width Control (D3..2): host programmable\n"
                     "0x00\tiProcessing\n",
                 "11 24 08 05 03 00 01 02 02 03 00 00 00 00 0C 00 00")},
        {"modes past the end", "16 24 08 04 01 00 01 02 02 03 00 00 00 00 05 00 00 02 03 00 00 00",
         "AC Up/Down-mix Processing Unit Descriptor:\n------------------------------\n\n"
         "Value\tValuename\n" +
             classRows("16", "08") +
             "0x04\tbUnitID\n0x0001\twProcessType\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n"
             "0x02\tbNrChannels\n0x00000003\tbmChannelConfig\n0x00\tiChannelNames\n"
             "0x0005\tbmControls\n   Enable Control (D1..0): read-only\n"
             "   Mode Select Control (D3..2): read-only\n0x00\tiProcessing\n0x02\tbNrModes\n"
             "ERROR: Descriptor too short for its counts (0x16 bytes, at least 26 needed)\n" +
             hexDumpOf("16 24 08 04 01 00 01 02 02 03 00 00 00 00 05 00 00 02 03 00 00 00") + "\n"},
        {"common part past the end", "10 24 08 05 03 00 01 02 02 03 00 00 00 00 0C 00",
         "AC Stereo Extender Processing Unit Descriptor:\n------------------------------\n\n"
         "Value\tValuename\n" +
             classRows("10", "08") +
             "ERROR: Descriptor too short for its counts (0x10 bytes, at least 17 needed)\n" +
             hexDumpOf("10 24 08 05 03 00 01 02 02 03 00 00 00 00 0C 00") + "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walkWith(c.bytes, 0x01, 0x0200, true), lines(c.expected)) << c.name;
    }
}

TEST(Audio20ProcessingUnits, DefaultReportKeepsItsBlocks) {
    // The header rows and the bytes only, and the stereo extender as unknown.
    EXPECT_EQ(walkWith(kUpDownMix, 0x01, 0x0200, false),
              lines("AC Up/Down-mix Processing Unit Descriptor:\n------------------------------\n\n"
                    "Value\tValuename\n" +
                    classRows("1A", "08") + hexDumpOf(kUpDownMix) + "\n"));
    EXPECT_EQ(firstLine(walkWith("11 24 08 05 03 00 01 02 02 03 00 00 00 00 0C 00 00", 0x01, 0x0200,
                                 false)),
              "Unknown Descriptor: ");
    // Under Audio 1.0 the extended report prints what the default one does.
    const char* unit10 = "14 24 07 04 01 00 01 02 02 03 00 00 01 03 00 02 03 00 07 00";
    EXPECT_EQ(walkWith(unit10, 0x01, 0x0100, true), walkWith(unit10, 0x01, 0x0100, false));
}

TEST(Audio10Endpoint, SevenBytesGetTheStandardRowsAfterTheError) {
    const char* endpoint = "07 05 81 05 C0 00 01";
    const std::string errorLine = "ERROR: Invalid descriptor length 0x07\n";
    const std::string title = "Endpoint Descriptor (Audio):\n------------------------------\n\n";
    EXPECT_EQ(walkWith(endpoint, 0x02, 0x0100, true),
              lines(title + errorLine +
                    "Value\tValuename\n0x07\tbLength\n0x05\tbDescriptorType\n"
                    "0x81\tbEndpointAddress   (In-Endpoint)\n0x05\tbmAttributes\n"
                    "   Transfer Type:           Isochronous-Transfer\n"
                    "   Synchronization Type:    Asynchronous\n"
                    "   Usage Type:              Data\n"
                    "0x00C0\twMaxPacketSize   (192 Bytes) \n0x01\tbIntervall\n" +
                    hexDumpOf(endpoint) + "\n"));
    EXPECT_EQ(walkWith(endpoint, 0x02, 0x0100, false),
              lines(title + errorLine + hexDumpOf(endpoint) + "\n"));
    // Other lengths keep the error alone.
    const char* eight = "08 05 81 05 C0 00 01 00";
    EXPECT_EQ(walkWith(eight, 0x02, 0x0100, true), walkWith(eight, 0x02, 0x0100, false));
}

}  // namespace
}  // namespace kavrolen
