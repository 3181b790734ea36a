// SPDX-License-Identifier: Apache-2.0
// MIDI Streaming descriptors: the MS interface header, MIDI IN and OUT jacks,
// elements and the bulk data endpoint. They have a single layout and do not
// depend on the audio class version.
#include "audio/audio_block.h"
#include "audio/audio_decoders.h"
#include "audio/midi_streaming_decoders.h"

namespace kavrolen {

using namespace audio;

namespace {

// The source ID and source pin of each input pin, as pairs of rows; the pairs
// start at `offset` and are as many as `count` says.
void printSourcePins(ReportWriter& writer, ByteView descriptor, std::size_t offset,
                     std::uint8_t count) {
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::size_t at = offset + 2 * (i - 1);
        appendFormat(writer, u"0x%02X\tbaSourceID(%u)\r\n", descriptor.u8(at), i);
        appendFormat(writer, u"0x%02X\tBaSourcePin(%u)\r\n", descriptor.u8(at + 1), i);
    }
}

}  // namespace

void printMidiStreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings) {
    switch (descriptor.u8(1)) {
        case 0x24:
            printMsInterfaceDescriptor(writer, descriptor, strings);
            break;
        case 0x25:
            printMsEndpointDescriptor(writer, descriptor);
            break;
        default:
            printUnknownDescriptor(writer, descriptor);
            break;
    }
}

void printMsInterfaceDescriptor(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings) {
    if (descriptor.u8(0) < 4) {
        printTooShortForDispatch(writer, descriptor);
        return;
    }
    switch (descriptor.u8(2)) {
        case 0x01:
            printMsHeader(writer, descriptor, strings);
            break;
        case 0x02:
            printMsMidiInJack(writer, descriptor, strings);
            break;
        case 0x03:
            printMsMidiOutJack(writer, descriptor, strings);
            break;
        case 0x04:
            printMsElement(writer, descriptor, strings);
            break;
        default:
            printUnknownDescriptor(writer, descriptor);
            break;
    }
}

void printMsHeader(ReportWriter& writer, ByteView descriptor, const StringList&) {
    printBlockTitle(writer, u"MS Interface Header Descriptor:\r\n");
    if (descriptor.u8(0) != 7) {
        printInvalidLength(writer, descriptor);
        return;
    }
    printValueHeader(writer, descriptor);
    appendFormat(writer, u"0x%04X\tbcdMSC\r\n", descriptor.u16(3));
    appendFormat(writer, u"0x%04X\twTotalLength\r\n", descriptor.u16(5));
    printNormalClose(writer, descriptor);
}

void printMsMidiInJack(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"MS MIDI IN Jack Descriptor:\r\n");
    if (descriptor.u8(0) != 6) {
        printInvalidLength(writer, descriptor);
        return;
    }
    printValueHeader(writer, descriptor);
    appendFormat(writer, u"0x%02X\tbJackType\r\n", descriptor.u8(3));
    appendFormat(writer, u"0x%02X\tbJackID\r\n", descriptor.u8(4));
    printStringIndexRow(writer, strings, u"0x%02X\tiJack", descriptor.u8(5));
    printNormalClose(writer, descriptor);
}

void printMsMidiOutJack(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"MS MIDI OUT Jack Descriptor:\r\n");
    if (descriptor.u8(0) < 9) {
        printInvalidLength(writer, descriptor);
        return;
    }
    printValueHeader(writer, descriptor);
    appendFormat(writer, u"0x%02X\tbJackType\r\n", descriptor.u8(3));
    appendFormat(writer, u"0x%02X\tbJackID\r\n", descriptor.u8(4));
    const std::uint8_t pins = descriptor.u8(5);
    appendFormat(writer, u"0x%02X\tbNrInputPins\r\n", pins);
    printSourcePins(writer, descriptor, 6, pins);
    printStringIndexRow(writer, strings, u"0x%02X\tiJack",
                        descriptor.u8(6 + 2 * std::size_t{pins}));
    printNormalClose(writer, descriptor);
}

void printMsElement(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"MS Element Descriptor:\r\n");
    const std::uint8_t length = descriptor.u8(0);
    if (length < 8) {
        printInvalidLength(writer, descriptor);
        return;
    }
    printValueHeader(writer, descriptor);
    appendFormat(writer, u"0x%02X\tbElementID\r\n", descriptor.u8(3));
    const std::uint8_t pins = descriptor.u8(4);
    appendFormat(writer, u"0x%02X\tbNrInputPins\r\n", pins);
    printSourcePins(writer, descriptor, 5, pins);
    const std::size_t q = 5 + 2 * std::size_t{pins};
    appendFormat(writer, u"0x%02X\tbNrOutputPins\r\n", descriptor.u8(q));
    appendFormat(writer, u"0x%02X\tbInTerminalLink\r\n", descriptor.u8(q + 1));
    appendFormat(writer, u"0x%02X\tbOutTerminalLink\r\n", descriptor.u8(q + 2));
    appendFormat(writer, u"0x%02X\tbElCapsSize\r\n", descriptor.u8(q + 3));
    // The capabilities are every byte between bElCapsSize and iElement, the
    // last byte; bElCapsSize itself does not bound them.
    writer.ReportText.append(u"bmElementCaps: \r\n");
    printByteRun(writer, descriptor, q + 4, length - 1u);
    printStringIndexRow(writer, strings, u"0x%02X\tiElement", descriptor.u8(length - 1u));
    printNormalClose(writer, descriptor);
}

void printMsEndpointDescriptor(ReportWriter& writer, ByteView descriptor) {
    const std::uint8_t length = descriptor.u8(0);
    if (length < 4) {
        printTooShortForDispatch(writer, descriptor);
        return;
    }
    if (descriptor.u8(2) != 0x01) {
        printUnknownDescriptor(writer, descriptor);
        return;
    }
    printBlockTitle(writer, u"MS Bulk Data Endpoint Descriptor:\r\n");
    if (length < 5) {
        printTooShortForDispatch(writer, descriptor);
        return;
    }
    printValueHeader(writer, descriptor);
    const std::uint8_t jacks = descriptor.u8(3);
    appendFormat(writer, u"0x%02X\tbNumEmbMIDIJack\r\n", jacks);
    for (std::uint32_t i = 1; i <= jacks; ++i) {
        appendFormat(writer, u"0x%02X\tbaAssocJackID(%u)\r\n", descriptor.u8(3 + i), i);
    }
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
