// SPDX-License-Identifier: Apache-2.0
// The Audio Control interface header: both layouts, its length failures, an
// unsupported release, and the release it leaves for the descriptors after it.
#include <gtest/gtest.h>

#include "ac_test_support.h"

namespace kavrolen {
namespace {

using namespace test;

const std::string kTitle = title("AC Interface Header Descriptor:");

struct HeaderCase {
    const char* name;
    std::uint16_t releaseBefore;
    const char* bytes;  // the header, then any bytes that follow it in the buffer
    bool hexDumps;
    std::string expected;
    std::uint16_t releaseAfter;
};

TEST(AcHeader, LayoutsFailuresAndTheReleaseItStores) {
    const HeaderCase cases[] = {
        {"1.0 with one interface", 0, "09 24 01 00 01 1E 00 01 01", true,
         kTitle + headerRows("09 24 01") +
             "0x0100\tbcdADC\n0x001E\twTotalLength\n0x01\tbInCollection\n"
             "0x01\tbaInterfaceNr(1)\n" +
             dumpOf("09 24 01 00 01 1E 00 01 01") + "\n",
         0x0100},
        {"1.0 with two interfaces", 0, "0A 24 01 00 01 2A 00 02 01 02", true,
         kTitle + headerRows("0A 24 01") +
             "0x0100\tbcdADC\n0x002A\twTotalLength\n0x02\tbInCollection\n"
             "0x01\tbaInterfaceNr(1)\n0x02\tbaInterfaceNr(2)\n" +
             dumpOf("0A 24 01 00 01 2A 00 02 01 02") + "\n",
         0x0100},
        {"1.0 with no interface", 0, "09 24 01 00 01 1E 00 00 05", true,
         kTitle + headerRows("09 24 01") +
             "0x0100\tbcdADC\n0x001E\twTotalLength\n0x00\tbInCollection\n" +
             dumpOf("09 24 01 00 01 1E 00 00 05") + "\n",
         0x0100},
        {"1.0 whose count runs on into the next descriptor", 0,
         "09 24 01 00 01 1E 00 03 01  0C 24 02", true,
         kTitle + headerRows("09 24 01") +
             "0x0100\tbcdADC\n0x001E\twTotalLength\n0x03\tbInCollection\n"
             "0x01\tbaInterfaceNr(1)\n0x0C\tbaInterfaceNr(2)\n0x24\tbaInterfaceNr(3)\n" +
             dumpOf("09 24 01 00 01 1E 00 03 01") + "\n",
         0x0100},
        {"1.0 whose count runs past the buffer", 0, "09 24 01 00 01 1E 00 03 01", true,
         kTitle + headerRows("09 24 01") +
             "0x0100\tbcdADC\n0x001E\twTotalLength\n0x03\tbInCollection\n"
             "0x01\tbaInterfaceNr(1)\n"
             "ERROR: Descriptor data ended before offset 9 of the descriptor\n" +
             dumpOf("09 24 01 00 01 1E 00 03 01") + "\n",
         0x0100},
        {"1.0 without hex dumps", 0, "09 24 01 00 01 1E 00 00 05", false,
         kTitle + headerRows("09 24 01") +
             "0x0100\tbcdADC\n0x001E\twTotalLength\n0x00\tbInCollection\n\n",
         0x0100},
        {"1.0 too short still sets the release", 0x0200, "08 24 01 00 01 1E 00 00", false,
         kTitle + "Invalid descriptor size 0x08\n" + dumpOf("08 24 01 00 01 1E 00 00") + "\n",
         0x0100},
        {"2.0", 0, "09 24 01 00 02 08 3C 01 05", true,
         kTitle + headerRows("09 24 01") +
             "0x0200\tbcdADC\n0x08\tbCategory\n0x013C\twTotalLength\n0x05\tbmControls\n" +
             dumpOf("09 24 01 00 02 08 3C 01 05") + "\n",
         0x0200},
        {"2.0 of ten bytes, dumped although dumps are off", 0, "0A 24 01 00 02 08 3C 01 05 00",
         false,
         kTitle + "Invalid descriptor size 0x0A\n" + dumpOf("0A 24 01 00 02 08 3C 01 05 00") + "\n",
         0x0200},
        {"unsupported release", 0x0100, "09 24 01 10 01 1E 00 01 01", false,
         kTitle + "0x0110\tbcdADC\n" + dumpOf("09 24 01 10 01 1E 00 01 01") + "\n", 0x0110},
        {"shorter than its release field leaves the release", 0x0200, "04 24 01 00  01 02", true,
         kTitle + "Invalid descriptor size 0x04\n" + dumpOf("04 24 01 00") + "\n", 0x0200},
    };
    for (const HeaderCase& c : cases) {
        ReportWriter writer;
        writer.bcdADC = c.releaseBefore;
        writer.hexDumpsEnabled = c.hexDumps;
        EXPECT_EQ(decodeAcWith(writer, c.bytes), expectedText(c.expected)) << c.name;
        EXPECT_EQ(writer.bcdADC, c.releaseAfter) << c.name;
    }
}

}  // namespace
}  // namespace kavrolen
