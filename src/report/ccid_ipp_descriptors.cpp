// SPDX-License-Identifier: Apache-2.0
#include "report/ccid_ipp_descriptors.h"

#include "audio/audio_decoders.h"
#include "report/field_rows.h"

namespace kavrolen {

using namespace rows;

namespace {

// ---- Smart card reader: CCID 1.1, Table 5.1-1 (smart card device class descriptor)

constexpr std::u16string_view kVoltageBits[] = {u"5.0V", u"3.0V", u"1.8V"};
constexpr std::u16string_view kProtocolBits[] = {u"T=0", u"T=1"};
constexpr std::u16string_view kSynchProtocolBits[] = {u"2-wire protocol", u"3-wire protocol",
                                                      u"I2C protocol"};
constexpr std::u16string_view kMechanicalBits[] = {
    u"Card accept mechanism",
    u"Card ejection mechanism",
    u"Card capture mechanism",
    u"Card lock/unlock mechanism",
};
constexpr std::u16string_view kFeatureBits[] = {
    u"",
    u"Automatic parameter configuration based on ATR data",
    u"Automatic activation of ICC on inserting",
    u"Automatic ICC voltage selection",
    u"Automatic ICC clock frequency change",
    u"Automatic baud rate change",
    u"Automatic parameters negotiation",
    u"Automatic PPS",
    u"CCID can set ICC in clock stop mode",
    u"NAD value other than 00 accepted (T=1)",
    u"Automatic IFSD exchange as first exchange (T=1)",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"TPDU level exchanges",
    u"Short APDU level exchanges",
    u"Short and Extended APDU level exchanges",
    u"",
    u"USB Wake up signaling on card insertion and removal",
};
constexpr std::u16string_view kPinSupportBits[] = {u"PIN Verification", u"PIN Modification"};

// 0xFF: the reader echoes the class byte of the APDU.
void printClassByteWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    if (value == 0xFF) {
        writer.ReportText.append(u"   (echo the class of the APDU)");
    }
}

// XXYY: XX lines of YY characters; 0 for no display.
void printLcdLayoutWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    if (value == 0) {
        writer.ReportText.append(u"   (no LCD)");
    } else {
        appendFormat(writer, u"   (%u lines of %u characters)", value >> 8, value & 0xFFu);
    }
}

constexpr std::u16string_view kKilohertz = u"   (%u kHz)";
constexpr std::u16string_view kBitsPerSecond = u"   (%u bps)";

constexpr Row kCcidRows[] = {
    {2, Field::Word, u"0x%04X\tbcdCCID", {.custom = printReleaseWords}},
    {4, Field::Byte, u"0x%02X\tbMaxSlotIndex\r\n"},
    {5, Field::Byte, u"0x%02X\tbVoltageSupport", {.bits = kVoltageBits}},
    {6, Field::DoubleWord, u"0x%08X\tdwProtocols", {.bits = kProtocolBits}},
    {10, Field::DoubleWord, u"0x%08X\tdwDefaultClock", {.unit = kKilohertz}},
    {14, Field::DoubleWord, u"0x%08X\tdwMaximumClock", {.unit = kKilohertz}},
    {18, Field::Byte, u"0x%02X\tbNumClockSupported\r\n"},
    {19, Field::DoubleWord, u"0x%08X\tdwDataRate", {.unit = kBitsPerSecond}},
    {23, Field::DoubleWord, u"0x%08X\tdwMaxDataRate", {.unit = kBitsPerSecond}},
    {27, Field::Byte, u"0x%02X\tbNumDataRatesSupported\r\n"},
    {28, Field::DoubleWord, u"0x%08X\tdwMaxIFSD\r\n"},
    {32, Field::DoubleWord, u"0x%08X\tdwSynchProtocols", {.bits = kSynchProtocolBits}},
    {36, Field::DoubleWord, u"0x%08X\tdwMechanical", {.bits = kMechanicalBits}},
    {40, Field::DoubleWord, u"0x%08X\tdwFeatures", {.bits = kFeatureBits}},
    {44, Field::DoubleWord, u"0x%08X\tdwMaxCCIDMessageLength", {.unit = u"   (%u Bytes)"}},
    {48, Field::Byte, u"0x%02X\tbClassGetResponse", {.custom = printClassByteWords}},
    {49, Field::Byte, u"0x%02X\tbClassEnvelope", {.custom = printClassByteWords}},
    {50, Field::Word, u"0x%04X\twLcdLayout", {.custom = printLcdLayoutWords}},
    {52, Field::Byte, u"0x%02X\tbPINSupport", {.bits = kPinSupportBits}},
    {53, Field::Byte, u"0x%02X\tbMaxCCIDBusySlots\r\n"},
};

