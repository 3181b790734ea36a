// SPDX-License-Identifier: Apache-2.0
// The device (0x01) and device qualifier (0x06) blocks. Both make the device's
// class codes the current class state, which names the class rows and routes
// the class-specific descriptors that follow.
#include "report/class_names.h"
#include "report/standard_descriptors.h"

namespace kavrolen {
namespace {

// The class rows of the device descriptor and the qualifier (bytes 4 to 6).
constexpr ClassRowFormats kDeviceClassRows = {u"0x%02X\tbDeviceClass   %s\r\n",
                                              u"0x%02X\tbDeviceSubClass   %s\r\n",
                                              u"0x%02X\tbDeviceProtocol   %s\r\n"};

// Packet size of endpoint 0. From USB 3.0 on the byte is an exponent of two;
// only its low five bits are used, so the size fits in 32 bits.
std::uint32_t endpointZeroPacketSize(std::uint16_t bcdUSB, std::uint8_t bMaxPacketSize0) {
    if (bcdUSB >= 0x0300) {
        return std::uint32_t{1} << (bMaxPacketSize0 & 0x1F);
    }
    return bMaxPacketSize0;
}

// An ID row; the extended report adds the hardware database's name.
void printIdRow(ReportWriter& writer, std::u16string_view format, ByteView descriptor,
                std::size_t offset, const std::u16string& name) {
    markField(writer, descriptor, offset, 2);
    appendFormat(writer, format, descriptor.u16(offset));
    if (writer.extendedReport && !name.empty()) {
        appendFormat(writer, u"   (%s)", name);
    }
    writer.ReportText.append(u"\r\n");
}

}  // namespace

void printDeviceDescriptor(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    if (!printStandardBlockOpening(writer, descriptor, u"Device Descriptor:\r\n", 0x12)) {
        return;
    }
    markField(writer, descriptor, 2, 2);
    appendFormat(writer, u"0x%04X\tbcdUSB\r\n", descriptor.u16(2));
    writer.deviceBcdUSB = descriptor.u16(2);
    printClassRows(writer, descriptor, 4, kDeviceClassRows);

    const std::uint8_t bMaxPacketSize0 = descriptor.u8(7);
    markField(writer, descriptor, 7, 1);
    appendFormat(writer, u"0x%02X\tbMaxPacketSize0", bMaxPacketSize0);
    appendFormat(writer, u"   (%u Bytes)",
                 endpointZeroPacketSize(writer.deviceBcdUSB, bMaxPacketSize0));
    writer.ReportText.append(u"\r\n");

    printIdRow(writer, u"0x%04X\tidVendor", descriptor, 8, writer.deviceVendorName);
    printIdRow(writer, u"0x%04X\tidProduct", descriptor, 10, writer.deviceProductName);
    markField(writer, descriptor, 12, 2);
    appendFormat(writer, u"0x%04X\tbcdDevice\r\n", descriptor.u16(12));
    printStringIndexRow(writer, strings, u"0x%02X\tiManufacturer", descriptor, 14);
    printStringIndexRow(writer, strings, u"0x%02X\tiProduct", descriptor, 15);
    printStringIndexRow(writer, strings, u"0x%02X\tiSerialNumber", descriptor, 16);
    markField(writer, descriptor, 17, 1);
    appendFormat(writer, u"0x%02X\tbNumConfigurations\r\n", descriptor.u8(17));
    printNormalClose(writer, descriptor);
}

void printDeviceQualifierDescriptor(ReportWriter& writer, ByteView descriptor) {
    if (!printStandardBlockOpening(writer, descriptor, u"Device Qualifier Descriptor:\r\n", 0x0A)) {
        return;
    }
    // The qualifier's release is that of the other speed; it is not stored.
    markField(writer, descriptor, 2, 2);
    appendFormat(writer, u"0x%04X\tbcdUSB\r\n", descriptor.u16(2));
    printClassRows(writer, descriptor, 4, kDeviceClassRows);
    markField(writer, descriptor, 7, 1);
    appendFormat(writer, u"0x%02X\tbMaxPacketSize0   (%u Bytes)\r\n", descriptor.u8(7),
                 descriptor.u8(7));
    markField(writer, descriptor, 8, 1);
    appendFormat(writer, u"0x%02X\tbNumConfigurations \r\n", descriptor.u8(8));
    markField(writer, descriptor, 9, 1);
    appendFormat(writer, u"0x%02X\tbReserved \r\n", descriptor.u8(9));
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
