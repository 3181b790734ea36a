// SPDX-License-Identifier: Apache-2.0
// CDC functional descriptors through their dispatcher: each decoder's rows,
// its length check, the subtypes without a decoder and the descriptor too
// short to hold a subtype.
#include "report/cdc_descriptors.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::hexBytes;
using test::u8;

struct CdcCase {
    const char* name;
    const char* bytes;  // the descriptor, then bytes of what follows it
    bool hexDumps;
    const char* expected;
};

TEST(CdcFunctionalDescriptor, Blocks) {
    const CdcCase cases[] = {
        {"header", "05 24 00 10 01  04 24", true,
         "CDC Header Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x05\tbFunctionalLength\n"
         "0x24\tbDescriptorType\n"
         "0x00\tbDescriptorSubtype\n"
         "0x0110\tbcdCDC\n"
         "Hex dump: \n"
         "0x05 0x24 0x00 0x10 0x01 \n"
         "\n"},
        {"call management, dumps off", "05 24 01 03 01", false,
         "CDC Call Management Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x05\tbFunctionalLength\n"
         "0x24\tbDescriptorType\n"
         "0x01\tbDescriptorSubtype\n"
         "0x03\tbmCapabilities\n"
         "0x01\tbDataInterface\n"
         "\n"},
        {"call management of 4 bytes: the error keeps its dump with dumps off",
         "04 24 01 03  01 24", false,
         "CDC Call Management Functional Descriptor:\n"
         "------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x04\n"
         "Hex dump: \n"
         "0x04 0x24 0x01 0x03 \n"
         "\n"},
        {"abstract control management", "04 24 02 06", true,
         "CDC Abstract Control Management Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x04\tbFunctionalLength\n"
         "0x24\tbDescriptorType\n"
         "0x02\tbDescriptorSubtype\n"
         "0x06\tbmCapabilities\n"
         "Hex dump: \n"
         "0x04 0x24 0x02 0x06 \n"
         "\n"},
        {"abstract control management of 5 bytes", "05 24 02 06 00", true,
         "CDC Abstract Control Management Functional Descriptor:\n"
         "------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x05\n"
         "Hex dump: \n"
         "0x05 0x24 0x02 0x06 0x00 \n"
         "\n"},
        {"union with one subordinate interface", "05 24 06 00 01  07 05", true,
         "CDC Union Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x05\tbFunctionalLength\n"
         "0x24\tbDescriptorType\n"
         "0x06\tbDescriptorSubtype\n"
         "0x00\tbControlInterface\n"
         "0x01\tbSubordinateInterface(0)\n"
         "Hex dump: \n"
         "0x05 0x24 0x06 0x00 0x01 \n"
         "\n"},
        {"union with three subordinate interfaces", "07 24 06 00 01 02 03  07 05", false,
         "CDC Union Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x07\tbFunctionalLength\n"
         "0x24\tbDescriptorType\n"
         "0x06\tbDescriptorSubtype\n"
         "0x00\tbControlInterface\n"
         "0x01\tbSubordinateInterface(0)\n"
         "0x02\tbSubordinateInterface(1)\n"
         "0x03\tbSubordinateInterface(2)\n"
         "\n"},
        {"union without a subordinate interface", "04 24 06 00  07 05", true,
         "CDC Union Functional Descriptor:\n"
         "------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x04\n"
         "Hex dump: \n"
         "0x04 0x24 0x06 0x00 \n"
         "\n"},
        {"ethernet networking", "0D 24 0F 04 1F 00 00 00 EA 05 00 80 00", true,
         "CDC Ethernet Networking Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x0D\tbFunctionalLength\n"
         "0x24\tbDescriptorType\n"
         "0x0F\tbDescriptorSubtype\n"
         "0x04\tiMACAddress   (00E04C123456)\n"
         "0x0000001F\tbmEthernetStatistics\n"
         "0x05EA\twMaxSegmentSize\n"
         "0x8000\twNumberMCFilters\n"
         "0x00\tbNumberPowerFilters\n"
         "Hex dump: \n"
         "0x0D 0x24 0x0F 0x04 0x1F 0x00 0x00 0x00 0xEA 0x05 \n"
         "0x00 0x80 0x00 \n"
         "\n"},
        {"ethernet networking of 12 bytes", "0C 24 0F 04 1F 00 00 00 EA 05 00 80  00", false,
         "CDC Ethernet Networking Functional Descriptor:\n"
         "------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x0C\n"
         "Hex dump: \n"
         "0x0C 0x24 0x0F 0x04 0x1F 0x00 0x00 0x00 0xEA 0x05 \n"
         "0x00 0x80 \n"
         "\n"},
        {"subtype without a decoder", "05 24 0A 01 02", false,
         "Unknown Descriptor: \n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x05\tbLength\n"
         "0x24\tbDescriptorType\n"
         "Hex dump: \n"
         "0x05 0x24 0x0A 0x01 0x02 \n"
         "\n"},
        {"too short for a subtype: no title", "02 24  05 24 00 10 01", false,
         "ERROR: Invalid descriptor length 0x02\n"
         "Hex dump: \n"
         "0x02 0x24 \n"
         "\n"},
    };
    const StringList strings = {
        {4, 0x0407, 26, 3, u"nicht englisch"},
        {4, 0x0409, 26, 3, u"00E04C123456"},
        {5, 0x0409, 4, 3, u"other index"},
    };
    for (const CdcCase& c : cases) {
        ReportWriter writer;
        writer.hexDumpsEnabled = c.hexDumps;
        const std::vector<std::uint8_t> bytes = hexBytes(c.bytes);
        printCdcFunctionalDescriptor(writer, ByteView(bytes.data(), bytes.size()), strings);
        EXPECT_EQ(u8(writer.ReportText), u8(crlf(c.expected))) << c.name;
    }
}

}  // namespace
}  // namespace kavrolen