// ---- Printer: IPP over USB 1.0, §4.3 (device info descriptor and its
// capability descriptors). The release and the count are one byte each.

constexpr std::u16string_view kBasicCapabilityBits[] = {
    u"Print",
    u"Scan",
    u"Fax",
    u"Other",
    u"Any HTTP/1.1 over USB",
    u"Authentication (low bit)",
    u"Authentication (high bit)",
};
constexpr std::u16string_view kAuthentications[] = {
    u"None",
    u"Username-Password",
    u"Reserved",
    u"Negotiate",
};

void printAuthenticationWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    appendFormat(writer, u"   (authentication: %s)", kAuthentications[value >> 5 & 0x03u]);
}

// A one-byte binary-coded decimal release: 0x10 is 1.0.
void printByteReleaseWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    appendFormat(writer, u"   (%X.%X)", value >> 4 & 0x0Fu, value & 0x0Fu);
}

constexpr Row kIppHeaderRows[] = {
    {2, Field::Byte, u"0x%02X\tbcdReleaseNumber", {.custom = printByteReleaseWords}},
    {3, Field::Byte, u"0x%02X\tbNumDescriptors\r\n"},
};
constexpr CodeName kCapabilityTypes[] = {{0x00, u"Basic Capabilities"}};
// From the start of one capability descriptor.
constexpr Row kCapabilityHeadRows[] = {
    {0, Field::Byte, u"0x%02X\tbCapabilitiesType", {.names = kCapabilityTypes}},
    {1, Field::Byte, u"0x%02X\tbCapabilitiesLength\r\n"},
};
constexpr Row kBasicCapabilityRows[] = {
    {2,
     Field::Word,
     u"0x%04X\tbmCapabilities",
     {.custom = printAuthenticationWords, .bits = kBasicCapabilityBits}},
    {4, Field::StringIndex, u"0x%02X\tiIPPVersionsSupported"},
    {5, Field::StringIndex, u"0x%02X\tiIPPPrinterUUID"},
};

// The capability descriptors from offset 4 to bLength. Returns false after
// the error close when one of them does not fit.
bool printCapabilities(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    const std::size_t length = descriptor.u8(0);
    std::size_t offset = 4;
    while (offset < length) {
        const std::size_t left = length - offset;
        const std::size_t capabilityLength = left >= 2 ? descriptor.u8(offset + 1) : 0;
        if (left < 2 || capabilityLength < 2 || capabilityLength > left) {
            appendFormat(writer,
                         u"ERROR: Capability descriptor at offset %u does not fit the "
                         u"descriptor\r\n",
                         static_cast<std::uint32_t>(offset));
            printErrorClose(writer, descriptor);
            return false;
        }
        printRows(writer, descriptor, kCapabilityHeadRows, strings, offset);
        if (descriptor.u8(offset) == 0x00) {
            // The rows that the capability's length holds.
            for (const Row& row : kBasicCapabilityRows) {
                const std::size_t width = row.field == Field::Word ? 2 : 1;
                if (row.offset + width <= capabilityLength) {
                    printRow(writer, descriptor, row, strings, offset);
                }
            }
        } else if (capabilityLength > 2) {
            writer.ReportText.append(u"bCapabilitiesData: \r\n");
            printByteRun(writer, descriptor, offset + 2, offset + capabilityLength);
        }
        offset += capabilityLength;
    }
    return true;
}

}  // namespace

void printCcidClassDescriptor(ReportWriter& writer, ByteView descriptor) {
    printTableBlock(writer, descriptor, {}, u"Smart Card Device Class Descriptor:\r\n",
                    Header::Standard, 54, kCcidRows);
}

void printIppUsbDeviceInfoDescriptor(ReportWriter& writer, ByteView descriptor,
                                     const StringList& strings) {
    if (!printBlockOpening(writer, descriptor, u"IPP-over-USB Device Info Descriptor:\r\n",
                           Header::Standard, 4)) {
        return;
    }
    printRows(writer, descriptor, kIppHeaderRows, strings);
    if (printCapabilities(writer, descriptor, strings)) {
        printNormalClose(writer, descriptor);
    }
}

}  // namespace kavrolen
