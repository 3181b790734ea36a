// SPDX-License-Identifier: Apache-2.0
// The Video Control interface in the extended report: a webcam's header,
// camera terminal, processing unit and output terminal; the units the release
// decides (bmVideoStandards from UVC 1.1, the encoding unit from UVC 1.5);
// every length check; unknown subtypes; the interrupt endpoint.
#include <gtest/gtest.h>

#include "video_test_support.h"

namespace kavrolen {
namespace {

using namespace test;

constexpr const char* kHeader11 = "0D 24 01 10 01 4D 00 00 6C DC 02 01 01";
constexpr const char* kHeader11Rows =
    "0x0110\tbcdUVC   (1.10)\n0x004D\twTotalLength\n"
    "0x02DC6C00\tdwClockFrequency   (48000000 Hz)\n0x01\tbInCollection\n"
    "0x01\tbaInterfaceNr(1)\n";

constexpr const char* kCamera = "12 24 02 01 01 02 00 00 00 00 00 00 00 00 03 0A 08 00";
constexpr const char* kCameraRows =
    "0x01\tbTerminalID\n0x0201\twTerminalType   (Camera Sensor)\n0x00\tbAssocTerminal\n"
    "0x00\tiTerminal\n0x0000\twObjectiveFocalLengthMin\n0x0000\twObjectiveFocalLengthMax\n"
    "0x0000\twOcularFocalLength\n0x03\tbControlSize\n0x00080A\tbmControls\n"
    "   D1: Auto-Exposure Mode\n   D3: Exposure Time (Absolute)\n   D11: PanTilt (Absolute)\n";

constexpr const char* kProcessing11 = "0C 24 05 02 01 00 40 02 01 10 05 06";
constexpr const char* kProcessing11Rows =
    "0x02\tbUnitID\n0x01\tbSourceID\n0x4000\twMaxMultiplier   (x 163.84)\n0x02\tbControlSize\n"
    "0x1001\tbmControls\n   D0: Brightness\n   D12: White Balance Temperature, Auto\n"
    "0x05\tiProcessing   (Processing)\n0x06\tbmVideoStandards\n   D1: NTSC - 525/60\n"
    "   D2: PAL - 625/50\n";

constexpr const char* kOutput = "09 24 03 03 01 01 00 02 00";
constexpr const char* kOutputRows =
    "0x03\tbTerminalID\n0x0101\twTerminalType   (USB Streaming)\n0x00\tbAssocTerminal\n"
    "0x02\tbSourceID\n0x00\tiTerminal\n";

StringList videoStrings() {
    StringDescriptorEntry entry;
    entry.index = 5;
    entry.languageId = 0x0409;
    entry.text = u"Processing";
    return {entry};
}

TEST(VideoControl, Webcam) {
    const std::string bytes =
        std::string(kHeader11) + " " + kCamera + " " + kProcessing11 + " " + kOutput;
    EXPECT_EQ(walkExtended(bytes, kVideoControl, videoStrings()),
              lines(classBlock("VC Interface Header Descriptor:", kHeader11Rows, kHeader11) +
                    classBlock("VC Camera Terminal Descriptor:", kCameraRows, kCamera) +
                    classBlock("VC Processing Unit Descriptor:", kProcessing11Rows, kProcessing11) +
                    classBlock("VC Output Terminal Descriptor:", kOutputRows, kOutput)));
}

TEST(VideoControl, TheReleaseDecides) {
    struct Case {
        const char* name;
        const char* header;
        const char* unit;
        std::string expected;  // the unit's block
    };
    const Case cases[] = {
        {"UVC 1.0 processing unit has no video standards", "0C 24 01 00 01 00 00 00 00 00 00 00",
         "0B 24 05 02 01 00 00 02 00 00 00",
         classBlock("VC Processing Unit Descriptor:",
                    "0x02\tbUnitID\n0x01\tbSourceID\n0x0000\twMaxMultiplier   (x 0.00)\n"
                    "0x02\tbControlSize\n0x0000\tbmControls\n0x00\tiProcessing\n",
                    "0B 24 05 02 01 00 00 02 00 00 00")},
        {"UVC 1.1 processing unit needs bmVideoStandards", "0C 24 01 10 01 00 00 00 00 00 00 00",
         "0B 24 05 02 01 00 00 02 00 00 00",
         cutBlock("VC Processing Unit Descriptor:",
                  "0x02\tbUnitID\n0x01\tbSourceID\n0x0000\twMaxMultiplier   (x 0.00)\n"
                  "0x02\tbControlSize\n",
                  "ERROR: Descriptor too short for its counts (0x0B bytes, at least 12 needed)",
                  "0B 24 05 02 01 00 00 02 00 00 00")},
        {"UVC 1.5 encoding unit", "0C 24 01 50 01 00 00 00 00 00 00 00",
         "0D 24 07 04 03 00 03 41 00 00 01 00 08",
         classBlock("VC Encoding Unit Descriptor:",
                    "0x04\tbUnitID\n0x03\tbSourceID\n0x00\tiEncoding\n0x03\tbControlSize\n"
                    "0x000041\tbmControls\n   D0: Select Layer\n   D6: Average Bit Rate\n"
                    "0x080001\tbmControlsRuntime\n   D0: Select Layer\n   D19: Error Resiliency\n",
                    "0D 24 07 04 03 00 03 41 00 00 01 00 08")},
        {"subtype 0x07 before UVC 1.5 is unknown", "0C 24 01 10 01 00 00 00 00 00 00 00",
         "0D 24 07 04 03 00 03 41 00 00 01 00 08",
         unknownBlockOf("0D 24 07 04 03 00 03 41 00 00 01 00 08")},
        {"UVC 1.5 encoding unit with controls past its end", "0C 24 01 50 01 00 00 00 00 00 00 00",
         "0D 24 07 04 03 00 04 41 00 00 01 00 08",
         cutBlock("VC Encoding Unit Descriptor:",
                  "0x04\tbUnitID\n0x03\tbSourceID\n0x00\tiEncoding\n0x04\tbControlSize\n",
                  "ERROR: Descriptor too short for its counts (0x0D bytes, at least 15 needed)",
                  "0D 24 07 04 03 00 04 41 00 00 01 00 08")},
    };
    for (const Case& c : cases) {
        const std::string text = walkExtended(std::string(c.header) + " " + c.unit, kVideoControl);
        const std::string unit = lines(c.expected);
        ASSERT_GE(text.size(), unit.size()) << c.name;
        EXPECT_EQ(text.substr(text.size() - unit.size()), unit) << c.name;
    }
}

TEST(VideoControl, OtherTerminalsAndUnits) {
    struct Case {
        const char* name;
        const char* bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"composite input terminal", "08 24 02 04 01 04 00 00",
         classBlock("VC Input Terminal Descriptor:",
                    "0x04\tbTerminalID\n0x0401\twTerminalType   (Composite Connector)\n"
                    "0x00\tbAssocTerminal\n0x00\tiTerminal\n",
                    "08 24 02 04 01 04 00 00")},
        {"selector unit with two inputs", "08 24 04 05 02 01 04 00",
         classBlock("VC Selector Unit Descriptor:",
                    "0x05\tbUnitID\n0x02\tbNrInPins\n0x01\tbaSourceID(1)\n0x04\tbaSourceID(2)\n"
                    "0x00\tiSelector\n",
                    "08 24 04 05 02 01 04 00")},
        {"extension unit",
         "1B 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 02 FF 00 00",
         classBlock("VC Extension Unit Descriptor:",
                    "0x06\tbUnitID\n{927FC55D-136E-4B43-BE84-E151A2611E41}\tguidExtensionCode\n"
                    "0x08\tbNumControls\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n0x02\tbControlSize\n"
                    "0x00FF\tbmControls\n0x00\tiExtension\n",
                    "1B 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 02 FF 00 "
                    "00")},
        // Every length check, each block followed by an output terminal.
        {"header of 11 bytes", "0B 24 01 10 01 4D 00 00 6C DC 02",
         shortBlockOf("VC Interface Header Descriptor:", "0B 24 01 10 01 4D 00 00 6C DC 02")},
        {"header with more interfaces than bytes", "0D 24 01 10 01 4D 00 00 6C DC 02 02 01",
         cutBlock("VC Interface Header Descriptor:",
                  "0x0110\tbcdUVC   (1.10)\n0x004D\twTotalLength\n"
                  "0x02DC6C00\tdwClockFrequency   (48000000 Hz)\n0x02\tbInCollection\n",
                  "ERROR: Descriptor too short for its counts (0x0D bytes, at least 14 needed)",
                  "0D 24 01 10 01 4D 00 00 6C DC 02 02 01")},
        {"camera terminal of 14 bytes", "0E 24 02 01 01 02 00 00 00 00 00 00 00 00",
         shortBlockOf("VC Camera Terminal Descriptor:",
                      "0E 24 02 01 01 02 00 00 00 00 00 00 00 00")},
        {"camera controls past its end", "11 24 02 01 01 02 00 00 00 00 00 00 00 00 03 0A 08",
         cutBlock("VC Camera Terminal Descriptor:",
                  "0x01\tbTerminalID\n0x0201\twTerminalType   (Camera Sensor)\n"
                  "0x00\tbAssocTerminal\n0x00\tiTerminal\n0x0000\twObjectiveFocalLengthMin\n"
                  "0x0000\twObjectiveFocalLengthMax\n0x0000\twOcularFocalLength\n"
                  "0x03\tbControlSize\n",
                  "ERROR: Descriptor too short for its counts (0x11 bytes, at least 18 needed)",
                  "11 24 02 01 01 02 00 00 00 00 00 00 00 00 03 0A 08")},
        {"input terminal of 7 bytes", "07 24 02 04 01 04 00",
         shortBlockOf("VC Input Terminal Descriptor:", "07 24 02 04 01 04 00")},
        {"output terminal of 8 bytes", "08 24 03 03 01 01 00 02",
         shortBlockOf("VC Output Terminal Descriptor:", "08 24 03 03 01 01 00 02")},
        {"selector unit of 5 bytes", "05 24 04 05 02",
         shortBlockOf("VC Selector Unit Descriptor:", "05 24 04 05 02")},
        {"selector unit with more inputs than bytes", "07 24 04 05 02 01 04",
         cutBlock("VC Selector Unit Descriptor:", "0x05\tbUnitID\n0x02\tbNrInPins\n",
                  "ERROR: Descriptor too short for its counts (0x07 bytes, at least 8 needed)",
                  "07 24 04 05 02 01 04")},
        {"processing unit of 8 bytes", "08 24 05 02 01 00 40 02",
         shortBlockOf("VC Processing Unit Descriptor:", "08 24 05 02 01 00 40 02")},
        {"extension unit of 23 bytes",
         "17 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02",
         shortBlockOf("VC Extension Unit Descriptor:",
                      "17 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02")},
        {"extension unit controls past its end",
         "19 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 04 FF",
         cutBlock("VC Extension Unit Descriptor:",
                  "0x06\tbUnitID\n{927FC55D-136E-4B43-BE84-E151A2611E41}\tguidExtensionCode\n"
                  "0x08\tbNumControls\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n0x04\tbControlSize\n",
                  "ERROR: Descriptor too short for its counts (0x19 bytes, at least 29 needed)",
                  "19 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 04 FF")},
        // Too short to hold a subtype: the length line and the bytes, no title.
        {"two bytes", "02 24 09 24 03 03 01 01 00 02 00",
         std::string("ERROR: Invalid descriptor length 0x02\n") + hexDumpOf("02 24") + "\n" +
             classBlock("VC Output Terminal Descriptor:", kOutputRows, kOutput)},
        {"undefined subtype", "05 24 00 00 00", unknownBlockOf("05 24 00 00 00")},
        {"subtype past the encoding unit", "05 24 08 00 00", unknownBlockOf("05 24 08 00 00")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, kVideoControl), lines(c.expected)) << c.name;
    }
}

