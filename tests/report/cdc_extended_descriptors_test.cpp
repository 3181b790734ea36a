// SPDX-License-Identifier: Apache-2.0
// The CDC functional descriptors of the extended report, each built by its
// subclass specification's table: every decoder's rows and words, the lists
// that run to bFunctionLength, every length check, the subtypes that stay
// unknown, RNDIS interfaces, and the default report, which is unchanged.
#include <gtest/gtest.h>

#include <cstdio>

#include "extended_walk.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using namespace test;

constexpr ClassInForce kCommunications = {0x02, 0x02, 0x01};

// The three header rows of a functional descriptor.
std::string head(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    char text[96];
    std::snprintf(
        text, sizeof text,
        "0x%02X\tbFunctionalLength\n0x%02X\tbDescriptorType\n0x%02X\tbDescriptorSubtype\n",
        bytes.at(0), bytes.at(1), bytes.at(2));
    return text;
}

struct Case {
    const char* name;
    const char* bytes;
    const char* title;
    const char* rows;  // after the header rows
};

TEST(CdcExtendedFunctionalDescriptors, EachSubtype) {
    const Case cases[] = {
        {"direct line management", "04 24 03 05",
         "CDC Direct Line Management Functional Descriptor:",
         "0x05\tbmCapabilities\n   D0: Pulse_Setup, Send_Pulse and Set_Pulse_Time requests\n"
         "   D2: Extra Pulse_Setup request needed to disengage the holding circuit\n"},
        {"telephone ringer", "05 24 04 0F 03", "CDC Telephone Ringer Functional Descriptor:",
         "0x0F\tbRingerVolSteps\n0x03\tbNumRingerPatterns\n"},
        {"call and line state reporting", "07 24 05 24 00 00 00",
         "CDC Telephone Call and Line State Reporting Capabilities Functional Descriptor:",
         "0x00000024\tbmCapabilities\n   D2: Caller ID\n   D5: Line state change notification\n"},
        {"country selection with two codes", "08 24 07 04 31 00 49 00",
         "CDC Country Selection Functional Descriptor:",
         "0x04\tiCountryCodeRelDate   (20020101)\n0x0031\twCountryCode(0)\n"
         "0x0049\twCountryCode(1)\n"},
        {"country selection with an odd byte", "07 24 07 00 31 00 07",
         "CDC Country Selection Functional Descriptor:",
         "0x00\tiCountryCodeRelDate\n0x0031\twCountryCode(0)\n"
         "0x07\t(odd byte after the country codes)\n"},
        {"telephone operational modes", "04 24 08 07",
         "CDC Telephone Operational Modes Functional Descriptor:",
         "0x07\tbmCapabilities\n   D0: Simple mode\n   D1: Standalone mode\n"
         "   D2: Computer Centric mode\n"},
        {"USB terminal", "07 24 09 02 01 01 01", "CDC USB Terminal Functional Descriptor:",
         "0x02\tbEntityId\n0x01\tbInInterfaceNo\n0x01\tbOutInterfaceNo\n0x01\tbmOptions\n"
         "   D0: Wrapper used\n"},
        {"network channel terminal", "07 24 0A 03 00 01 01",
         "CDC Network Channel Terminal Functional Descriptor:",
         "0x03\tbEntityId\n0x00\tiName\n0x01\tbChannelIndex\n0x01\tbPhysicalInterface   (ISDN)\n"},
        {"protocol unit with two children", "07 24 0B 04 30 02 03",
         "CDC Protocol Unit Functional Descriptor:",
         "0x04\tbEntityId\n0x30\tbProtocol\n0x02\tbChildId(0)\n0x03\tbChildId(1)\n"},
        {"extension unit without children", "06 24 0C 05 80 00",
         "CDC Extension Unit Functional Descriptor:",
         "0x05\tbEntityId\n0x80\tbExtensionCode\n0x00\tiName\n"},
        {"multi-channel management", "04 24 0D 06",
         "CDC Multi-Channel Management Functional Descriptor:",
         "0x06\tbmCapabilities\n   D1: Clear_Unit_Parameter request\n"
         "   D2: Unit parameters in non-volatile memory\n"},
        {"CAPI control management", "04 24 0E 01",
         "CDC CAPI Control Management Functional Descriptor:",
         "0x01\tbmCapabilities\n   D0: Intelligent CAPI device (not simple)\n"},
        {"ATM networking", "0C 24 10 00 0E 1F 00 06 F0 05 10 00",
         "CDC ATM Networking Functional Descriptor:",
         "0x00\tiEndSystemIdentifier\n0x0E\tbmDataCapabilities\n0x1F\tbmATMDeviceStatistics\n"
         "0x0600\twType2MaxSegmentSize\n0x05F0\twType3MaxSegmentSize\n0x0010\twMaxVC\n"},
        {"wireless handset control model", "05 24 11 00 01",
         "CDC Wireless Handset Control Model Functional Descriptor:",
         "0x0100\tbcdVersion   (1.00)\n"},
        {"MDLM with the SAFE GUID",
         "15 24 12 00 01 5D 34 CF 66 11 18 11 D6 A2 1A 00 01 02 CA 9A 7F",
         "CDC Mobile Direct Line Model Functional Descriptor:",
         "0x0100\tbcdVersion   (1.00)\n{5D34CF66-1118-11D6-A21A-000102CA9A7F}\tbGUID   (SAFE)\n"},
        {"MDLM detail", "06 24 13 00 00 00", "CDC MDLM Detail Functional Descriptor:",
         "0x00\tbGuidDescriptorType\nbDetailData: \n0x00 0x00 \n"},
        {"device management", "07 24 14 00 01 00 02",
         "CDC Device Management Functional Descriptor:",
         "0x0100\tbcdVersion   (1.00)\n0x0200\twMaxCommand\n"},
        {"OBEX", "05 24 15 00 01",
         "CDC OBEX Functional Descriptor:", "0x0100\tbcdVersion   (1.00)\n"},
        {"command set", "16 24 16 00 01 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
         "CDC Command Set Functional Descriptor:",
         "0x0100\tbcdVersion   (1.00)\n0x00\tiCommandSet\n"
         "{00010203-0405-0607-0809-0A0B0C0D0E0F}\tbGUID\n"},
        {"command set detail", "05 24 17 01 AA", "CDC Command Set Detail Functional Descriptor:",
         "0x01\tbGuidDescriptorType\nbDetailData: \n0xAA \n"},
        {"telephone control model", "07 24 18 00 01 40 00",
         "CDC Telephone Control Model Functional Descriptor:",
         "0x0100\tbcdVersion   (1.00)\n0x0040\twMaxCommand\n"},
        {"OBEX service identifier",
         "16 24 19 01 F9 EC 7B C4 95 3C 11 D2 98 4E 52 54 00 DC 9E 09 00 01",
         "CDC OBEX Service Identifier Functional Descriptor:",
         "0x01\tbmOBEXRole   (Server)\n{F9EC7BC4-953C-11D2-984E-525400DC9E09}\tbOBEXServiceUUID\n"
         "0x0100\twOBEXServiceVersion\n"},
        {"NCM", "06 24 1A 00 01 11", "CDC NCM Functional Descriptor:",
         "0x0100\tbcdNcmVersion   (1.00)\n0x11\tbmNetworkCapabilities\n"
         "   D0: SetEthernetPacketFilter\n   D4: GetCrcMode and SetCrcMode\n"},
        {"MBIM", "0C 24 1B 00 01 00 10 20 80 DC 05 20", "CDC MBIM Functional Descriptor:",
         "0x0100\tbcdMBIMVersion   (1.00)\n0x1000\twMaxControlMessage\n0x20\tbNumberFilters\n"
         "0x80\tbMaxFilterSize\n0x05DC\twMaxSegmentSize\n0x20\tbmNetworkCapabilities\n"
         "   D5: 8-byte GetNtbInputSize and SetNtbInputSize\n"},
        {"MBIM extended", "08 24 1C 00 01 40 DC 05", "CDC MBIM Extended Functional Descriptor:",
         "0x0100\tbcdMBIMExtendedVersion   (1.00)\n0x40\tbMaxOutstandingCommandMessages\n"
         "0x05DC\twMTU\n"},
        {"Phonet", "05 24 AB 05 15",
         "CDC Phonet Functional Descriptor:", "0x1505\tbcdVersion   (15.05)\n"},
    };
    const StringList strings = {[] {
        StringDescriptorEntry entry;
        entry.index = 4;
        entry.languageId = 0x0409;
        entry.text = u"20020101";
        return entry;
    }()};
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, kCommunications, strings),
                  lines(blockOf(c.title, head(c.bytes) + c.rows, c.bytes)))
            << c.name;
    }
}

