// SPDX-License-Identifier: Apache-2.0
// The standard descriptor types that only the extended report decodes, in any
// class: each block's rows and words, its length check, and the default
// report, which keeps showing them as unknown descriptors.
#include <gtest/gtest.h>

#include "extended_walk.h"

namespace kavrolen {
namespace {

using namespace test;

struct Case {
    const char* name;
    const char* bytes;
    std::string expected;
};

TEST(ExtendedStandardDescriptors, Blocks) {
    const Case cases[] = {
        {"OTG 2.0 with SRP, HNP and ADP", "05 09 07 00 02",
         blockOf("OTG Descriptor:",
                 "0x05\tbLength\n0x09\tbDescriptorType\n0x07\tbmAttributes\n"
                 "   D0: SRP support\n   D1: HNP support\n   D2: ADP support\n"
                 "0x0200\tbcdOTG   (2.00)\n",
                 "05 09 07 00 02")},
        {"OTG 1.x has no release", "03 09 03",
         blockOf("OTG Descriptor:",
                 "0x03\tbLength\n0x09\tbDescriptorType\n0x03\tbmAttributes\n"
                 "   D0: SRP support\n   D1: HNP support\n",
                 "03 09 03")},
        {"debug", "04 0A 81 02",
         blockOf("Debug Descriptor:",
                 "0x04\tbLength\n0x0A\tbDescriptorType\n0x81\tbDebugInEndpoint\n"
                 "0x02\tbDebugOutEndpoint\n",
                 "04 0A 81 02")},
        {"interface power", "0F 08 10 01 02 03 04 05 06 0A 00 64 00 E8 03",
         blockOf("Interface Power Descriptor:",
                 "0x0F\tbLength\n0x08\tbDescriptorType\n0x10\tbmCapabilitiesFlags\n"
                 "0x01\tbBusPowerSavingD1\n0x02\tbSelfPowerSavingD1\n0x03\tbBusPowerSavingD2\n"
                 "0x04\tbSelfPowerSavingD2\n0x05\tbBusPowerSavingD3\n0x06\tbSelfPowerSavingD3\n"
                 "0x000A\tTransitionTimeFromD1   (10 x 100 us)\n"
                 "0x0064\tTransitionTimeFromD2   (100 x 100 us)\n"
                 "0x03E8\tTransitionTimeFromD3   (1000 x 100 us)\n",
                 "0F 08 10 01 02 03 04 05 06 0A 00 64 00 E8 03")},
        {"security, then its encryption types", "05 0C 0F 00 02  05 0E 01 00 00  05 0E 02 01 01",
         blockOf("Security Descriptor:",
                 "0x05\tbLength\n0x0C\tbDescriptorType\n0x000F\twTotalLength\n"
                 "0x02\tbNumEncryptionTypes\n",
                 "05 0C 0F 00 02") +
             blockOf("Encryption Type Descriptor:",
                     "0x05\tbLength\n0x0E\tbDescriptorType\n0x01\tbEncryptionType   (WIRED)\n"
                     "0x00\tbEncryptionValue\n0x00\tbAuthKeyIndex\n",
                     "05 0E 01 00 00") +
             blockOf("Encryption Type Descriptor:",
                     "0x05\tbLength\n0x0E\tbDescriptorType\n0x02\tbEncryptionType   (CCM_1)\n"
                     "0x01\tbEncryptionValue\n0x01\tbAuthKeyIndex\n",
                     "05 0E 02 01 01")},
        {"SuperSpeedPlus isochronous endpoint companion", "08 31 00 00 00 60 00 00",
         blockOf("SuperSpeedPlus Isochronous Endpoint Companion Descriptor:",
                 "0x08\tbLength\n0x31\tbDescriptorType\n0x0000\twReserved\n"
                 "0x00006000\tdwBytesPerInterval   (24576 Bytes)\n",
                 "08 31 00 00 00 60 00 00")},
        // Every length check, with a descriptor after the short one.
        {"OTG of 2 bytes", "02 09  04 0A 81 02",
         shortBlockOf("OTG Descriptor:", "02 09") +
             blockOf("Debug Descriptor:",
                     "0x04\tbLength\n0x0A\tbDescriptorType\n0x81\tbDebugInEndpoint\n"
                     "0x02\tbDebugOutEndpoint\n",
                     "04 0A 81 02")},
        {"debug of 3 bytes", "03 0A 81", shortBlockOf("Debug Descriptor:", "03 0A 81")},
        {"interface power of 14 bytes", "0E 08 10 01 02 03 04 05 06 0A 00 64 00 E8",
         shortBlockOf("Interface Power Descriptor:", "0E 08 10 01 02 03 04 05 06 0A 00 64 00 E8")},
        {"security of 4 bytes", "04 0C 0F 00", shortBlockOf("Security Descriptor:", "04 0C 0F 00")},
        {"encryption type of 4 bytes", "04 0E 01 00",
         shortBlockOf("Encryption Type Descriptor:", "04 0E 01 00")},
        {"companion of 7 bytes", "07 31 00 00 00 60 00",
         shortBlockOf("SuperSpeedPlus Isochronous Endpoint Companion Descriptor:",
                      "07 31 00 00 00 60 00")},
        // A type the extended report does not decode either.
        {"key descriptor stays unknown", "04 0D 00 00",
         "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n"
         "0x04\tbLength\n0x0D\tbDescriptorType\n" +
             hexDumpOf("04 0D 00 00") + "\n"},
    };
    for (const Case& c : cases) {
        // The standard types mean the same in a vendor-specific interface.
        EXPECT_EQ(walkExtended(c.bytes, {0xFF, 0, 0}), lines(c.expected)) << c.name;
    }
}

TEST(ExtendedStandardDescriptors, DefaultReportShowsThemAsUnknown) {
    EXPECT_EQ(walkExtended("05 09 07 00 02", {0xFF, 0, 0}, {}, false),
              lines("Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n"
                    "0x05\tbLength\n0x09\tbDescriptorType\n" +
                    hexDumpOf("05 09 07 00 02") + "\n"));
}

}  // namespace
}  // namespace kavrolen
