// SPDX-License-Identifier: Apache-2.0
// Effect, processing and extension units, reached through the Audio Control
// dispatch as a device would send them: subtype 0x07 is a processing unit
// under Audio 1.0 and an effect unit under Audio 2.0, 0x08 an extension unit
// under Audio 1.0 and a processing unit under Audio 2.0, 0x09 an extension
// unit under Audio 2.0.
#include <gtest/gtest.h>

#include <span>

#include "ac_test_support.h"

namespace kavrolen {
namespace {

using namespace test;

struct UnitCase {
    const char* name;
    std::uint16_t release;
    const char* bytes;  // the unit, then any bytes that follow it in the buffer
    const char* unit;   // the unit alone, for its hex dump
    std::string rows;   // what stands between the title line and the hex dump
};

void expectCases(std::span<const UnitCase> cases, const std::string& titleLine) {
    for (const UnitCase& c : cases) {
        EXPECT_EQ(decodeAc(c.release, c.bytes),
                  expectedText(titleLine + c.rows + dumpOf(c.unit) + "\n"))
            << c.name;
    }
}

TEST(AcEffectUnit, TitleWordByEffectType) {
    // A 7-byte unit: no bmaControls entry, iEffects from offset 6.
    const std::pair<const char*, const char*> cases[] = {
        {"00", "AC Effect Unit Descriptor (Undefined)\n"},
        {"01", "AC Effect Unit Descriptor (Parametric Equalizer Section)\n"},
        {"02", "AC Effect Unit Descriptor (Reverberation)\n"},
        {"03", "AC Effect Unit Descriptor Modulation Delay\n"},
        {"04", "AC Effect Unit Descriptor (Dynamic Range Compressor\n"},
        // No word: the title line stays open and the rule continues it.
        {"05", "AC Effect Unit Descriptor "},
    };
    for (const auto& [type, titleLine] : cases) {
        const std::string unit = std::string("07 24 07 03 ") + type + " 00 02";
        EXPECT_EQ(
            decodeAc(0x0200, unit),
            expectedText(std::string(titleLine) + "------------------------------\n\n" +
                         headerRows(unit) + "0x03\tbUnitID\n0x00" + type +
                         "\twEffectType\n0x02\tbSourceID\n0x02\tiEffects\n" + dumpOf(unit) + "\n"))
            << type;
    }
}

TEST(AcEffectUnit, ControlEntriesUpToTheStringIndex) {
    const char* unit = "10 24 07 03 01 00 02 0F 00 00 00 F0 00 00 00 04";
    EXPECT_EQ(decodeAc(0x0200, unit),
              expectedText(title("AC Effect Unit Descriptor (Parametric Equalizer Section)") +
                           headerRows(unit) +
                           "0x03\tbUnitID\n0x0001\twEffectType\n0x02\tbSourceID\n"
                           "0x0000000F\tbmaControls0\n0x000000F0\tbmaControls1\n0x04\tiEffects\n" +
                           dumpOf(unit) + "\n"));
}

TEST(AcProcessingUnit, ProcessDecoders) {
    const UnitCase cases[] = {
        {"1.0 up/down-mix with two modes", 0x0100,
         "14 24 07 04 01 00 01 02 02 03 00 00 01 03 00 02 03 00 07 00",
         "14 24 07 04 01 00 01 02 02 03 00 00 01 03 00 02 03 00 07 00",
         title("AC Up/Down-mix Processing Unit Descriptor:") + headerRows("14 24 07") +
             "0x04\tbUnitID\n0x0001\twProcessType\n0x01\tnNrInPins\n0x02\tbSourceID\n"
             "0x02\tbNrChannels\n0x0003\twChannelConfig\n0x00\tiChannelNames\n"
             "0x01\tbControlSize\nbmaControls: \n0x03 \n0x00\tiProcessing\n0x02\tbNrModes\n"
             "0x0003\twaModes(1)\n0x0007\twaModes(2)\n"},
        {"1.0 reverberation with no control byte", 0x0100,
         "0E 24 07 04 04 00 01 02 02 03 00 00 00 05", "0E 24 07 04 04 00 01 02 02 03 00 00 00 05",
         title("AC Reverberation Processing Unit Descriptor:") + headerRows("0E 24 07") +
             "0x04\tbUnitID\n0x0004\twProcessType\n0x01\tnNrInPins\n0x02\tbSourceID\n"
             "0x02\tbNrChannels\n0x0003\twChannelConfig\n0x00\tiChannelNames\n"
             "0x00\tbControlSize\nbmaControls: \n0x05\tiProcessing\n"},
        // The header rows come before the length test.
        {"1.0 3D-stereo extender of 7 bytes", 0x0100, "07 24 07 04 03 00 01",
         "07 24 07 04 03 00 01",
         title("AC 3D-Stereo Extender Processing Unit Descriptor:") + headerRows("07 24 07") +
             "Invalid descriptor size 0x07\n"},
        {"up/down-mix under 2.0 has no layout", 0x0200,
         "14 24 08 04 01 00 01 02 02 03 00 00 01 03 00 02 03 00 07 00",
         "14 24 08 04 01 00 01 02 02 03 00 00 01 03 00 02 03 00 07 00",
         title("AC Up/Down-mix Processing Unit Descriptor:") + headerRows("14 24 08")},
        {"Dolby Prologic under 2.0 has no layout", 0x0200, "08 24 08 04 02 00 01 02",
         "08 24 08 04 02 00 01 02",
         title("AC Dolby Prologic Processing Unit Descriptor:") + headerRows("08 24 08")},
        // bControlSize runs past the buffer: the bytes there are, then the error.
        {"control bytes past the buffer", 0x0100, "0E 24 07 04 04 00 01 02 02 03 00 00 05 AA",
         "0E 24 07 04 04 00 01 02 02 03 00 00 05 AA",
         title("AC Reverberation Processing Unit Descriptor:") + headerRows("0E 24 07") +
             "0x04\tbUnitID\n0x0004\twProcessType\n0x01\tnNrInPins\n0x02\tbSourceID\n"
             "0x02\tbNrChannels\n0x0003\twChannelConfig\n0x00\tiChannelNames\n"
             "0x05\tbControlSize\nbmaControls: \n0xAA \n"
             "ERROR: Descriptor data ended before offset 14 of the descriptor\n"},
    };
    expectCases(cases, "");
}

TEST(AcProcessingUnit, ChoiceByProcessTypeAndRelease) {
    struct Choice {
        std::uint16_t release;
        const char* unit;
        const char* titleLine;
    };
    const Choice cases[] = {
        {0x0100, "08 24 07 04 00 00 01 02", "Unknown Descriptor: "},
        {0x0100, "08 24 07 04 01 00 01 02", "AC Up/Down-mix Processing Unit Descriptor:"},
        {0x0100, "08 24 07 04 02 00 01 02", "AC Dolby Prologic Processing Unit Descriptor:"},
        {0x0100, "08 24 07 04 03 00 01 02", "AC 3D-Stereo Extender Processing Unit Descriptor:"},
        {0x0100, "08 24 07 04 04 00 01 02", "AC Reverberation Processing Unit Descriptor:"},
        {0x0100, "08 24 07 04 05 00 01 02", "AC Chorus Processing Unit Descriptor:"},
        {0x0100, "08 24 07 04 06 00 01 02",
         "AC Dynamic Range Compressor Processing Unit Descriptor:"},
        {0x0100, "08 24 07 04 07 00 01 02", "Unknown Descriptor: "},
        {0x0100, "08 24 07 04 01 01 01 02", "Unknown Descriptor: "},  // 0x0101
        {0x0200, "08 24 08 04 00 00 01 02", "Unknown Descriptor: "},
        {0x0200, "08 24 08 04 01 00 01 02", "AC Up/Down-mix Processing Unit Descriptor:"},
        {0x0200, "08 24 08 04 02 00 01 02", "AC Dolby Prologic Processing Unit Descriptor:"},
        {0x0200, "08 24 08 04 03 00 01 02", "Unknown Descriptor: "},
        {0x0200, "08 24 08 04 06 00 01 02", "Unknown Descriptor: "},
    };
    for (const Choice& c : cases) {
        EXPECT_EQ(firstLine(decodeAc(c.release, c.unit, {}, false)), c.titleLine)
            << std::hex << c.release << ": " << c.unit;
    }
}

TEST(AcExtensionUnit, Layouts) {
    const UnitCase cases[] = {
        {"1.0 with one pin and one control byte", 0x0100,
         "0F 24 08 06 34 12 01 05 02 03 00 00 01 0F 00",
         "0F 24 08 06 34 12 01 05 02 03 00 00 01 0F 00",
         headerRows("0F 24 08") +
             "0x06\tbUnitID\n0x1234\twExtensionCode\n0x01\tnNrInPins\n0x05\tbaSourceID(1)\n"
             "0x02\tbNrChannels\n0x0003\twChannelConfig\n0x00\tiChannelNames\n"
             "0x01\tbControlSize\nbmControls: \n0x0F \n0x00\tiExtension\n"},
        {"2.0 with one pin", 0x0200, "10 24 09 06 34 12 01 05 02 03 00 00 00 04 0F 07",
         "10 24 09 06 34 12 01 05 02 03 00 00 00 04 0F 07",
         headerRows("10 24 09") +
             "0x06\tbUintID\n0x1234\twExtensionCode\n0x01\tbNrInPins\n0x05\tbaSourceID(1)\n"
             "0x02\tbNrChannels\n0x00000003\tbmChannelConfig\n0x04\tiChannelNames\n"
             "0x0F\tbmControls\n0x07\tiExtension\n"},
        // A minimum length of 3 only: the fields come from the bytes after it.
        {"2.0 of 3 bytes reads on", 0x0200, "03 24 09  06 34 12 00 02 03 00 00 00 04 0F 07",
         "03 24 09",
         headerRows("03 24 09") +
             "0x06\tbUintID\n0x1234\twExtensionCode\n0x00\tbNrInPins\n"
             "0x02\tbNrChannels\n0x00000003\tbmChannelConfig\n0x04\tiChannelNames\n"
             "0x0F\tbmControls\n0x07\tiExtension\n"},
    };
    expectCases(cases, title("AC Extension Unit Descriptor:"));
}

}  // namespace
}  // namespace kavrolen