TEST(CdcExtendedFunctionalDescriptors, ShortDescriptorsGetTheErrorAndTheirBytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"03 24 03", "CDC Direct Line Management Functional Descriptor:"},
        {"04 24 04 0F", "CDC Telephone Ringer Functional Descriptor:"},
        {"06 24 05 24 00 00",
         "CDC Telephone Call and Line State Reporting Capabilities "
         "Functional Descriptor:"},
        {"05 24 07 04 31", "CDC Country Selection Functional Descriptor:"},
        {"03 24 08", "CDC Telephone Operational Modes Functional Descriptor:"},
        {"06 24 09 02 01 01", "CDC USB Terminal Functional Descriptor:"},
        {"06 24 0A 03 00 01", "CDC Network Channel Terminal Functional Descriptor:"},
        {"04 24 0B 04", "CDC Protocol Unit Functional Descriptor:"},
        {"05 24 0C 05 80", "CDC Extension Unit Functional Descriptor:"},
        {"03 24 0D", "CDC Multi-Channel Management Functional Descriptor:"},
        {"03 24 0E", "CDC CAPI Control Management Functional Descriptor:"},
        {"0B 24 10 00 0E 1F 00 06 F0 05 10", "CDC ATM Networking Functional Descriptor:"},
        {"04 24 11 00", "CDC Wireless Handset Control Model Functional Descriptor:"},
        {"14 24 12 00 01 5D 34 CF 66 11 18 11 D6 A2 1A 00 01 02 CA 9A",
         "CDC Mobile Direct Line Model Functional Descriptor:"},
        {"03 24 13", "CDC MDLM Detail Functional Descriptor:"},
        {"06 24 14 00 01 00", "CDC Device Management Functional Descriptor:"},
        {"04 24 15 00", "CDC OBEX Functional Descriptor:"},
        {"15 24 16 00 01 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E",
         "CDC Command Set Functional Descriptor:"},
        {"03 24 17", "CDC Command Set Detail Functional Descriptor:"},
        {"06 24 18 00 01 40", "CDC Telephone Control Model Functional Descriptor:"},
        {"15 24 19 01 F9 EC 7B C4 95 3C 11 D2 98 4E 52 54 00 DC 9E 09 00",
         "CDC OBEX Service Identifier Functional Descriptor:"},
        {"05 24 1A 00 01", "CDC NCM Functional Descriptor:"},
        {"0B 24 1B 00 01 00 10 20 80 DC 05", "CDC MBIM Functional Descriptor:"},
        {"07 24 1C 00 01 40 DC", "CDC MBIM Extended Functional Descriptor:"},
        {"04 24 AB 05", "CDC Phonet Functional Descriptor:"},
    };
    for (const auto& [bytes, title] : cases) {
        EXPECT_EQ(walkExtended(bytes, kCommunications), lines(shortBlockOf(title, bytes))) << title;
    }
}

