// SPDX-License-Identifier: Apache-2.0
// The smart card reader's class descriptor and the IPP-over-USB printer's
// device info descriptor in the extended report: their rows and words, their
// length checks, malformed capability lists, and the routing by class.
#include <gtest/gtest.h>

#include "extended_walk.h"

namespace kavrolen {
namespace {

using namespace test;

constexpr const char* kReader =
    "36 21 10 01 00 07 03 00 00 00 A0 0F 00 00 40 1F 00 00 00 80 25 00 00 00 C2 01 00 00 FE 00 "
    "00 00 00 00 00 00 01 00 00 00 BA 04 02 00 0F 01 00 00 FF 00 10 02 03 01";

constexpr const char* kReaderRows =
    "0x36\tbLength\n0x21\tbDescriptorType\n0x0110\tbcdCCID   (1.10)\n0x00\tbMaxSlotIndex\n"
    "0x07\tbVoltageSupport\n   D0: 5.0V\n   D1: 3.0V\n   D2: 1.8V\n"
    "0x00000003\tdwProtocols\n   D0: T=0\n   D1: T=1\n"
    "0x00000FA0\tdwDefaultClock   (4000 kHz)\n0x00001F40\tdwMaximumClock   (8000 kHz)\n"
    "0x00\tbNumClockSupported\n0x00002580\tdwDataRate   (9600 bps)\n"
    "0x0001C200\tdwMaxDataRate   (115200 bps)\n0x00\tbNumDataRatesSupported\n"
    "0x000000FE\tdwMaxIFSD\n0x00000000\tdwSynchProtocols\n0x00000001\tdwMechanical\n"
    "   D0: Card accept mechanism\n"
    "0x000204BA\tdwFeatures\n   D1: Automatic parameter configuration based on ATR data\n"
    "   D3: Automatic ICC voltage selection\n   D4: Automatic ICC clock frequency change\n"
    "   D5: Automatic baud rate change\n   D7: Automatic PPS\n"
    "   D10: Automatic IFSD exchange as first exchange (T=1)\n   D17: Short APDU level exchanges\n"
    "0x0000010F\tdwMaxCCIDMessageLength   (271 Bytes)\n"
    "0xFF\tbClassGetResponse   (echo the class of the APDU)\n0x00\tbClassEnvelope\n"
    "0x0210\twLcdLayout   (2 lines of 16 characters)\n"
    "0x03\tbPINSupport\n   D0: PIN Verification\n   D1: PIN Modification\n"
    "0x01\tbMaxCCIDBusySlots\n";

TEST(CcidClassDescriptor, RowsAndLengthCheck) {
    EXPECT_EQ(walkExtended(kReader, {0x0B, 0, 0}),
              lines(blockOf("Smart Card Device Class Descriptor:", kReaderRows, kReader)));
    const std::string cut =
        "35 21 10 01 00 07 03 00 00 00 A0 0F 00 00 40 1F 00 00 00 80 25 00 00 00 C2 01 00 00 FE 00 "
        "00 00 00 00 00 00 01 00 00 00 BA 04 02 00 0F 01 00 00 FF 00 10 02 03";
    EXPECT_EQ(walkExtended(cut, {0x0B, 0, 0}),
              lines(shortBlockOf("Smart Card Device Class Descriptor:", cut)));
    // Outside the smart card class, and in the default report, a 0x21 descriptor stays unknown.
    const std::string unknown = "Unknown Descriptor: \n";
    EXPECT_EQ(walkExtended(kReader, {0xFF, 0, 0}).substr(0, unknown.size() + 1), lines(unknown));
    EXPECT_EQ(walkExtended(kReader, {0x0B, 0, 0}, {}, false).substr(0, unknown.size() + 1),
              lines(unknown));
}

constexpr const char* kIppHead = "0x10\tbcdReleaseNumber   (1.0)\n";

std::string ippError(const char* bytes, const char* rows, std::uint32_t offset) {
    return "IPP-over-USB Device Info Descriptor:\n------------------------------\n\n"
           "Value\tValuename\n" +
           std::string(rows) + "ERROR: Capability descriptor at offset " + std::to_string(offset) +
           " does not fit the descriptor\n" + hexDumpOf(bytes) + "\n";
}

// IPP over USB 1.0, §4.3: a one-byte release and count, then the
// capability descriptors.
TEST(IppUsbDeviceInfoDescriptor, Capabilities) {
    StringDescriptorEntry versions;
    versions.index = 5;
    versions.languageId = 0x0409;
    versions.text = u"1.1,2.0";
    struct Case {
        const char* name;
        const char* bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"basic capabilities", "0A 21 10 01 00 06 31 00 05 06",
         blockOf("IPP-over-USB Device Info Descriptor:",
                 std::string("0x0A\tbLength\n0x21\tbDescriptorType\n") + kIppHead +
                     "0x01\tbNumDescriptors\n0x00\tbCapabilitiesType   (Basic Capabilities)\n"
                     "0x06\tbCapabilitiesLength\n"
                     "0x0031\tbmCapabilities   (authentication: Username-Password)\n"
                     "   D0: Print\n   D4: Any HTTP/1.1 over USB\n   D5: Authentication (low bit)\n"
                     "0x05\tiIPPVersionsSupported   (1.1,2.0)\n0x06\tiIPPPrinterUUID\n",
                 "0A 21 10 01 00 06 31 00 05 06")},
        {"a short basic capability and a vendor one", "0D 21 10 02 00 05 61 00 05 20 04 AA BB",
         blockOf("IPP-over-USB Device Info Descriptor:",
                 std::string("0x0D\tbLength\n0x21\tbDescriptorType\n") + kIppHead +
                     "0x02\tbNumDescriptors\n0x00\tbCapabilitiesType   (Basic Capabilities)\n"
                     "0x05\tbCapabilitiesLength\n"
                     "0x0061\tbmCapabilities   (authentication: Negotiate)\n   D0: Print\n"
                     "   D5: Authentication (low bit)\n   D6: Authentication (high bit)\n"
                     "0x05\tiIPPVersionsSupported   (1.1,2.0)\n"
                     "0x20\tbCapabilitiesType\n0x04\tbCapabilitiesLength\n"
                     "bCapabilitiesData: \n0xAA 0xBB \n",
                 "0D 21 10 02 00 05 61 00 05 20 04 AA BB")},
        {"a capability past the end", "09 21 10 01 00 08 01 00 05",
         ippError("09 21 10 01 00 08 01 00 05",
                  "0x09\tbLength\n0x21\tbDescriptorType\n0x10\tbcdReleaseNumber   (1.0)\n"
                  "0x01\tbNumDescriptors\n",
                  4)},
        {"a capability length below its header", "07 21 10 01 00 00 01",
         ippError("07 21 10 01 00 00 01",
                  "0x07\tbLength\n0x21\tbDescriptorType\n0x10\tbcdReleaseNumber   (1.0)\n"
                  "0x01\tbNumDescriptors\n",
                  4)},
        {"one byte after the header", "05 21 10 01 00",
         ippError("05 21 10 01 00",
                  "0x05\tbLength\n0x21\tbDescriptorType\n0x10\tbcdReleaseNumber   (1.0)\n"
                  "0x01\tbNumDescriptors\n",
                  4)},
        {"no capability at all", "04 21 10 00",
         blockOf("IPP-over-USB Device Info Descriptor:",
                 std::string("0x04\tbLength\n0x21\tbDescriptorType\n") + kIppHead +
                     "0x00\tbNumDescriptors\n",
                 "04 21 10 00")},
        {"shorter than its header", "03 21 10",
         shortBlockOf("IPP-over-USB Device Info Descriptor:", "03 21 10")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, {0x07, 0x01, 0x04}, {versions}), lines(c.expected))
            << c.name;
    }
}

}  // namespace
}  // namespace kavrolen
