// SPDX-License-Identifier: Apache-2.0
// Mixer, selector and feature units in both layouts: the variable parts
// (source lists, control bitmaps, channel groups), the length failures, and
// the unsupported-release close that comes before any length test.
#include <gtest/gtest.h>

#include <span>

#include "ac_test_support.h"

namespace kavrolen {
namespace {

using namespace test;

const std::string kMixer = title("AC Mixer Unit Descriptor:");
const std::string kSelector = title("AC Selector Unit Descriptor:");
const std::string kFeature = title("AC Feature Unit Descriptor:");

struct UnitCase {
    const char* name;
    std::uint16_t release;
    const char* bytes;  // the unit, then any bytes that follow it in the buffer
    const char* unit;   // the unit alone, for its hex dump
    std::string rows;   // what stands between the title and the hex dump
};

void expectCases(std::span<const UnitCase> cases, const std::string& blockTitle,
                 const StringList& strings = {}) {
    for (const UnitCase& c : cases) {
        EXPECT_EQ(decodeAc(c.release, c.bytes, strings),
                  expectedText(blockTitle + c.rows + dumpOf(c.unit) + "\n"))
            << c.name;
    }
}

TEST(AcMixerUnit, Layouts) {
    const UnitCase cases[] = {
        {"1.0 with two pins and one control byte", 0x0100, "0D 24 04 05 02 01 02 03 03 01 00 FF 06",
         "0D 24 04 05 02 01 02 03 03 01 00 FF 06",
         headerRows("0D 24 04") +
             "0x05\tbUnitID\n0x02\tbBrInPins\n0x01\tbaSourceID(1)\n0x02\tbaSourceID(2)\n"
             "0x03\tbNrChannels\n0x0103\twChannelConfig\n0x00\tiChannelNames\n"
             "bmControls: \n0xFF \n0x06\tiMixer\n"},
        {"1.0 with eleven control bytes", 0x0100,
         "16 24 04 05 01 01 02 03 00 00 A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA 07",
         "16 24 04 05 01 01 02 03 00 00 A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA 07",
         headerRows("16 24 04") +
             "0x05\tbUnitID\n0x01\tbBrInPins\n0x01\tbaSourceID(1)\n0x02\tbNrChannels\n"
             "0x0003\twChannelConfig\n0x00\tiChannelNames\nbmControls: \n"
             "0xA0 0xA1 0xA2 0xA3 0xA4 0xA5 0xA6 0xA7 0xA8 0xA9 \n0xAA \n0x07\tiMixer\n"},
        {"1.0 with no control byte", 0x0100, "09 24 04 05 00 02 03 00 07",
         "09 24 04 05 00 02 03 00 07",
         headerRows("09 24 04") +
             "0x05\tbUnitID\n0x00\tbBrInPins\n0x02\tbNrChannels\n0x0003\twChannelConfig\n"
             "0x07\tiChannelNames\nbmControls: \n0x07\tiMixer\n"},
        {"2.0", 0x0200, "0F 24 04 05 01 01 02 03 01 00 00 00 AB 0C 09",
         "0F 24 04 05 01 01 02 03 01 00 00 00 AB 0C 09",
         headerRows("0F 24 04") +
             "0x05\tbUnitID\n0x01\tbBrInPins\n0x01\tbaSourceID(1)\n0x02\tbNrChannels\n"
             "0x00000103\tbmChannelConfig\n0x00\tiChannelNames\nbmMixerControls: \n0xAB \n"
             "0x0C\tbmControls\n0x09\tiMixer\n"},
        {"2.0 with no control byte", 0x0200, "0E 24 04 05 01 01 02 03 01 00 00 00 0C 09",
         "0E 24 04 05 01 01 02 03 01 00 00 00 0C 09",
         headerRows("0E 24 04") +
             "0x05\tbUnitID\n0x01\tbBrInPins\n0x01\tbaSourceID(1)\n0x02\tbNrChannels\n"
             "0x00000103\tbmChannelConfig\n0x00\tiChannelNames\nbmMixerControls: \n"
             "0x0C\tbmControls\n0x09\tiMixer\n"},
        // A pin count beyond bLength reads on into what follows, but stops at
        // the end of the buffer.
        {"pins past the end of the buffer", 0x0100, "07 24 04 05 09 01 02", "07 24 04 05 09 01 02",
         headerRows("07 24 04") +
             "0x05\tbUnitID\n0x09\tbBrInPins\n0x01\tbaSourceID(1)\n0x02\tbaSourceID(2)\n"
             "ERROR: Descriptor data ended before offset 7 of the descriptor\n"},
        {"six bytes", 0x0100, "06 24 04 05 00 02", "06 24 04 05 00 02",
         "ERROR: Invalid descriptor size 0x06\n"},
        {"short, before any header: no length test", 0, "06 24 04 05 00 02", "06 24 04 05 00 02",
         ""},
    };
    expectCases(cases, kMixer);
}

TEST(AcSelectorUnit, Layouts) {
    const StringList strings = {englishString(5, u"Input select")};
    const UnitCase cases[] = {
        {"1.0", 0x0100, "08 24 05 04 02 01 02 05", "08 24 05 04 02 01 02 05",
         headerRows("08 24 05") +
             "0x04\tbUnitID\n0x02\tbBrInPins\n0x01\tbaSourceID(1)\n0x02\tbaSourceID(2)\n"
             "0x05\tiSelector   (Input select)\n"},
        {"2.0", 0x0200, "09 24 05 04 02 01 02 03 05", "09 24 05 04 02 01 02 03 05",
         headerRows("09 24 05") +
             "0x04\tbUnitID\n0x02\tbNrInPins\n0x01\tbaSourceID(1)\n0x02\tbaSourceID(2)\n"
             "0x03\tbmControls\n0x05\tiSelector   (Input select)\n"},
        {"six bytes: the failure without ERROR", 0x0200, "06 24 05 04 01 01", "06 24 05 04 01 01",
         "Invalid descriptor size 0x06\n"},
        {"short, under release 2.1: no length test", 0x0201, "06 24 05 04 01 01",
         "06 24 05 04 01 01", ""},
    };
    expectCases(cases, kSelector, strings);
}

TEST(AcFeatureUnit, Layouts) {
    const StringList strings = {englishString(5, u"Volume")};
    const UnitCase cases[] = {
        {"1.0, one byte per channel", 0x0100, "0A 24 06 02 01 01 03 04 05 06",
         "0A 24 06 02 01 01 03 04 05 06",
         headerRows("0A 24 06") +
             "0x02\tbUnitID\n0x01\tbSourceID\n0x01\tbControlSize\nbmaControls: \n"
             " 0x03\tChannel(0)\n 0x04\tChannel(1)\n 0x05\tChannel(2)\n0x06\tiFeature\n"},
        // The short last group is not ended: the iFeature row runs on.
        {"1.0, a short last group", 0x0100, "0A 24 06 02 01 02 01 00 03 06",
         "0A 24 06 02 01 02 01 00 03 06",
         headerRows("0A 24 06") +
             "0x02\tbUnitID\n0x01\tbSourceID\n0x02\tbControlSize\nbmaControls: \n"
             " 0x01 0x00\tChannel(0)\n 0x030x06\tiFeature\n"},
        // No group size: one unlabelled byte to a line instead of a failure.
        {"1.0, control size 0", 0x0100, "0A 24 06 02 01 00 01 02 03 06",
         "0A 24 06 02 01 00 01 02 03 06",
         headerRows("0A 24 06") +
             "0x02\tbUnitID\n0x01\tbSourceID\n0x00\tbControlSize\nbmaControls: \n"
             " 0x01\n 0x02\n 0x03\n0x06\tiFeature\n"},
        {"2.0, three channels", 0x0200, "12 24 06 02 01 0F 00 00 00 03 00 00 00 0C 00 00 00 05",
         "12 24 06 02 01 0F 00 00 00 03 00 00 00 0C 00 00 00 05",
         headerRows("12 24 06") +
             "0x02\tbUnitID\n0x01\tbSourceID\n0x0000000F\tbmaControls(0)\n"
             "0x00000003\tbmaControls(1)\n0x0000000C\tbmaControls(2)\n0x05\tiFeature   (Volume)\n"},
        // The last entry starts before iFeature and is read whole, into the
        // bytes that follow the unit.
        {"2.0, a last entry across bLength", 0x0200, "0B 24 06 02 01 0F 00 00 00 03 05 0C 24",
         "0B 24 06 02 01 0F 00 00 00 03 05",
         headerRows("0B 24 06") + "0x02\tbUnitID\n0x01\tbSourceID\n0x0000000F\tbmaControls(0)\n"
                                  "0x240C0503\tbmaControls(1)\n0x05\tiFeature   (Volume)\n"},
        {"1.0 of seven bytes", 0x0100, "07 24 06 02 01 01 03", "07 24 06 02 01 01 03",
         "ERROR: Invalid descriptor size 0x07\n"},
        {"2.0 of nine bytes", 0x0200, "09 24 06 02 01 0F 00 00 00", "09 24 06 02 01 0F 00 00 00",
         "ERROR: Invalid descriptor size 0x09\n"},
        {"release 1.1", 0x0110, "0A 24 06 02 01 01 03 04 05 06", "0A 24 06 02 01 01 03 04 05 06",
         ""},
    };
    expectCases(cases, kFeature, strings);
}

}  // namespace
}  // namespace kavrolen
