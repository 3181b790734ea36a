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

namespace {

using namespace rows;

// MIDI 1.0, Table 6-2 (MS interface header).
constexpr Row kHeaderRows[] = {
    {3, Field::Word, u"0x%04X\tbcdMSC\r\n"},
    {5, Field::Word, u"0x%04X\twTotalLength\r\n"},
};

// bJackType and bJackID, which open both jacks.
constexpr Row kJackRows[] = {
    {3, Field::Byte, u"0x%02X\tbJackType\r\n"},
    {4, Field::Byte, u"0x%02X\tbJackID\r\n"},
};

// MIDI 1.0, Table 6-3 (MIDI IN jack).
constexpr Row kInJackRows[] = {kJackRows[0], kJackRows[1], {5, Field::StringIndex, kJackStringRow}};

// MIDI 1.0, Table 6-4 (MIDI OUT jack): the source pins, then iJack.
bool outJackTail(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    const auto pins = static_cast<std::uint8_t>(markedRow(writer, descriptor, 5, 1, kInputPinsRow));
    printSourcePins(writer, descriptor, 6, pins);
    printStringIndexRow(writer, strings, kJackStringRow, descriptor, 6 + 2 * std::size_t{pins});
    return true;
}

// MIDI 1.0, Table 6-5 (element): the source pins, the terminal links, the
// capabilities and iElement.
constexpr Row kElementRows[] = {{3, Field::Byte, u"0x%02X\tbElementID\r\n"}};
bool elementTail(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    const std::uint8_t length = descriptor.u8(0);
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
    return true;
}

constexpr SubtypeLayout kHeader = {0x01, u"MS Interface Header Descriptor:\r\n", exactly(7),
                                   kHeaderRows};
constexpr SubtypeLayout kInJack = {0x02, u"MS MIDI IN Jack Descriptor:\r\n", exactly(6),
                                   kInJackRows};
constexpr SubtypeLayout kOutJack = {0x03, u"MS MIDI OUT Jack Descriptor:\r\n", 9, kJackRows,
                                    outJackTail};
constexpr SubtypeLayout kElement = {0x04, u"MS Element Descriptor:\r\n", 8, kElementRows,
                                    elementTail};

// MIDI 1.0, Table A-1: the MS class-specific interface descriptor subtypes.
constexpr SubtypeLayout kLayouts[] = {kHeader, kInJack, kOutJack, kElement};

}  // namespace

void printMsHeader(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printLayout(writer, descriptor, strings, kHeader, Header::ClassSpecific);
}

void printMsMidiInJack(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printLayout(writer, descriptor, strings, kInJack, Header::ClassSpecific);
}

void printMsMidiOutJack(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printLayout(writer, descriptor, strings, kOutJack, Header::ClassSpecific);
}

void printMsElement(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printLayout(writer, descriptor, strings, kElement, Header::ClassSpecific);
}

void printMsInterfaceDescriptor(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings) {
    printAudioBySubtype(writer, descriptor, strings, kLayouts, 4);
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
