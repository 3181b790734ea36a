// SPDX-License-Identifier: Apache-2.0
// The BOS descriptor and the device capability descriptors of the extended
// report: every capability type's rows and words, what short and malformed
// capabilities print, and the default report, which leaves them unknown.
#include "report/bos_descriptors.h"

#include <gtest/gtest.h>

#include "extended_walk.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using namespace test;

struct Case {
    const char* name;
    const char* bytes;
    std::string expected;
};

// The three header rows of a capability of `length` and `type` (as printed).
std::string capabilityHeader(const char* length, const char* type) {
    return std::string("0x") + length + "\tbLength\n0x10\tbDescriptorType\n0x" + type +
           "\tbDevCapabilityType";
}

constexpr const char* kWebUsb =
    "18 10 05 00 38 B6 08 34 A9 09 A0 47 8B FD A0 76 88 15 B6 65 00 01 2A 03";
constexpr const char* kMsOs20TwoSets =
    "24 10 05 00 DF 60 DD D8 89 45 C7 4C 9C D2 65 9D 9E 64 8A 9F "
    "00 00 03 06 B2 00 02 00  00 00 00 0A 40 01 03 01";
constexpr const char* kSuperSpeedPlus =
    "1C 10 0A 00 23 00 00 00 00 11 00 00 30 40 0A 00 B0 40 0A 00 31 40 0A 00 B1 40 0A 00";
constexpr const char* kBillboard =
    "34 10 0D 05 02 00 03 00 "
    "0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 21 01 00 00 01 FF 01 06 00 80 00 00";

