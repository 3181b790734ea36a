// SPDX-License-Identifier: Apache-2.0
// Each functional descriptor is a plain run of fields, some followed by a list
// that runs to bFunctionLength; one table entry per subtype names its block,
// its minimum length, its rows and its list.
#include "report/cdc_extended_descriptors.h"

#include <span>

#include "audio/audio_decoders.h"
#include "report/field_rows.h"

namespace kavrolen {

using namespace rows;

namespace {

// Rows that several descriptors share.
constexpr Row kVersionRow = {3, Field::Word, u"0x%04X\tbcdVersion", {.custom = printReleaseWords}};
constexpr Row kMaxCommandRow = {5, Field::Word, u"0x%04X\twMaxCommand\r\n"};
constexpr Row kEntityIdRow = {3, Field::Byte, u"0x%02X\tbEntityId\r\n"};
constexpr Row kGuidTypeRow = {3, Field::Byte, u"0x%02X\tbGuidDescriptorType\r\n"};

// PSTN 1.2, Table 4 (direct line management).
constexpr std::u16string_view kDirectLineBits[] = {
    u"Pulse_Setup, Send_Pulse and Set_Pulse_Time requests",
    u"Set_Aux_Line_State, Ring_Aux_Jack requests and Aux_Jack_Hook_State notification",
    u"Extra Pulse_Setup request needed to disengage the holding circuit",
};
constexpr Row kDirectLineRows[] = {
    {3, Field::Byte, u"0x%02X\tbmCapabilities", {.bits = kDirectLineBits}},
};

// PSTN 1.2, Table 5 (telephone ringer).
constexpr Row kRingerRows[] = {
    {3, Field::Byte, u"0x%02X\tbRingerVolSteps\r\n"},
    {4, Field::Byte, u"0x%02X\tbNumRingerPatterns\r\n"},
};

// PSTN 1.2, Table 6 (telephone operational modes).
constexpr std::u16string_view kOperationalModeBits[] = {
    u"Simple mode",
    u"Standalone mode",
    u"Computer Centric mode",
};
constexpr Row kOperationalModeRows[] = {
    {3, Field::Byte, u"0x%02X\tbmCapabilities", {.bits = kOperationalModeBits}},
};

// PSTN 1.2, Table 7 (telephone call and line state reporting capabilities).
constexpr std::u16string_view kCallStateBits[] = {
    u"Interrupted dialtone",
    u"Ringback, busy and fast busy states",
    u"Caller ID",
    u"Incoming distinctive ring",
    u"Dual tone multi-frequency digits",
    u"Line state change notification",
};
constexpr Row kCallStateRows[] = {
    {3, Field::DoubleWord, u"0x%08X\tbmCapabilities", {.bits = kCallStateBits}},
};

// CDC 1.2, Table 17 (country selection): the codes run to the end.
constexpr Row kCountryRows[] = {
    {3, Field::StringIndex, u"0x%02X\tiCountryCodeRelDate"},
};

// CDC 1.2, Table 18 (USB terminal).
constexpr std::u16string_view kTerminalOptionBits[] = {u"Wrapper used"};
constexpr Row kUsbTerminalRows[] = {
    kEntityIdRow,
    {4, Field::Byte, u"0x%02X\tbInInterfaceNo\r\n"},
    {5, Field::Byte, u"0x%02X\tbOutInterfaceNo\r\n"},
    {6, Field::Byte, u"0x%02X\tbmOptions", {.bits = kTerminalOptionBits}},
};

// CDC 1.2, Table 19 (network channel terminal).
constexpr CodeName kPhysicalInterfaces[] = {{0, u"None"}, {1, u"ISDN"}};
constexpr Row kNetworkChannelRows[] = {
    kEntityIdRow,
    {4, Field::StringIndex, u"0x%02X\tiName"},
    {5, Field::Byte, u"0x%02X\tbChannelIndex\r\n"},
    {6, Field::Byte, u"0x%02X\tbPhysicalInterface", {.names = kPhysicalInterfaces}},
};

// CDC 1.2, Table 20 (protocol unit) and Table 21 (extension unit): the child
// entities run to the end.
constexpr Row kProtocolUnitRows[] = {
    kEntityIdRow,
    {4, Field::Byte, u"0x%02X\tbProtocol\r\n"},
};
constexpr Row kExtensionUnitRows[] = {
    kEntityIdRow,
    {4, Field::Byte, u"0x%02X\tbExtensionCode\r\n"},
    {5, Field::StringIndex, u"0x%02X\tiName"},
};

// ISDN 1.2, Table 3 (multi-channel management) and Table 4 (CAPI control management).
constexpr std::u16string_view kMultiChannelBits[] = {
    u"Set_Unit_Parameter request",
    u"Clear_Unit_Parameter request",
    u"Unit parameters in non-volatile memory",
};
constexpr Row kMultiChannelRows[] = {
    {3, Field::Byte, u"0x%02X\tbmCapabilities", {.bits = kMultiChannelBits}},
};
constexpr std::u16string_view kCapiBits[] = {u"Intelligent CAPI device (not simple)"};
constexpr Row kCapiRows[] = {
    {3, Field::Byte, u"0x%02X\tbmCapabilities", {.bits = kCapiBits}},
};

// ATM 1.2, Table 4 (ATM networking).
constexpr Row kAtmRows[] = {
    {3, Field::StringIndex, u"0x%02X\tiEndSystemIdentifier"},
    {4, Field::Byte, u"0x%02X\tbmDataCapabilities\r\n"},
    {5, Field::Byte, u"0x%02X\tbmATMDeviceStatistics\r\n"},
    {6, Field::Word, u"0x%04X\twType2MaxSegmentSize\r\n"},
    {8, Field::Word, u"0x%04X\twType3MaxSegmentSize\r\n"},
    {10, Field::Word, u"0x%04X\twMaxVC\r\n"},
};

// WMC 1.1, §6.7.1 to §6.7.8: the wireless mobile communications descriptors.
constexpr Row kVersionRows[] = {kVersionRow};
constexpr Row kVersionAndMaxCommandRows[] = {kVersionRow, kMaxCommandRow};

// The GUID of the MDLM "SAFE" networking model, byte for byte as sent.
constexpr std::uint8_t kSafeGuid[16] = {0x5D, 0x34, 0xCF, 0x66, 0x11, 0x18, 0x11, 0xD6,
                                        0xA2, 0x1A, 0x00, 0x01, 0x02, 0xCA, 0x9A, 0x7F};

void printMdlmGuidName(ReportWriter& writer, ByteView field, std::uint32_t) {
    for (std::size_t i = 0; i < 16; ++i) {
        if (field.u8(i) != kSafeGuid[i]) {
            return;
        }
    }
    writer.ReportText.append(u"   (SAFE)");
}

constexpr Row kMdlmRows[] = {
    kVersionRow,
    {5, Field::Uuid, u"%s\tbGUID", {.custom = printMdlmGuidName}},
};
constexpr Row kDetailRows[] = {kGuidTypeRow};
constexpr Row kCommandSetRows[] = {
    kVersionRow,
    {5, Field::StringIndex, u"0x%02X\tiCommandSet"},
    {6, Field::Uuid, u"%s\tbGUID\r\n"},
};
constexpr CodeName kObexRoles[] = {{0, u"Client"}, {1, u"Server"}};
constexpr Row kObexServiceRows[] = {
    {3, Field::Byte, u"0x%02X\tbmOBEXRole", {.names = kObexRoles}},
    {4, Field::Uuid, u"%s\tbOBEXServiceUUID\r\n"},
    {20, Field::Word, u"0x%04X\twOBEXServiceVersion\r\n"},
};

// NCM 1.0, Table 5-2 (NCM functional descriptor).
constexpr std::u16string_view kNcmCapabilityBits[] = {
    u"SetEthernetPacketFilter",
    u"GetNetAddress and SetNetAddress",
    u"SendEncapsulatedCommand and GetEncapsulatedResponse",
    u"GetMaxDatagramSize and SetMaxDatagramSize",
    u"GetCrcMode and SetCrcMode",
    u"8-byte GetNtbInputSize and SetNtbInputSize",
};
constexpr Row kNcmRows[] = {
    {3, Field::Word, u"0x%04X\tbcdNcmVersion", {.custom = printReleaseWords}},
    {5, Field::Byte, u"0x%02X\tbmNetworkCapabilities", {.bits = kNcmCapabilityBits}},
};

// MBIM 1.0, Table 6-3 (MBIM functional descriptor) and Table 6-4 (MBIM
// extended functional descriptor).
constexpr std::u16string_view kMbimCapabilityBits[] = {
    u"", u"",
    u"", u"GetMaxDatagramSize and SetMaxDatagramSize",
    u"", u"8-byte GetNtbInputSize and SetNtbInputSize",
};
constexpr Row kMbimRows[] = {
    {3, Field::Word, u"0x%04X\tbcdMBIMVersion", {.custom = printReleaseWords}},
    {5, Field::Word, u"0x%04X\twMaxControlMessage\r\n"},
    {7, Field::Byte, u"0x%02X\tbNumberFilters\r\n"},
    {8, Field::Byte, u"0x%02X\tbMaxFilterSize\r\n"},
    {9, Field::Word, u"0x%04X\twMaxSegmentSize\r\n"},
    {11, Field::Byte, u"0x%02X\tbmNetworkCapabilities", {.bits = kMbimCapabilityBits}},
};
constexpr Row kMbimExtendedRows[] = {
    {3, Field::Word, u"0x%04X\tbcdMBIMExtendedVersion", {.custom = printReleaseWords}},
    {5, Field::Byte, u"0x%02X\tbMaxOutstandingCommandMessages\r\n"},
    {6, Field::Word, u"0x%04X\twMTU\r\n"},
};

// What follows the fixed rows, up to bFunctionLength.

// wCountryCode(n), 16 bits each, from offset 4.
bool countryCodesTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    constexpr std::size_t first = 4;
    const std::size_t length = descriptor.u8(0);
    std::uint32_t number = 0;
    for (std::size_t offset = first; offset + 2 <= length; offset += 2) {
        markField(writer, descriptor, offset, 2);
        appendFormat(writer, u"0x%04X\twCountryCode(%u)\r\n", descriptor.u16(offset), number++);
    }
    if ((length - first) % 2 != 0) {
        // An odd byte cannot be a country code.
        markField(writer, descriptor, length - 1, 1);
        appendFormat(writer, u"0x%02X\t(odd byte after the country codes)\r\n",
                     descriptor.u8(length - 1));
    }
    return true;
}

// bChildId(n), one byte each, from `first` (after the rows).
template <std::size_t first>
bool childIdsTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t length = descriptor.u8(0);
    std::uint32_t number = 0;
    for (std::size_t offset = first; offset < length; ++offset) {
        markField(writer, descriptor, offset, 1);
        appendFormat(writer, u"0x%02X\tbChildId(%u)\r\n", descriptor.u8(offset), number++);
    }
    return true;
}