namespace kavrolen {
namespace {

// Each decoder called by its own name prints the block the dispatcher picks
// for its subtype, and the same block whatever the subtype byte says.
TEST(CdcFunctionalDescriptor, EachDecoderByItsNamePrintsItsBlock) {
    using Decoder = void (*)(ReportWriter&, ByteView, const StringList&);
    struct Named {
        const char* bytes;
        Decoder decoder;
    };
    const Named named[] = {
        {"05 24 00 10 01",
         [](ReportWriter& w, ByteView d, const StringList&) { printCdcHeader(w, d); }},
        {"05 24 01 03 01",
         [](ReportWriter& w, ByteView d, const StringList&) { printCdcCallManagement(w, d); }},
        {"04 24 02 06", [](ReportWriter& w, ByteView d,
                           const StringList&) { printCdcAbstractControlManagement(w, d); }},
        {"05 24 06 00 01",
         [](ReportWriter& w, ByteView d, const StringList&) { printCdcUnion(w, d); }},
        {"0D 24 0F 00 00 00 00 00 EA 05 00 00 00",
         [](ReportWriter& w, ByteView d, const StringList& s) {
             printCdcEthernetNetworking(w, d, s);
         }},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.bytes);
        std::vector<std::uint8_t> bytes = test::hexBytes(n.bytes);
        const ByteView view(bytes.data(), bytes.size());
        ReportWriter dispatched;
        printCdcFunctionalDescriptor(dispatched, view, {});
        ReportWriter byName;
        n.decoder(byName, view, {});
        EXPECT_EQ(byName.ReportText, dispatched.ReportText);
        // A subtype byte no decoder has: the named decoder prints its block all the same.
        bytes[2] = 0x7F;
        ReportWriter other;
        n.decoder(other, ByteView(bytes.data(), bytes.size()), {});
        EXPECT_EQ(other.ReportText.substr(0, other.ReportText.find(u"\r\n")),
                  dispatched.ReportText.substr(0, dispatched.ReportText.find(u"\r\n")));
    }
}

}  // namespace
}  // namespace kavrolen