TEST(BosDescriptors, EveryCapabilityType) {
    const Case cases[] = {
        {"BOS header", "05 0F 16 00 02",
         blockOf("BOS Descriptor:",
                 "0x05\tbLength\n0x0F\tbDescriptorType\n0x0016\twTotalLength\n"
                 "0x02\tbNumDeviceCaps\n",
                 "05 0F 16 00 02")},
        {"USB 2.0 Extension with both BESL values", "07 10 02 1E F4 00 00",
         blockOf("USB 2.0 Extension Device Capability Descriptor:",
                 capabilityHeader("07", "02") +
                     "   (USB 2.0 Extension)\n0x0000F41E\tbmAttributes\n"
                     "   D1: Link Power Management (LPM) supported\n"
                     "   D2: BESL and alternate HIRD definitions supported\n"
                     "   D3: Baseline BESL value valid\n   D4: Deep BESL value valid\n"
                     "   Baseline BESL (D11..8): 4   (400 us)\n"
                     "   Deep BESL (D15..12): 15   (10000 us)\n",
                 "07 10 02 1E F4 00 00")},
        // BESL fields whose valid bits are clear are not shown; a reserved
        // bit above them is.
        {"USB 2.0 Extension, LPM only", "07 10 02 02 31 01 00",
         blockOf("USB 2.0 Extension Device Capability Descriptor:",
                 capabilityHeader("07", "02") +
                     "   (USB 2.0 Extension)\n0x00013102\tbmAttributes\n"
                     "   D1: Link Power Management (LPM) supported\n   D16: Reserved\n",
                 "07 10 02 02 31 01 00")},
        {"SuperSpeed USB", "0A 10 03 02 0E 00 01 0A FF 07",
         blockOf("SuperSpeed USB Device Capability Descriptor:",
                 capabilityHeader("0A", "03") +
                     "   (SuperSpeed USB)\n0x02\tbmAttributes\n"
                     "   D1: Latency Tolerance Messages (LTM) capable\n"
                     "0x000E\twSpeedsSupported\n   D1: Full speed (12 Mbit/s)\n"
                     "   D2: High speed (480 Mbit/s)\n   D3: SuperSpeed (5 Gbit/s)\n"
                     "0x01\tbFunctionalitySupport   (full speed)\n"
                     "0x0A\tbU1DevExitLat   (less than 10 us)\n"
                     "0x07FF\twU2DevExitLat   (less than 2047 us)\n",
                 "0A 10 03 02 0E 00 01 0A FF 07")},
        {"SuperSpeed USB, reserved latencies", "0A 10 03 00 08 00 03 0B 00 08",
         blockOf("SuperSpeed USB Device Capability Descriptor:",
                 capabilityHeader("0A", "03") +
                     "   (SuperSpeed USB)\n0x00\tbmAttributes\n"
                     "0x0008\twSpeedsSupported\n   D3: SuperSpeed (5 Gbit/s)\n"
                     "0x03\tbFunctionalitySupport   (SuperSpeed)\n"
                     "0x0B\tbU1DevExitLat   (reserved)\n0x0800\twU2DevExitLat   (reserved)\n",
                 "0A 10 03 00 08 00 03 0B 00 08")},
        {"Container ID", "14 10 04 00 4B 56 00 80 00 01 00 02 A0 B1 C2 D3 E4 F5 06 17",
         blockOf("Container ID Device Capability Descriptor:",
                 capabilityHeader("14", "04") +
                     "   (Container ID)\n0x00\tbReserved\n"
                     "{8000564B-0100-0200-A0B1-C2D3E4F50617}\tContainerID\n",
                 "14 10 04 00 4B 56 00 80 00 01 00 02 A0 B1 C2 D3 E4 F5 06 17")},
        {"Platform: WebUSB", kWebUsb,
         blockOf("Platform Device Capability Descriptor:",
                 capabilityHeader("18", "05") +
                     "   (Platform)\n0x00\tbReserved\n"
                     "{3408B638-09A9-47A0-8BFD-A0768815B665}\tPlatformCapabilityUUID   (WebUSB)\n"
                     "0x0100\tbcdVersion   (1.00)\n0x2A\tbVendorCode\n0x03\tiLandingPage\n",
                 kWebUsb)},
        {"Platform: Microsoft OS 2.0 with two descriptor sets", kMsOs20TwoSets,
         blockOf("Platform Device Capability Descriptor:",
                 capabilityHeader("24", "05") +
                     "   (Platform)\n0x00\tbReserved\n"
                     "{D8DD60DF-4589-4CC7-9CD2-659D9E648A9F}\tPlatformCapabilityUUID   "
                     "(Microsoft OS 2.0)\n"
                     "0x06030000\tdwWindowsVersion   (Windows 8.1)\n"
                     "0x00B2\twMSOSDescriptorSetTotalLength\n0x02\tbMS_VendorCode\n"
                     "0x00\tbAltEnumCode   (no alternate enumeration)\n"
                     "0x0A000000\tdwWindowsVersion   (Windows 10)\n"
                     "0x0140\twMSOSDescriptorSetTotalLength\n0x03\tbMS_VendorCode\n"
                     "0x01\tbAltEnumCode\n",
                 kMsOs20TwoSets)},
        {"Platform: another UUID with its data",
         "16 10 05 00 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 01 02",
         blockOf("Platform Device Capability Descriptor:",
                 capabilityHeader("16", "05") +
                     "   (Platform)\n0x00\tbReserved\n"
                     "{33221100-5544-7766-8899-AABBCCDDEEFF}\tPlatformCapabilityUUID\n"
                     "(2 bytes of capability data, in the hex dump)\n",
                 "16 10 05 00 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 01 02")},
        {"SuperSpeedPlus: two lanes of Gen 2 each way", kSuperSpeedPlus,
         blockOf("SuperSpeedPlus USB Device Capability Descriptor:",
                 capabilityHeader("1C", "0A") +
                     "   (SuperSpeedPlus)\n0x00\tbReserved\n0x00000023\tbmAttributes\n"
                     "   Sublink Speed Attribute Count (SSAC): 3   (4 attributes)\n"
                     "   Sublink Speed ID Count (SSIC): 1   (2 IDs)\n"
                     "0x1100\twFunctionalitySupport\n   Minimum lane speed SSID: 0\n"
                     "   Minimum receive lanes: 1\n   Minimum transmit lanes: 1\n"
                     "0x0000\twReserved\n"
                     "0x000A4030\tbmSublinkSpeedAttr[0]\n"
                     "   Sublink Speed Attribute ID (SSID): 0\n"
                     "   Lane Speed Exponent (LSE): 3   (Gb/s)\n"
                     "   Sublink Type (ST): symmetric, receive\n"
                     "   Link Protocol (LP): 1   (SuperSpeedPlus)\n"
                     "   Lane Speed Mantissa (LSM): 10   (10 Gbit/s)\n"
                     "0x000A40B0\tbmSublinkSpeedAttr[1]\n"
                     "   Sublink Speed Attribute ID (SSID): 0\n"
                     "   Lane Speed Exponent (LSE): 3   (Gb/s)\n"
                     "   Sublink Type (ST): symmetric, transmit\n"
                     "   Link Protocol (LP): 1   (SuperSpeedPlus)\n"
                     "   Lane Speed Mantissa (LSM): 10   (10 Gbit/s)\n"
                     "0x000A4031\tbmSublinkSpeedAttr[2]\n"
                     "   Sublink Speed Attribute ID (SSID): 1\n"
                     "   Lane Speed Exponent (LSE): 3   (Gb/s)\n"
                     "   Sublink Type (ST): symmetric, receive\n"
                     "   Link Protocol (LP): 1   (SuperSpeedPlus)\n"
                     "   Lane Speed Mantissa (LSM): 10   (10 Gbit/s)\n"
                     "0x000A40B1\tbmSublinkSpeedAttr[3]\n"
                     "   Sublink Speed Attribute ID (SSID): 1\n"
                     "   Lane Speed Exponent (LSE): 3   (Gb/s)\n"
                     "   Sublink Type (ST): symmetric, transmit\n"
                     "   Link Protocol (LP): 1   (SuperSpeedPlus)\n"
                     "   Lane Speed Mantissa (LSM): 10   (10 Gbit/s)\n",
                 kSuperSpeedPlus)},
        {"Precision Time Measurement", "03 10 0B",
         blockOf("Precision Time Measurement Device Capability Descriptor:",
                 capabilityHeader("03", "0B") + "   (Precision Time Measurement)\n", "03 10 0B")},
        {"Billboard with two alternate modes", kBillboard,
         blockOf("Billboard Device Capability Descriptor:",
                 capabilityHeader("34", "0D") +
                     "   (Billboard)\n0x05\tiAdditionalInfoURL   (Support)\n"
                     "0x02\tbNumberOfAlternateModes\n0x00\tbPreferredAlternateMode\n"
                     "0x0003\tVCONNPower   (3 W)\n"
                     "0x000000000000000000000000000000000000000000000000000000000000000B"
                     "\tbmConfigured\n"
                     "0x0121\tbcdVersion   (1.21)\n0x00\tbAdditionalFailureInfo\n"
                     "0x00\tbReserved\n"
                     "0xFF01\twSVID[0]\n0x01\tbAlternateMode[0]\n0x06\tiAlternateModeString[0]"
                     "   (DisplayPort)\n"
                     "   Alternate mode 0: configuration successful\n"
                     "0x8000\twSVID[1]\n0x00\tbAlternateMode[1]\n0x00\tiAlternateModeString[1]\n"
                     "   Alternate mode 1: configuration attempted but unsuccessful\n",
                 kBillboard)},
        {"Billboard Alternate Mode", "08 10 0F 01 45 00 1C 00",
         blockOf("Billboard Alternate Mode Device Capability Descriptor:",
                 capabilityHeader("08", "0F") +
                     "   (Billboard Ex)\n0x01\tbIndex\n0x001C0045\tdwAlternateModeVdo\n",
                 "08 10 0F 01 45 00 1C 00")},
        {"Configuration Summary", "0B 10 10 00 01 03 01 01 02 00 01",
         blockOf("Configuration Summary Device Capability Descriptor:",
                 capabilityHeader("0B", "10") +
                     "   (Configuration Summary)\n0x0100\tbcdVersion   (1.00)\n0x03\tbClass\n"
                     "0x01\tbSubClass\n0x01\tbProtocol\n0x02\tbConfigurationCount\n"
                     "0x00\tbConfigurationIndex[0]\n0x01\tbConfigurationIndex[1]\n",
                 "0B 10 10 00 01 03 01 01 02 00 01")},
    };
    const StringList strings = {englishString(5, u"Support"), englishString(6, u"DisplayPort")};
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, {}, strings), lines(c.expected)) << c.name;
    }
}