// bDetailData, the bytes from offset 4.
bool detailDataTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    writer.ReportText.append(u"bDetailData: \r\n");
    printByteRun(writer, descriptor, 4, descriptor.u8(0));
    return true;
}

// CDC 1.2, Table 13: the functional descriptor subtypes.
constexpr SubtypeLayout kLayouts[] = {
    {0x03, u"CDC Direct Line Management Functional Descriptor:\r\n", 4, kDirectLineRows},
    {0x04, u"CDC Telephone Ringer Functional Descriptor:\r\n", 5, kRingerRows},
    {0x05, u"CDC Telephone Call and Line State Reporting Capabilities Functional Descriptor:\r\n",
     7, kCallStateRows},
    {0x07, u"CDC Country Selection Functional Descriptor:\r\n", 6, kCountryRows, countryCodesTail},
    {0x08, u"CDC Telephone Operational Modes Functional Descriptor:\r\n", 4, kOperationalModeRows},
    {0x09, u"CDC USB Terminal Functional Descriptor:\r\n", 7, kUsbTerminalRows},
    {0x0A, u"CDC Network Channel Terminal Functional Descriptor:\r\n", 7, kNetworkChannelRows},
    {0x0B, u"CDC Protocol Unit Functional Descriptor:\r\n", 5, kProtocolUnitRows, childIdsTail<5>},
    {0x0C, u"CDC Extension Unit Functional Descriptor:\r\n", 6, kExtensionUnitRows,
     childIdsTail<6>},
    {0x0D, u"CDC Multi-Channel Management Functional Descriptor:\r\n", 4, kMultiChannelRows},
    {0x0E, u"CDC CAPI Control Management Functional Descriptor:\r\n", 4, kCapiRows},
    {0x10, u"CDC ATM Networking Functional Descriptor:\r\n", 12, kAtmRows},
    {0x11, u"CDC Wireless Handset Control Model Functional Descriptor:\r\n", 5, kVersionRows},
    {0x12, u"CDC Mobile Direct Line Model Functional Descriptor:\r\n", 21, kMdlmRows},
    {0x13, u"CDC MDLM Detail Functional Descriptor:\r\n", 4, kDetailRows, detailDataTail},
    {0x14, u"CDC Device Management Functional Descriptor:\r\n", 7, kVersionAndMaxCommandRows},
    {0x15, u"CDC OBEX Functional Descriptor:\r\n", 5, kVersionRows},
    {0x16, u"CDC Command Set Functional Descriptor:\r\n", 22, kCommandSetRows},
    {0x17, u"CDC Command Set Detail Functional Descriptor:\r\n", 4, kDetailRows, detailDataTail},
    {0x18, u"CDC Telephone Control Model Functional Descriptor:\r\n", 7, kVersionAndMaxCommandRows},
    {0x19, u"CDC OBEX Service Identifier Functional Descriptor:\r\n", 22, kObexServiceRows},
    {0x1A, u"CDC NCM Functional Descriptor:\r\n", 6, kNcmRows},
    {0x1B, u"CDC MBIM Functional Descriptor:\r\n", 12, kMbimRows},
    {0x1C, u"CDC MBIM Extended Functional Descriptor:\r\n", 8, kMbimExtendedRows},
    // Vendor-specific subtype of the Phonet function (a modem's packet
    // interface), laid out as the CDC header.
    {0xAB, u"CDC Phonet Functional Descriptor:\r\n", 5, kVersionRows},
};

}  // namespace

bool printCdcExtendedFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                          const StringList& strings) {
    return printBySubtype(writer, descriptor, strings, kLayouts, Header::Functional);
}

}  // namespace kavrolen
