// SPDX-License-Identifier: Apache-2.0
// The configuration (0x02) and other speed configuration (0x07) blocks. They
// share one layout and differ only in the title and in the conversion of the
// power row; neither touches the class state. The other speed configuration
// describes high-speed operation, so its bMaxPower counts units of 2 mA.
#include "report/standard_descriptors.h"

namespace kavrolen {
namespace {

void printConfigurationBlock(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                             std::u16string_view title, std::u16string_view powerFormat,
                             unsigned powerUnit) {
    if (!printStandardBlockOpening(writer, descriptor, title, 9)) {
        return;
    }
    markField(writer, descriptor, 2, 2);
    appendFormat(writer, u"0x%04X\twTotalLength\r\n", descriptor.u16(2));
    markField(writer, descriptor, 4, 1);
    appendFormat(writer, u"0x%02X\tbNumInterfaces\r\n", descriptor.u8(4));
    markField(writer, descriptor, 5, 1);
    appendFormat(writer, u"0x%02X\tbConfigurationValue\r\n", descriptor.u8(5));

    printStringIndexRow(writer, strings, u"0x%02X\tiConfiguration", descriptor, 6);

    // Only the self-powered (bit 6) and remote wakeup (bit 5) bits are shown.
    const std::uint8_t bmAttributes = descriptor.u8(7);
    markField(writer, descriptor, 7, 1);
    appendFormat(writer, u"0x%02X\tbmAttributes", bmAttributes);
    writer.ReportText.append((bmAttributes & 0x40) != 0 ? u"   (Self-powered Device"
                                                        : u"   (Bus-powered Device");
    if ((bmAttributes & 0x20) != 0) {
        writer.ReportText.append(u", Remote-Wakeup");
    }
    writer.ReportText.append(u")\r\n");

    const std::uint8_t bMaxPower = descriptor.u8(8);
    markField(writer, descriptor, 8, 1);
    appendFormat(writer, powerFormat, bMaxPower, static_cast<int>(powerUnit * bMaxPower));
    printNormalClose(writer, descriptor);
}

}  // namespace

void printConfigurationDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings) {
    // bMaxPower counts units of 2 mA, and of 8 mA when the device operates at
    // SuperSpeed or above (USB 3.2 §9.6.3): a device that reports bcdUSB
    // 0x0300 or above does (at high speed it reports 0x0210).
    const unsigned unit = writer.deviceBcdUSB >= 0x0300 ? 8 : 2;
    printConfigurationBlock(writer, descriptor, strings, u"Configuration Descriptor:\r\n",
                            u"0x%02X\tMaxPower   (%d mA)\r\n", unit);
}

void printOtherSpeedConfigurationDescriptor(ReportWriter& writer, ByteView descriptor,
                                            const StringList& strings) {
    printConfigurationBlock(writer, descriptor, strings,
                            u"Other Speed Configuration Descriptor:\r\n",
                            u"0x%02X\tMaxPower   (%u mA)\r\n", 2);
}

}  // namespace kavrolen
