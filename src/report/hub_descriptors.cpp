// SPDX-License-Identifier: Apache-2.0
#include "report/hub_descriptors.h"

#include "report/field_rows.h"

namespace kavrolen {

using namespace rows;

namespace {

constexpr std::uint8_t kHubType = 0x29;
constexpr std::uint8_t kSuperSpeedHubType = 0x2A;

// wHubCharacteristics: USB 2.0 §11.23.2.1; the SuperSpeed hub's (USB 3.2
// §10.15.2.1) keeps bits 4..0 and reserves the rest.
void printCharacteristics(ReportWriter& writer, ByteView descriptor, bool superSpeed) {
    const std::uint16_t value = descriptor.u16(3);
    static constexpr std::u16string_view kSwitching[] = {
        u"ganged power switching",
        u"individual port power switching",
        u"no power switching",
        u"no power switching",
    };
    static constexpr std::u16string_view kOverCurrent[] = {
        u"global over-current protection",
        u"individual port over-current protection",
        u"no over-current protection",
        u"no over-current protection",
    };
    markField(writer, descriptor, 3, 2);
    appendFormat(writer, u"0x%04X\twHubCharacteristics\r\n", value);
    appendFormat(writer, u"   Power switching (D1..0): %s\r\n", kSwitching[value & 0x03u]);
    appendFormat(writer, u"   Compound device (D2): %s\r\n",
                 (value & 0x04u) != 0 ? u"yes, part of a compound device" : u"no");
    appendFormat(writer, u"   Over-current protection (D4..3): %s\r\n",
                 kOverCurrent[value >> 3 & 0x03u]);
    if (superSpeed) {
        return;
    }
    appendFormat(writer, u"   TT think time (D6..5): %u FS bit times\r\n",
                 8 * ((value >> 5 & 0x03u) + 1));
    appendFormat(writer, u"   Port indicators (D7): %s\r\n",
                 (value & 0x80u) != 0 ? u"supported" : u"not supported");
}

// One line per port: bit n of DeviceRemovable is port n (bit 0 reserved);
// a set bit marks a device that cannot be removed.
void printRemovable(ReportWriter& writer, ByteView descriptor, std::size_t offset,
                    std::size_t ports) {
    for (std::size_t port = 1; port <= ports; ++port) {
        const bool fixed = (descriptor.u8(offset + port / 8) >> (port % 8) & 1u) != 0;
        appendFormat(writer, u"   Port %u: %s\r\n", static_cast<std::uint32_t>(port),
                     fixed ? u"device not removable" : u"device removable");
    }
}

// The rows both hub descriptors share, bytes 2 to 6; returns bNbrPorts.
// bHubContrCurrent counts mA, and units of 4 mA at SuperSpeed (aCurrentUnit).
std::size_t printCommonRows(ReportWriter& writer, ByteView descriptor, bool superSpeed) {
    const std::size_t ports = descriptor.u8(2);
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbNbrPorts\r\n", ports);
    printCharacteristics(writer, descriptor, superSpeed);
    markField(writer, descriptor, 5, 1);
    appendFormat(writer, u"0x%02X\tbPwrOn2PwrGood   (%u ms)\r\n", descriptor.u8(5),
                 2u * descriptor.u8(5));
    markField(writer, descriptor, 6, 1);
    appendFormat(writer, u"0x%02X\tbHubContrCurrent   (%u mA)\r\n", descriptor.u8(6),
                 (superSpeed ? 4u : 1u) * descriptor.u8(6));
    return ports;
}

void printUsb2Hub(ReportWriter& writer, ByteView descriptor) {
    if (!printBlockOpening(writer, descriptor, u"Hub Descriptor:\r\n", Header::Standard, 7)) {
        return;
    }
    const std::size_t ports = printCommonRows(writer, descriptor, false);
    // DeviceRemovable and PortPwrCtrlMask: one bit per port and bit 0, in
    // whole bytes each, up to 32 bytes for 255 ports (USB 2.0 §11.23.2.1). A descriptor one bitmap
    // short (QEMU's hub sends 10 bytes for 8 ports) still shows the bitmap it holds.
    const std::size_t bytes = ports / 8 + 1;
    if (descriptor.u8(0) >= 7 + bytes) {
        printBitmapRow(writer, descriptor, 7, bytes, u"DeviceRemovable", {});
        printRemovable(writer, descriptor, 7, ports);
    }
    if (!requireLength(writer, descriptor, 7 + 2 * bytes)) {
        return;
    }
    printBitmapRow(writer, descriptor, 7 + bytes, bytes, u"PortPwrCtrlMask", {});
    printNormalClose(writer, descriptor);
}

void printSuperSpeedHub(ReportWriter& writer, ByteView descriptor) {
    if (!printBlockOpening(writer, descriptor, u"SuperSpeed Hub Descriptor:\r\n", Header::Standard,
                           12)) {
        return;
    }
    const std::size_t ports = printCommonRows(writer, descriptor, true);
    const std::uint8_t decode = descriptor.u8(7);
    markField(writer, descriptor, 7, 1);
    appendFormat(writer, u"0x%02X\tbHubHdrDecLat", decode);
    if (decode == 0) {
        writer.ReportText.append(u"   (much less than 0.1 us)\r\n");
    } else if (decode <= 4) {
        appendFormat(writer, u"   (0.%u us)\r\n", decode);
    } else {
        writer.ReportText.append(u"   (reserved)\r\n");
    }
    markField(writer, descriptor, 8, 2);
    appendFormat(writer, u"0x%04X\twHubDelay   (%u ns)\r\n", descriptor.u16(8), descriptor.u16(8));
    markField(writer, descriptor, 10, 2);
    appendFormat(writer, u"0x%04X\tDeviceRemovable\r\n", descriptor.u16(10));
    // At most 15 downstream ports: the bitmap has 16 bits.
    printRemovable(writer, descriptor, 10, ports < 15 ? ports : 15);
    printNormalClose(writer, descriptor);
}

}  // namespace

void printHubDescriptor(ReportWriter& writer, ByteView held) {
    if (held.size() < 2 || held.u8(0) < 2) {
        printBlockTitle(writer, u"Hub Descriptor:\r\n");
        if (held.empty()) {
            writer.ReportText.append(u"ERROR: The hub descriptor is empty\r\n\r\n");
        } else {
            printInvalidLength(writer, held);
        }
        return;
    }
    // Its own bLength, never more than the bytes held.
    const ByteView descriptor = held.first(held.u8(0));
    try {
        switch (descriptor.u8(1)) {
            case kHubType:
                printUsb2Hub(writer, descriptor);
                break;
            case kSuperSpeedHubType:
                printSuperSpeedHub(writer, descriptor);
                break;
            default:
                printUnknownDescriptor(writer, descriptor);
                break;
        }
    } catch (const DescriptorDataEnded& ended) {
        if (writer.recorder != nullptr) {
            writer.recorder->problemAt(descriptor.data() + ended.offset());
        }
        printDataEndedClose(writer, descriptor, ended.offset());
    }
}

}  // namespace kavrolen
