// SPDX-License-Identifier: Apache-2.0
#include "report/hid_dfu_descriptors.h"

namespace kavrolen {
namespace {

// Title, rule, header and the two rows that both blocks print before they
// check the length.
void printHidDfuHead(ReportWriter& writer, std::u16string_view title, ByteView descriptor) {
    printBlockTitle(writer, title);
    writer.ReportText.append(u"Value\tValuename\r\n");
    // Printed before any length check, so even a refused descriptor shows its length and type.
    printStandardHeaderRows(writer, descriptor);
}

// Ends the block as well as reporting the size, so both callers return straight after it.
void printInvalidSize(ReportWriter& writer, ByteView descriptor) {
    appendFormat(writer, u"Invalid descriptor size 0x%02X\r\n", descriptor.u8(0));
    printErrorClose(writer, descriptor);
}

}  // namespace

void printHidDescriptor(ReportWriter& writer, ByteView descriptor) {
    printHidDfuHead(writer, u"HID Descriptor:\r\n", descriptor);
    const std::size_t bLength = descriptor.u8(0);
    // Nine bytes hold the six fixed ones and one entry of three.
    if (bLength < 9) {
        printInvalidSize(writer, descriptor);
        return;
    }
    markField(writer, descriptor, 2, 2);
    appendFormat(writer, u"0x%04X\tbcdHID\r\n", descriptor.u16(2));
    markField(writer, descriptor, 4, 1);
    appendFormat(writer, u"0x%02X\tbCountryCode\r\n", descriptor.u8(4));
    markField(writer, descriptor, 5, 1);
    appendFormat(writer, u"0x%02X\tbNumDescriptors\r\n", descriptor.u8(5));
    // The entries fill the descriptor from byte 6 on, whatever bNumDescriptors
    // says. An entry cut short by bLength shows only the parts that lie within
    // it; the bytes after bLength belong to the next descriptor.
    for (std::size_t entry = 6; entry < bLength; entry += 3) {
        markField(writer, descriptor, entry, 1);
        const std::uint8_t type = descriptor.u8(entry);
        appendFormat(writer, u"0x%02X\tbDescriptorType", type);
        // A type other than these two keeps its hex value without a name.
        if (type == kHidReportDescriptorType) {
            writer.ReportText.append(u"   (Report descriptor)");
        } else if (type == kHidPhysicalDescriptorType) {
            writer.ReportText.append(u"   (Physical descriptor)");
        }
        writer.ReportText.append(u"\r\n");
        // The length takes the bytes entry + 1 and entry + 2, so the second of them must lie
        // inside bLength. With bLength 11 the entry at 9 shows only its type, as 9 + 2 is not
        // below 11; with 12 it is shown whole.
        if (entry + 2 < bLength) {
            markField(writer, descriptor, entry + 1, 2);
            appendFormat(writer, u"0x%04X\tbDescriptorLength\r\n", descriptor.u16(entry + 1));
        }
    }
    printNormalClose(writer, descriptor);
}

// Accepts exactly two sizes: 7 bytes, or 9 when the version word follows. A length of 8, which
// would cut that word in half, is refused along with the rest.
void printDfuFunctionalDescriptor(ReportWriter& writer, ByteView descriptor) {
    printHidDfuHead(writer, u"DFU Functional Descriptor:\r\n", descriptor);
    const std::uint8_t bLength = descriptor.u8(0);
    if (bLength != 7 && bLength != 9) {
        printInvalidSize(writer, descriptor);
        return;
    }
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbmAttributes\r\n", descriptor.u8(2));
    markField(writer, descriptor, 3, 2);
    appendFormat(writer, u"0x%04X\twDetachTimeOut\r\n", descriptor.u16(3));
    markField(writer, descriptor, 5, 2);
    appendFormat(writer, u"0x%04X\twTransferSize\r\n", descriptor.u16(5));
    // Only the longer form has bytes 7 and 8; in the shorter one they lie past the descriptor's
    // end.
    if (bLength == 9) {
        markField(writer, descriptor, 7, 2);
        appendFormat(writer, u"0x%04X\tbcdDFUVersion\r\n", descriptor.u16(7));
    }
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