// A control bitmap of bControlSize bytes, whatever the size (UVC 1.5 Tables
// 3-6, 3-8, 3-9): all of its bytes, most significant first, and no
// field at all for a size of 0.
TEST(VideoControl, ControlBitmapsOfEverySize) {
    constexpr const char* kExtensionHead =
        "0x06\tbUnitID\n{927FC55D-136E-4B43-BE84-E151A2611E41}\tguidExtensionCode\n"
        "0x08\tbNumControls\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n";
    const struct {
        const char* name;
        const char* header;
        const char* unit;
        std::string expected;
    } cases[] = {
        {"camera terminal of no controls", kHeader11,
         "0F 24 02 01 01 02 00 00 00 00 00 00 00 00 00",
         classBlock("VC Camera Terminal Descriptor:",
                    "0x01\tbTerminalID\n0x0201\twTerminalType   (Camera Sensor)\n"
                    "0x00\tbAssocTerminal\n0x00\tiTerminal\n0x0000\twObjectiveFocalLengthMin\n"
                    "0x0000\twObjectiveFocalLengthMax\n0x0000\twOcularFocalLength\n"
                    "0x00\tbControlSize\n",
                    "0F 24 02 01 01 02 00 00 00 00 00 00 00 00 00")},
        {"UVC 1.0 processing unit of no controls", "0C 24 01 00 01 00 00 00 00 00 00 00",
         "09 24 05 02 01 00 00 00 05",
         classBlock("VC Processing Unit Descriptor:",
                    "0x02\tbUnitID\n0x01\tbSourceID\n0x0000\twMaxMultiplier   (x 0.00)\n"
                    "0x00\tbControlSize\n0x05\tiProcessing   (Processing)\n",
                    "09 24 05 02 01 00 00 00 05")},
        {"extension unit of no controls", kHeader11,
         "19 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 00 00",
         classBlock("VC Extension Unit Descriptor:",
                    std::string(kExtensionHead) + "0x00\tbControlSize\n0x00\tiExtension\n",
                    "19 24 06 06 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 00 00")},
        {"extension unit of nine control bytes", kHeader11,
         "22 24 06 04 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 09 01 02 03 04 05 "
         "06 07 08 09 00",
         classBlock("VC Extension Unit Descriptor:",
                    "0x04\tbUnitID\n{927FC55D-136E-4B43-BE84-E151A2611E41}\tguidExtensionCode\n"
                    "0x08\tbNumControls\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n"
                    "0x09\tbControlSize\n0x090807060504030201\tbmControls\n0x00\tiExtension\n",
                    "22 24 06 04 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 09 01 02 "
                    "03 04 05 06 07 08 09 00")},
        {"camera terminal of nine control bytes, bit 65 set", kHeader11,
         "18 24 02 01 01 02 00 00 00 00 00 00 00 00 09 01 00 00 00 00 00 00 00 02",
         classBlock("VC Camera Terminal Descriptor:",
                    "0x01\tbTerminalID\n0x0201\twTerminalType   (Camera Sensor)\n"
                    "0x00\tbAssocTerminal\n0x00\tiTerminal\n0x0000\twObjectiveFocalLengthMin\n"
                    "0x0000\twObjectiveFocalLengthMax\n0x0000\twOcularFocalLength\n"
                    "0x09\tbControlSize\n0x020000000000000001\tbmControls\n   D0: Scanning Mode\n"
                    "   D65: Reserved\n",
                    "18 24 02 01 01 02 00 00 00 00 00 00 00 00 09 01 00 00 00 00 00 00 00 02")},
    };
    for (const auto& c : cases) {
        const std::string text =
            walkExtended(std::string(c.header) + " " + c.unit, kVideoControl, videoStrings());
        const std::string unit = lines(c.expected);
        ASSERT_GE(text.size(), unit.size()) << c.name;
        EXPECT_EQ(text.substr(text.size() - unit.size()), unit) << c.name;
    }
}

TEST(VideoControl, InterruptEndpoint) {
    EXPECT_EQ(walkExtended("05 25 03 40 00", kVideoControl),
              lines(classBlock("VC Interrupt Endpoint Descriptor:",
                               "0x0040\twMaxTransferSize   (64 Bytes)\n", "05 25 03 40 00")));
    EXPECT_EQ(walkExtended("04 25 03 40", kVideoControl),
              lines(shortBlockOf("VC Interrupt Endpoint Descriptor:", "04 25 03 40")));
    EXPECT_EQ(walkExtended("05 25 01 40 00", kVideoControl),
              lines(unknownBlockOf("05 25 01 40 00")));
}

TEST(VideoControl, DefaultReportAndOtherInterfaces) {
    // Without the extended report every video descriptor stays unknown.
    EXPECT_EQ(walkExtended(kHeader11, kVideoControl, {}, false), lines(unknownBlockOf(kHeader11)));
    // A video interface collection (subclass 3) has no class-specific descriptors.
    EXPECT_EQ(walkExtended(kHeader11, {0x0E, 0x03, 0x00}), lines(unknownBlockOf(kHeader11)));
}

}  // namespace
}  // namespace kavrolen
