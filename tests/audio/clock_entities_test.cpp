// SPDX-License-Identifier: Apache-2.0
// Clock source, selector and multiplier and the sampling rate converter: one
// layout under every audio class release, exact or minimum lengths.
#include <gtest/gtest.h>

#include "ac_test_support.h"

namespace kavrolen {
namespace {

using namespace test;

struct ClockCase {
    const char* name;
    const char* bytes;
    std::string expected;  // without the hex dump and the empty line that end every block
};

TEST(AcClockEntities, RowsUnderEveryRelease) {
    const StringList strings = {englishString(4, u"Internal clock"), englishString(5, u"Select")};
    const ClockCase cases[] = {
        {"clock source", "08 24 0A 01 03 07 02 04",
         title("AC Clock Source Descriptor:") + headerRows("08 24 0A") +
             "0x01\tbClockID\n0x03\tbmAttributes\n0x07\tbmControls\n0x02\tbAssocTerminal\n"
             "0x04\tiClockSource   (Internal clock)\n"},
        {"clock selector with one pin", "08 24 0B 02 01 01 03 05",
         title("AC Clock Selector Descriptor:") + headerRows("08 24 0B") +
             "0x02\tbClockID\n0x01\tbNrInPins\n0x01\tbaCSourceID(1)\n0x03\tbmControls\n"
             "0x05\tiClockSelector   (Select)\n"},
        {"clock multiplier", "07 24 0C 03 01 03 00",
         title("AC Clock Multiplier Descriptor:") + headerRows("07 24 0C") +
             "0x03\tbClockID\n0x01\tbCSourceID\n0x03\tbmControls\n0x00\tiClockMultiplier\n"},
        {"sampling rate converter", "08 24 0D 04 02 01 03 05",
         title("AC Sampling Rate Converter Unit Descriptor:") + headerRows("08 24 0D") +
             "0x04\tbUnitID\n0x02\tbSourceID\n0x01\tbCSourceInID\n0x03\tbCSourceOutID\n"
             "0x05\tiSRC   (Select)\n"},
    };
    for (std::uint16_t release : {0x0000, 0x0100, 0x0200, 0x0110}) {
        for (const ClockCase& c : cases) {
            EXPECT_EQ(decodeAc(release, c.bytes, strings),
                      expectedText(c.expected + dumpOf(c.bytes) + "\n"))
                << c.name << " under " << std::hex << release;
        }
    }
}

TEST(AcClockEntities, WrongLengths) {
    // Dumped although hex dumps are off.
    const ClockCase cases[] = {
        {"clock source of 9 bytes", "09 24 0A 01 03 07 02 04 00",
         title("AC Clock Source Descriptor:") + "ERROR: Invalid descriptor length 0x09\n"},
        {"clock selector of 6 bytes", "06 24 0B 02 01 01",
         title("AC Clock Selector Descriptor:") + "ERROR: Invalid descriptor length 0x06\n"},
        {"clock multiplier of 8 bytes", "08 24 0C 03 01 03 00 00",
         title("AC Clock Multiplier Descriptor:") + "ERROR: Invalid descriptor length 0x08\n"},
        {"sampling rate converter of 9 bytes", "09 24 0D 04 02 01 03 05 00",
         title("AC Sampling Rate Converter Unit Descriptor:") +
             "ERROR: Invalid descriptor length 0x09\n"},
    };
    for (const ClockCase& c : cases) {
        EXPECT_EQ(decodeAc(0x0200, c.bytes, {}, false),
                  expectedText(c.expected + dumpOf(c.bytes) + "\n"))
            << c.name;
    }
}

}  // namespace
}  // namespace kavrolen