// Types without a decoder (a named one and an unassigned one) keep their
// bytes: the header rows and the hex dump, whatever the dump setting.
TEST(BosDescriptors, OtherTypesShowTheirBytes) {
    const Case cases[] = {
        {"Power Delivery", "08 10 06 00 02 00 00 00",
         blockOf("Device Capability Descriptor:",
                 capabilityHeader("08", "06") + "   (Power Delivery)\n",
                 "08 10 06 00 02 00 00 00")},
        {"unassigned type", "05 10 7F AB CD",
         blockOf("Device Capability Descriptor:", capabilityHeader("05", "7F") + "\n",
                 "05 10 7F AB CD")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, {}), lines(c.expected)) << c.name;
    }
}

TEST(BosDescriptors, ShortAndMalformedCapabilities) {
    const Case cases[] = {
        // bLength below the fixed fields of the type.
        {"BOS of 4 bytes", "04 0F 04 00", shortBlockOf("BOS Descriptor:", "04 0F 04 00")},
        {"USB 2.0 Extension of 6 bytes", "06 10 02 02 00 00",
         shortBlockOf("USB 2.0 Extension Device Capability Descriptor:", "06 10 02 02 00 00")},
        {"capability without its type byte", "02 10  03 10 0B",
         shortBlockOf("Device Capability Descriptor:", "02 10") +
             blockOf("Precision Time Measurement Device Capability Descriptor:",
                     capabilityHeader("03", "0B") + "   (Precision Time Measurement)\n",
                     "03 10 0B")},
        {"Platform of 19 bytes", "13 10 05 00 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE",
         shortBlockOf("Platform Device Capability Descriptor:",
                      "13 10 05 00 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE")},
        // A count that claims more than bLength holds.
        {"SuperSpeedPlus with more attributes than bytes",
         "10 10 0A 00 01 00 00 00 00 00 00 00 30 40 0A 00",
         title("SuperSpeedPlus USB Device Capability Descriptor:") + "Value\tValuename\n" +
             capabilityHeader("10", "0A") +
             "   (SuperSpeedPlus)\n0x00\tbReserved\n0x00000001\tbmAttributes\n"
             "   Sublink Speed Attribute Count (SSAC): 1   (2 attributes)\n"
             "   Sublink Speed ID Count (SSIC): 0   (1 IDs)\n"
             "0x0000\twFunctionalitySupport\n   Minimum lane speed SSID: 0\n"
             "   Minimum receive lanes: 0\n   Minimum transmit lanes: 0\n0x0000\twReserved\n"
             "ERROR: Descriptor too short for its counts (0x10 bytes, at least 20 needed)\n" +
             hexDumpOf("10 10 0A 00 01 00 00 00 00 00 00 00 30 40 0A 00") + "\n"},
        {"Configuration Summary with more indexes than bytes", "0A 10 10 00 01 03 01 01 02 00",
         title("Configuration Summary Device Capability Descriptor:") + "Value\tValuename\n" +
             capabilityHeader("0A", "10") +
             "   (Configuration Summary)\n0x0100\tbcdVersion   (1.00)\n0x03\tbClass\n"
             "0x01\tbSubClass\n0x01\tbProtocol\n0x02\tbConfigurationCount\n"
             "ERROR: Descriptor too short for its counts (0x0A bytes, at least 11 needed)\n" +
             hexDumpOf("0A 10 10 00 01 03 01 01 02 00") + "\n"},
        // A Microsoft OS 2.0 set cut by bLength: the rows up to the cut stand.
        {"Microsoft OS 2.0 with a cut set",
         "1A 10 05 00 DF 60 DD D8 89 45 C7 4C 9C D2 65 9D 9E 64 8A 9F 00 00 03 06 B2 00",
         title("Platform Device Capability Descriptor:") + "Value\tValuename\n" +
             capabilityHeader("1A", "05") +
             "   (Platform)\n0x00\tbReserved\n"
             "{D8DD60DF-4589-4CC7-9CD2-659D9E648A9F}\tPlatformCapabilityUUID   "
             "(Microsoft OS 2.0)\n"
             "0x06030000\tdwWindowsVersion   (Windows 8.1)\n"
             "0x00B2\twMSOSDescriptorSetTotalLength\n"
             "ERROR: Descriptor data ended before offset 26 of the descriptor\n" +
             hexDumpOf("1A 10 05 00 DF 60 DD D8 89 45 C7 4C 9C D2 65 9D 9E 64 8A 9F 00 00 03 "
                       "06 B2 00") +
             "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, {}), lines(c.expected)) << c.name;
    }
}

// A capability's bLength ends it: the bytes after it are the next
// descriptor's, never fields of this one.
TEST(BosDescriptors, NoFieldIsReadBeyondBLength) {
    // A WebUSB platform capability of 20 bytes followed by a PTM capability.
    const std::string out =
        walkExtended("14 10 05 00 38 B6 08 34 A9 09 A0 47 8B FD A0 76 88 15 B6 65  03 10 0B", {});
    EXPECT_NE(out.find(lines("ERROR: Descriptor data ended before offset 20 of the descriptor\n")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Precision Time Measurement Device Capability Descriptor:"),
              std::string::npos)
        << out;
}

TEST(BosDescriptors, TheDefaultReportLeavesThemUnknown) {
    const std::string out = walkExtended("05 0F 0A 00 01  05 10 0B 00 00", {}, {}, false);
    EXPECT_EQ(out, lines(unknownBlock("0x05", "0x0F", "0x05 0x0F 0x0A 0x00 0x01 ") +
                         unknownBlock("0x05", "0x10", "0x05 0x10 0x0B 0x00 0x00 ")));
}

TEST(BosDescriptors, LaneSpeedInGbits) {
    const struct {
        std::uint32_t exponent;
        std::uint32_t mantissa;
        const char* text;
    } cases[] = {
        {3, 10, "10 Gbit/s"},       {3, 20, "20 Gbit/s"},      {2, 5000, "5 Gbit/s"},
        {2, 1250, "1.25 Gbit/s"},   {1, 1, "0.000001 Gbit/s"}, {0, 65535, "0.000065535 Gbit/s"},
        {3, 65535, "65535 Gbit/s"}, {3, 0, "0 Gbit/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(u8(laneSpeedText(c.exponent, c.mantissa)), c.text)
            << c.exponent << " " << c.mantissa;
    }
}

}  // namespace
}  // namespace kavrolen