std::string unknownBlock(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    char rows[64];
    std::snprintf(rows, sizeof rows, "0x%02X\tbLength\n0x%02X\tbDescriptorType\n", bytes.at(0),
                  bytes.at(1));
    return std::string(
               "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n") +
           rows + hexDumpOf(hex) + "\n";
}

TEST(CdcExtendedFunctionalDescriptors, RoutingAndTheDefaultReport) {
    // A reserved and a vendor subtype without a decoder stay unknown.
    EXPECT_EQ(walkExtended("05 24 1D 00 01", kCommunications),
              lines(unknownBlock("05 24 1D 00 01")));
    EXPECT_EQ(walkExtended("05 24 80 00 01", kCommunications),
              lines(unknownBlock("05 24 80 00 01")));
    // The five decoders of the default report answer in the extended one too.
    const std::string header =
        blockOf("CDC Header Functional Descriptor:", head("05 24 00") + "0x0110\tbcdCDC\n",
                "05 24 00 10 01");
    EXPECT_EQ(walkExtended("05 24 00 10 01", kCommunications), lines(header));
    // RNDIS control interfaces carry CDC functional descriptors under another class.
    for (const ClassInForce rndis :
         {ClassInForce{0xE0, 0x01, 0x03}, ClassInForce{0xEF, 0x04, 0x01}}) {
        EXPECT_EQ(walkExtended("05 24 00 10 01", rndis), lines(header));
        EXPECT_EQ(
            walkExtended("05 24 15 00 01", rndis),
            lines(blockOf("CDC OBEX Functional Descriptor:",
                          head("05 24 15") + "0x0100\tbcdVersion   (1.00)\n", "05 24 15 00 01")));
        EXPECT_EQ(walkExtended("05 24 00 10 01", rndis, {}, false),
                  lines(unknownBlock("05 24 00 10 01")));
    }
    // The default report keeps the unknown block for every subtype beyond the five.
    EXPECT_EQ(walkExtended("05 24 15 00 01", kCommunications, {}, false),
              lines(unknownBlock("05 24 15 00 01")));
    // A CS_ENDPOINT descriptor in a communications interface is not a functional one.
    EXPECT_EQ(walkExtended("05 25 15 00 01", kCommunications),
              lines(unknownBlock("05 25 15 00 01")));
}

}  // namespace
}  // namespace kavrolen
