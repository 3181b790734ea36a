// SPDX-License-Identifier: Apache-2.0
#include "report/cdc_descriptors.h"

#include "report/field_rows.h"

namespace kavrolen {

namespace {

using namespace rows;

// CDC 1.2, Table 15 (header).
constexpr Row kHeaderRows[] = {{3, Field::Word, u"0x%04X\tbcdCDC\r\n"}};

// PSTN 1.2, §5.3.1 (call management).
constexpr Row kCallManagementRows[] = {
    {3, Field::Byte, u"0x%02X\tbmCapabilities\r\n"},
    {4, Field::Byte, u"0x%02X\tbDataInterface\r\n"},
};

// PSTN 1.2, §5.3.2 (abstract control management).
constexpr Row kAbstractControlRows[] = {{3, Field::Byte, u"0x%02X\tbmCapabilities\r\n"}};

// CDC 1.2, Table 16 (union): the subordinate interfaces run to bFunctionLength.
constexpr Row kUnionRows[] = {{3, Field::Byte, u"0x%02X\tbControlInterface\r\n"}};
bool unionTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t bLength = descriptor.u8(0);
    for (std::size_t i = 4; i < bLength; ++i) {
        markField(writer, descriptor, i, 1);
        appendFormat(writer, u"0x%02X\tbSubordinateInterface(%u)\r\n", descriptor.u8(i),
                     static_cast<std::uint32_t>(i - 4));
    }
    return true;
}

// ECM 1.2, §5.4, Table 3 (Ethernet networking).
constexpr Row kEthernetRows[] = {
    {3, Field::StringIndex, u"0x%02X\tiMACAddress"},
    {4, Field::DoubleWord, u"0x%08X\tbmEthernetStatistics\r\n"},
    {8, Field::Word, u"0x%04X\twMaxSegmentSize\r\n"},
    {10, Field::Word, u"0x%04X\twNumberMCFilters\r\n"},
    {12, Field::Byte, u"0x%02X\tbNumberPowerFilters\r\n"},
};

constexpr SubtypeLayout kHeader = {0x00, u"CDC Header Functional Descriptor:\r\n", exactly(5),
                                   kHeaderRows};
constexpr SubtypeLayout kCallManagement = {0x01, u"CDC Call Management Functional Descriptor:\r\n",
                                           exactly(5), kCallManagementRows};
constexpr SubtypeLayout kAbstractControl = {
    0x02, u"CDC Abstract Control Management Functional Descriptor:\r\n", exactly(4),
    kAbstractControlRows};
constexpr SubtypeLayout kUnion = {0x06, u"CDC Union Functional Descriptor:\r\n", 5, kUnionRows,
                                  unionTail};
constexpr SubtypeLayout kEthernet = {0x0F, u"CDC Ethernet Networking Functional Descriptor:\r\n",
                                     exactly(13), kEthernetRows};

// The five functional descriptors of the default report (CDC 1.2, Table 13).
constexpr SubtypeLayout kLayouts[] = {kHeader, kCallManagement, kAbstractControl, kUnion,
                                      kEthernet};

}  // namespace

void printCdcFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings) {
    printBySubtypeOrUnknown(writer, descriptor, strings, kLayouts, rows::Header::Functional);
}

void printCdcHeader(ReportWriter& writer, ByteView descriptor) {
    printLayout(writer, descriptor, {}, kHeader, Header::Functional);
}

void printCdcCallManagement(ReportWriter& writer, ByteView descriptor) {
    printLayout(writer, descriptor, {}, kCallManagement, Header::Functional);
}

void printCdcAbstractControlManagement(ReportWriter& writer, ByteView descriptor) {
    printLayout(writer, descriptor, {}, kAbstractControl, Header::Functional);
}

void printCdcUnion(ReportWriter& writer, ByteView descriptor) {
    printLayout(writer, descriptor, {}, kUnion, Header::Functional);
}

void printCdcEthernetNetworking(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings) {
    printLayout(writer, descriptor, strings, kEthernet, Header::Functional);
}

}  // namespace kavrolen
