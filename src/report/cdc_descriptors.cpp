// SPDX-License-Identifier: Apache-2.0
#include "report/cdc_descriptors.h"

namespace kavrolen {

bool printCdcBlockOpening(ReportWriter& writer, std::u16string_view title, ByteView descriptor,
                          bool lengthFits) {
    printBlockTitle(writer, title);
    if (!lengthFits) {
        printInvalidLength(writer, descriptor);
        return false;
    }
    writer.ReportText.append(u"Value\tValuename\r\n");
    markField(writer, descriptor, 0, 1);
    appendFormat(writer, u"0x%02X\tbFunctionalLength\r\n", descriptor.u8(0));
    markField(writer, descriptor, 1, 1);
    appendFormat(writer, u"0x%02X\tbDescriptorType\r\n", descriptor.u8(1));
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbDescriptorSubtype\r\n", descriptor.u8(2));
    return true;
}

void printCdcFunctionalDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings) {
    if (descriptor.u8(0) < 3) {
        // Too short to hold a subtype, so there is no decoder and no title.
        printInvalidLength(writer, descriptor);
        return;
    }
    switch (descriptor.u8(2)) {
        case 0x00:
            printCdcHeader(writer, descriptor);
            break;
        case 0x01:
            printCdcCallManagement(writer, descriptor);
            break;
        case 0x02:
            printCdcAbstractControlManagement(writer, descriptor);
            break;
        case 0x06:
            printCdcUnion(writer, descriptor);
            break;
        case 0x0F:
            printCdcEthernetNetworking(writer, descriptor, strings);
            break;
        default:
            printUnknownDescriptor(writer, descriptor);
            break;
    }
}

void printCdcHeader(ReportWriter& writer, ByteView descriptor) {
    if (!printCdcBlockOpening(writer, u"CDC Header Functional Descriptor:\r\n", descriptor,
                              descriptor.u8(0) == 5)) {
        return;
    }
    markField(writer, descriptor, 3, 2);
    appendFormat(writer, u"0x%04X\tbcdCDC\r\n", descriptor.u16(3));
    printNormalClose(writer, descriptor);
}

void printCdcCallManagement(ReportWriter& writer, ByteView descriptor) {
    if (!printCdcBlockOpening(writer, u"CDC Call Management Functional Descriptor:\r\n", descriptor,
                              descriptor.u8(0) == 5)) {
        return;
    }
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbmCapabilities\r\n", descriptor.u8(3));
    markField(writer, descriptor, 4, 1);
    appendFormat(writer, u"0x%02X\tbDataInterface\r\n", descriptor.u8(4));
    printNormalClose(writer, descriptor);
}

void printCdcAbstractControlManagement(ReportWriter& writer, ByteView descriptor) {
    if (!printCdcBlockOpening(writer, u"CDC Abstract Control Management Functional Descriptor:\r\n",
                              descriptor, descriptor.u8(0) == 4)) {
        return;
    }
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbmCapabilities\r\n", descriptor.u8(3));
    printNormalClose(writer, descriptor);
}

void printCdcUnion(ReportWriter& writer, ByteView descriptor) {
    const std::size_t bLength = descriptor.u8(0);
    if (!printCdcBlockOpening(writer, u"CDC Union Functional Descriptor:\r\n", descriptor,
                              bLength >= 5)) {
        return;
    }
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbControlInterface\r\n", descriptor.u8(3));
    for (std::size_t i = 4; i < bLength; ++i) {
        markField(writer, descriptor, i, 1);
        appendFormat(writer, u"0x%02X\tbSubordinateInterface(%u)\r\n", descriptor.u8(i),
                     static_cast<std::uint32_t>(i - 4));
    }
    printNormalClose(writer, descriptor);
}

void printCdcEthernetNetworking(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings) {
    if (!printCdcBlockOpening(writer, u"CDC Ethernet Networking Functional Descriptor:\r\n",
                              descriptor, descriptor.u8(0) == 13)) {
        return;
    }
    printStringIndexRow(writer, strings, u"0x%02X\tiMACAddress", descriptor, 3);
    markField(writer, descriptor, 4, 4);
    appendFormat(writer, u"0x%08X\tbmEthernetStatistics\r\n", descriptor.u32(4));
    markField(writer, descriptor, 8, 2);
    appendFormat(writer, u"0x%04X\twMaxSegmentSize\r\n", descriptor.u16(8));
    markField(writer, descriptor, 10, 2);
    appendFormat(writer, u"0x%04X\twNumberMCFilters\r\n", descriptor.u16(10));
    markField(writer, descriptor, 12, 1);
    appendFormat(writer, u"0x%02X\tbNumberPowerFilters\r\n", descriptor.u8(12));
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
