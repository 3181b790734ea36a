// SPDX-License-Identifier: Apache-2.0
// The endpoint blocks: the standard endpoint (0x05), its Audio 1.0 form with
// bRefresh and bSynchAddress, and the SuperSpeed endpoint companion (0x30).
// The form of an endpoint is chosen by the interface it belongs to, not by
// its length; the companion reads the transfer type of the standard endpoint
// before it.
#include "report/standard_descriptors.h"

namespace kavrolen {
namespace {

constexpr std::uint8_t kIsochronous = 1;
constexpr std::uint8_t kBulk = 2;
constexpr std::uint8_t kInterrupt = 3;

constexpr std::uint8_t transferType(std::uint8_t bmAttributes) {
    return bmAttributes & 0x03;
}

// Names by the value of each two-bit field of bmAttributes; they carry their
// own leading blanks.
constexpr std::u16string_view kTransferTypeNames[] = {
    u"          Control-Transfer",
    u"          Isochronous-Transfer",
    u"          Bulk-Transfer",
    u"          Interrupt-Transfer",
};
constexpr std::u16string_view kSynchronizationTypeNames[] = {
    u"   None",
    u"   Asynchronous",
    u"   Adaptive",
    u"   Synchronous",
};
constexpr std::u16string_view kUsageTypeNames[] = {
    u"             Data",
    u"             Feedback",
    u"             Implicit",
    u"             Reserved",
};

// The bmAttributes row and the three lines that spell it out.
void printAttributeLines(ReportWriter& writer, ByteView descriptor) {
    const std::uint8_t bmAttributes = descriptor.u8(3);
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbmAttributes\r\n", bmAttributes);
    appendFormat(writer, u"   Transfer Type: %s\r\n", kTransferTypeNames[bmAttributes & 0x03]);
    appendFormat(writer, u"   Synchronization Type: %s\r\n",
                 kSynchronizationTypeNames[(bmAttributes >> 2) & 0x03]);
    appendFormat(writer, u"   Usage Type: %s\r\n", kUsageTypeNames[(bmAttributes >> 4) & 0x03]);
}

void printEndpointAddressRow(ReportWriter& writer, ByteView descriptor) {
    const std::uint8_t bEndpointAddress = descriptor.u8(2);
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbEndpointAddress", bEndpointAddress);
    writer.ReportText.append((bEndpointAddress & 0x80) != 0 ? u"   (In-Endpoint)\r\n"
                                                            : u"   (Out-Endpoint)\r\n");
}

// The rows of the standard form from bEndpointAddress to bIntervall.
void printStandardEndpointFields(ReportWriter& writer, ByteView descriptor) {
    printEndpointAddressRow(writer, descriptor);
    const std::uint8_t bmAttributes = descriptor.u8(3);
    printAttributeLines(writer, descriptor);

    // Isochronous and interrupt endpoints of any speed hold the number of
    // additional transactions per microframe in bits 12..11.
    const std::uint16_t wMaxPacketSize = descriptor.u16(4);
    markField(writer, descriptor, 4, 2);
    appendFormat(writer, u"0x%04X\twMaxPacketSize", wMaxPacketSize);
    const std::uint8_t type = transferType(bmAttributes);
    if (type == kIsochronous || type == kInterrupt) {
        const std::uint32_t transactions = ((wMaxPacketSize >> 11) & 0x03) + 1u;
        const std::uint32_t size = wMaxPacketSize & 0x07FFu;
        if (transactions == 1) {
            appendFormat(writer, u"   (%u Bytes) \r\n", size);
        } else {
            appendFormat(writer, u"   (%u x %u Bytes per microframe) \r\n", transactions, size);
        }
    } else {
        appendFormat(writer, u"   (%u Bytes) \r\n", wMaxPacketSize);
    }

    markField(writer, descriptor, 6, 1);
    appendFormat(writer, u"0x%02X\tbIntervall\r\n", descriptor.u8(6));
}

}  // namespace

void printEndpointDescriptor(ReportWriter& writer, ByteView descriptor) {
    // Audio 1.0 interfaces use the 9-byte form whatever their subclass, and a
    // MIDI 1.0 streaming interface uses it whatever the release of its audio
    // function (USB MIDI 1.0 §6.2.1); MIDI 2.0 has the standard 7-byte form.
    // USB 2.0 §9.5: a host uses what it knows of a longer descriptor.
    const bool audioForm =
        writer.currentClass == 0x01 &&
        (writer.bcdADC == 0x0100 || (writer.currentSubClass == 0x03 && descriptor.u8(0) == 9));
    if (audioForm) {
        printAudioEndpointDescriptor(writer, descriptor);
        return;
    }
    if (!printStandardBlockOpening(writer, descriptor, u"Endpoint Descriptor:\r\n", 7)) {
        return;
    }
    writer.lastEndpointAttributes = descriptor.u8(3);
    printStandardEndpointFields(writer, descriptor);
    printNormalClose(writer, descriptor);
}

void printAudioEndpointDescriptor(ReportWriter& writer, ByteView descriptor) {
    if (descriptor.u8(0) == 7 && writer.extendedReport) {
        // Many Audio 1.0 devices send the standard 7-byte form: after the
        // error line of the audio form, the extended report shows its rows.
        printBlockTitle(writer, u"Endpoint Descriptor (Audio):\r\n");
        appendFormat(writer, u"ERROR: Invalid descriptor length 0x%02X\r\n", descriptor.u8(0));
        writer.ReportText.append(u"Value\tValuename\r\n");
        printStandardHeaderRows(writer, descriptor);
        printStandardEndpointFields(writer, descriptor);
        printErrorClose(writer, descriptor);
        return;
    }
    if (!printStandardBlockOpening(writer, descriptor, u"Endpoint Descriptor (Audio):\r\n", 9)) {
        return;
    }
    printEndpointAddressRow(writer, descriptor);
    // This form leaves lastEndpointAttributes to the last standard endpoint.
    printAttributeLines(writer, descriptor);
    markField(writer, descriptor, 4, 2);
    appendFormat(writer, u"0x%04X\twMaxPacketSize   (%u Bytes)\r\n", descriptor.u16(4),
                 descriptor.u16(4));
    markField(writer, descriptor, 6, 1);
    appendFormat(writer, u"0x%02X\tbIntervall\r\n", descriptor.u8(6));
    markField(writer, descriptor, 7, 1);
    appendFormat(writer, u"0x%02X\tbRefresh\r\n", descriptor.u8(7));
    markField(writer, descriptor, 8, 1);
    appendFormat(writer, u"0x%02X\tbSynchAddress\r\n", descriptor.u8(8));
    printNormalClose(writer, descriptor);
}

void printSuperSpeedEndpointCompanion(ReportWriter& writer, ByteView descriptor) {
    if (!printStandardBlockOpening(writer, descriptor,
                                   u"SuperSpeed Endpoint Companion Descriptor:\r\n", 6)) {
        return;
    }
    const std::uint8_t bMaxBurst = descriptor.u8(2);
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbMaxBurst   (%u packet(s))\r\n", bMaxBurst, bMaxBurst + 1u);

    // Only bulk endpoints have streams: bits 4..0 are their exponent of two.
    const std::uint8_t bmAttributes = descriptor.u8(3);
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbmAttributes", bmAttributes);
    if (transferType(writer.lastEndpointAttributes) == kBulk) {
        const unsigned maxStreams = bmAttributes & 0x1Fu;
        if (maxStreams == 0) {
            writer.ReportText.append(u"   (no streams)");
        } else {
            appendFormat(writer, u"   (%u streams)", std::uint32_t{1} << maxStreams);
        }
    }
    writer.ReportText.append(u"\r\n");

    markField(writer, descriptor, 4, 2);
    appendFormat(writer, u"0x%04X\twBytesPerInterval   (%u Bytes)\r\n", descriptor.u16(4),
                 descriptor.u16(4));
    // The companion block has no hex dump, whatever hexDumpsEnabled says.
    writer.ReportText.append(u"\r\n");
}

}  // namespace kavrolen
