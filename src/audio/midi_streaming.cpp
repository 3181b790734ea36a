// SPDX-License-Identifier: Apache-2.0
// MIDI Streaming descriptors: the MS interface header, MIDI IN and OUT jacks,
// elements and the bulk data endpoint. They have a single layout and do not
// depend on the audio class version.
#include "audio/audio_block.h"
#include "audio/audio_decoders.h"
#include "audio/midi_streaming_decoders.h"
#include "report/field_rows.h"

namespace kavrolen {

using namespace audio;
using rows::markedRow;

namespace {

constexpr std::u16string_view kInputPinsRow = u"0x%02X\tbNrInputPins\r\n";
constexpr std::u16string_view kJackStringRow = u"0x%02X\tiJack";

// bJackType and bJackID, which open both jacks.
void printJackRows(ReportWriter& writer, ByteView descriptor) {
    markedRow(writer, descriptor, 3, 1, u"0x%02X\tbJackType\r\n");
    markedRow(writer, descriptor, 4, 1, u"0x%02X\tbJackID\r\n");
}

// The source ID and source pin of each input pin, as pairs of rows; the pairs
// start at `offset` and are as many as `count` says.
void printSourcePins(ReportWriter& writer, ByteView descriptor, std::size_t offset,
                     std::uint8_t count) {
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::size_t at = offset + 2 * (i - 1);
        markedRow(writer, descriptor, at, 1, u"0x%02X\tbaSourceID(%u)\r\n", i);
        markedRow(writer, descriptor, at + 1, 1, u"0x%02X\tBaSourcePin(%u)\r\n", i);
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
    markedRow(writer, descriptor, 3, 2, u"0x%04X\tbcdMSC\r\n");
    markedRow(writer, descriptor, 5, 2, u"0x%04X\twTotalLength\r\n");
    printNormalClose(writer, descriptor);
}

void printMsMidiInJack(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"MS MIDI IN Jack Descriptor:\r\n");
    if (descriptor.u8(0) != 6) {
        printInvalidLength(writer, descriptor);
        return;
    }
    printValueHeader(writer, descriptor);
    printJackRows(writer, descriptor);
    printStringIndexRow(writer, strings, kJackStringRow, descriptor, 5);
    printNormalClose(writer, descriptor);
}

void printMsMidiOutJack(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"MS MIDI OUT Jack Descriptor:\r\n");
    if (descriptor.u8(0) < 9) {
        printInvalidLength(writer, descriptor);
        return;
    }
    printValueHeader(writer, descriptor);
    printJackRows(writer, descriptor);
    const auto pins = static_cast<std::uint8_t>(markedRow(writer, descriptor, 5, 1, kInputPinsRow));
    printSourcePins(writer, descriptor, 6, pins);
    printStringIndexRow(writer, strings, kJackStringRow, descriptor, 6 + 2 * std::size_t{pins});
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
    markedRow(writer, descriptor, 3, 1, u"0x%02X\tbElementID\r\n");
    const auto pins = static_cast<std::uint8_t>(markedRow(writer, descriptor, 4, 1, kInputPinsRow));
    printSourcePins(writer, descriptor, 5, pins);
    const std::size_t q = 5 + 2 * std::size_t{pins};
    markedRow(writer, descriptor, q, 1, u"0x%02X\tbNrOutputPins\r\n");
    markedRow(writer, descriptor, q + 1, 1, u"0x%02X\tbInTerminalLink\r\n");
    markedRow(writer, descriptor, q + 2, 1, u"0x%02X\tbOutTerminalLink\r\n");
    markedRow(writer, descriptor, q + 3, 1, u"0x%02X\tbElCapsSize\r\n");
    // The capabilities are every byte between bElCapsSize and iElement, the
    // last byte; bElCapsSize itself does not bound them.
    writer.ReportText.append(u"bmElementCaps: \r\n");
    printByteRun(writer, descriptor, q + 4, length - 1u);
    printStringIndexRow(writer, strings, u"0x%02X\tiElement", descriptor, length - 1u);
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
    const std::uint32_t jacks = markedRow(writer, descriptor, 3, 1, u"0x%02X\tbNumEmbMIDIJack\r\n");
    for (std::uint32_t i = 1; i <= jacks; ++i) {
        markedRow(writer, descriptor, 3 + i, 1, u"0x%02X\tbaAssocJackID(%u)\r\n", i);
    }
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
