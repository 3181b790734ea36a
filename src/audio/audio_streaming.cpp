// SPDX-License-Identifier: Apache-2.0
// Audio Streaming interface descriptors (general, format types I to III) and
// the class-specific isochronous data endpoint, in the Audio 1.0 and 2.0
// layouts chosen by the bcdADC of the last Audio Control header.
#include "audio/audio_block.h"
#include "audio/audio_decoders.h"
#include "audio/audio_streaming_decoders.h"
#include "report/field_rows.h"

namespace kavrolen {

using namespace audio;
using rows::markedRow;

namespace {

constexpr std::u16string_view kTerminalLinkRow = u"0x%02X\tbTerminalLink\r\n";
constexpr std::u16string_view kFormatTypeRow = u"0x%02X\tbFormatType\r\n";
constexpr std::u16string_view kAttributesRow = u"0x%02X\tbmAttributes";
constexpr std::u16string_view kLockDelayRow = u"0x%04X\twLockDelay\r\n";

const char16_t* formatTagName(std::uint16_t tag) {
    switch (tag) {
        case 0x0000:
            return u"(Undefined)";
        case 0x0001:
            return u"(PCM)";
        default:
            return u"";
    }
}

// bFormatType, bNrChannels, bSubframeSize, bBitResolution and the frequency
// table: the Audio 1.0 rows of format types I and III.
void printAudio10FormatRows(ReportWriter& writer, ByteView descriptor) {
    markedRow(writer, descriptor, 3, 1, kFormatTypeRow);
    markedRow(writer, descriptor, 4, 1, kNrChannelsRow);
    markedRow(writer, descriptor, 5, 1, u"0x%02X\tbSubframeSize\r\n");
    printBitResolution(writer, descriptor, 6);
    printSamplingFrequencies(writer, descriptor, 7);
}

// A 3-byte frequency, least significant byte first. All three bytes are read
// before its row is written, so a frequency cut off by the end of the data
// leaves no half row.
struct Frequency {
    std::uint8_t low;
    std::uint8_t middle;
    std::uint8_t high;
    std::uint32_t hertz() const { return low | (middle << 8) | (high << 16); }
};

constexpr std::size_t kFrequencyBytes = 3;

// The frequency at `offset`, marked as the field of the row that follows.
Frequency readFrequency(ReportWriter& writer, ByteView descriptor, std::size_t offset) {
    const Frequency f = {descriptor.u8(offset), descriptor.u8(offset + 1),
                         descriptor.u8(offset + 2)};
    markField(writer, descriptor, offset, kFrequencyBytes);
    return f;
}

// The hex digits of a frequency row read most significant byte first.
void printRangeLimit(ReportWriter& writer, const Frequency& f, std::u16string_view name) {
    appendFormat(writer, u"0x%02X%02X%02X\t%s   (%u Hz)\r\n", f.high, f.middle, f.low, name,
                 f.hertz());
}

void printLockDelayUnits(ReportWriter& writer, ByteView descriptor, std::size_t offset) {
    const std::uint32_t units =
        markedRow(writer, descriptor, offset, 1, u"0x%02X\tbLockDelayUnits");
    switch (units) {
        case 0:
            writer.ReportText.append(u"   (Undefined)");
            break;
        case 1:
            writer.ReportText.append(u"   (Milliseconds)");
            break;
        case 2:
            writer.ReportText.append(u"   (Decoded PCM samples)");
            break;
        default:
            break;
    }
    writer.ReportText.append(u"\r\n");
}

// Audio 1.0, Table A-6 and Audio 2.0, Table A-10: the AS interface
// descriptor subtypes; their layouts follow the release in force.
constexpr rows::SubtypeLayout kStreamingLayouts[] = {
    rows::decodedBy(0x01, printAsGeneral),
    rows::decodedBy(0x02, printAsFormatType),
};

}  // namespace

void printAudioStreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                   const StringList& strings) {
    printAudioBySubtype(writer, descriptor, strings, kStreamingLayouts);
}

void printAsGeneral(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"AS Interface Descriptor:\r\n");
    const std::uint8_t length = descriptor.u8(0);
    switch (audioLayout(writer)) {
        case AudioLayout::Audio10: {
            if (length != 7) {
                printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
                return;
            }
            printValueHeader(writer, descriptor);
            markedRow(writer, descriptor, 3, 1, kTerminalLinkRow);
            markedRow(writer, descriptor, 4, 1, u"0x%02X\tbDelay\r\n");
            const std::uint16_t tag = descriptor.u16(5);
            markedRow(writer, descriptor, 5, 2, u"0x%04X\twFormatTag   %s\r\n", formatTagName(tag));
            break;
        }
        case AudioLayout::Audio20: {
            if (length != 16) {
                printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
                return;
            }
            printValueHeader(writer, descriptor);
            markedRow(writer, descriptor, 3, 1, kTerminalLinkRow);
            markedRow(writer, descriptor, 4, 1, kControlsRow);
            markedRow(writer, descriptor, 5, 1, kFormatTypeRow);
            markedRow(writer, descriptor, 6, 4, u"0x%08X\tbmFormats\r\n");
            markedRow(writer, descriptor, 10, 1, kNrChannelsRow);
            markedRow(writer, descriptor, 11, 4, u"0x%08X\tbmChannelConfig\r\n");
            printStringIndexRow(writer, strings, u"0x%02X\tiChannelNames", descriptor, 15);
            break;
        }
        case AudioLayout::Unsupported:
            printErrorClose(writer, descriptor);
            return;
    }
    printNormalClose(writer, descriptor);
}

void printAsFormatType(ReportWriter& writer, ByteView descriptor, const StringList&) {
    if (descriptor.u8(0) < 4) {
        printTooShortForDispatch(writer, descriptor);
        return;
    }
    switch (descriptor.u8(3)) {
        case 1:
            printAsFormatType1(writer, descriptor);
            break;
        case 2:
            printAsFormatType2(writer, descriptor);
            break;
        case 3:
            printAsFormatType3(writer, descriptor);
            break;
        default:
            printUnknownDescriptor(writer, descriptor);
            break;
    }
}

void printAsFormatType1(ReportWriter& writer, ByteView descriptor) {
    printBlockTitle(writer, u"AS Format Type 1 Descriptor:\r\n");
    const std::uint8_t length = descriptor.u8(0);
    switch (audioLayout(writer)) {
        case AudioLayout::Audio10:
            if (length < 10) {
                printLengthFailure(writer, descriptor, LengthWording::Size);
                return;
            }
            printValueHeader(writer, descriptor);
            printAudio10FormatRows(writer, descriptor);
            break;
        case AudioLayout::Audio20:
            if (length != 6) {
                printLengthFailure(writer, descriptor, LengthWording::Size);
                return;
            }
            printValueHeader(writer, descriptor);
            markedRow(writer, descriptor, 3, 1, kFormatTypeRow);
            markedRow(writer, descriptor, 4, 1, kSubslotSizeRow);
            printBitResolution(writer, descriptor, 5);
            break;
        case AudioLayout::Unsupported:
            printErrorClose(writer, descriptor);
            return;
    }
    printNormalClose(writer, descriptor);
}

namespace {

// The opening of a format type that exists in the Audio 1.0 layout only:
// the title and the rule, then the error close under any other release, the
// size failure below `minimumLength`, or else the header rows (and true).
bool openAudio10OnlyBlock(ReportWriter& writer, ByteView descriptor, std::u16string_view title,
                          std::uint8_t minimumLength) {
    printBlockTitle(writer, title);
    if (audioLayout(writer) != AudioLayout::Audio10) {
        printErrorClose(writer, descriptor);
        return false;
    }
    if (descriptor.u8(0) < minimumLength) {
        printLengthFailure(writer, descriptor, LengthWording::Size);
        return false;
    }
    printValueHeader(writer, descriptor);
    return true;
}

}  // namespace

void printAsFormatType2(ReportWriter& writer, ByteView descriptor) {
    if (!openAudio10OnlyBlock(writer, descriptor, u"AS Format Type 2 Descriptor:\r\n", 10)) {
        return;
    }
    markedRow(writer, descriptor, 3, 1, kFormatTypeRow);
    markedRow(writer, descriptor, 4, 2, u"0x%04X\twMaxBitRate   (%u kbits/s)\r\n",
              descriptor.u16(4));
    markedRow(writer, descriptor, 6, 2, u"0x%04X\twSamplesPerFrame\r\n");
    printSamplingFrequencies(writer, descriptor, 8);
    printNormalClose(writer, descriptor);
}

void printAsFormatType3(ReportWriter& writer, ByteView descriptor) {
    if (!openAudio10OnlyBlock(writer, descriptor, u"AS Format Type 3 Descriptor:\r\n", 9)) {
        return;
    }
    printAudio10FormatRows(writer, descriptor);
    printNormalClose(writer, descriptor);
}

void printSamplingFrequencies(ReportWriter& writer, ByteView descriptor, std::size_t offset) {
    const std::uint32_t count = markedRow(writer, descriptor, offset, 1, u"0x%02X\tbSamFreqType");
    if (count == 0) {
        writer.ReportText.append(u"   (Continuous sampling frequency)\r\n");
        printRangeLimit(writer, readFrequency(writer, descriptor, offset + 1), u"tLowerSamFreq");
        printRangeLimit(writer, readFrequency(writer, descriptor, offset + 1 + kFrequencyBytes),
                        u"tUpperSamFreq");
        return;
    }
    writer.ReportText.append(u"   (Discrete sampling frequencies)\r\n");
    for (std::uint32_t i = 1; i <= count; ++i) {
        const Frequency f =
            readFrequency(writer, descriptor, offset + 1 + kFrequencyBytes * (i - 1));
        appendFormat(writer, u"0x%02X%02X%02X\ttSamFreq(%u)   (%u Hz)\r\n", f.high, f.middle, f.low,
                     i, f.hertz());
    }
}

void printAsIsochronousEndpoint(ReportWriter& writer, ByteView descriptor) {
    printBlockTitle(writer, u"AS Isochronous Data Endpoint Descriptor:\r\n");
    const std::uint8_t length = descriptor.u8(0);
    switch (audioLayout(writer)) {
        case AudioLayout::Audio10: {
            if (length != 7) {
                printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
                return;
            }
            printValueHeader(writer, descriptor);
            const std::uint32_t attributes = markedRow(writer, descriptor, 3, 1, kAttributesRow);
            if (attributes & 0x01) {
                writer.ReportText.append(u"   (Sampling Frequency)");
            }
            if (attributes & 0x02) {
                writer.ReportText.append(u"   (Pitch)");
            }
            if (attributes & 0x80) {
                writer.ReportText.append(u"    (MaxPacketsOnly)");
            }
            writer.ReportText.append(u"\r\n");
            printLockDelayUnits(writer, descriptor, 4);
            markedRow(writer, descriptor, 5, 2, kLockDelayRow);
            break;
        }
        case AudioLayout::Audio20: {
            if (length != 8) {
                printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
                return;
            }
            printValueHeader(writer, descriptor);
            const std::uint32_t attributes = markedRow(writer, descriptor, 3, 1, kAttributesRow);
            if (attributes & 0x80) {
                writer.ReportText.append(u"    (MaxPacketsOnly)");
            }
            writer.ReportText.append(u"\r\n");
            markedRow(writer, descriptor, 4, 1, kControlsRow);
            printLockDelayUnits(writer, descriptor, 5);
            markedRow(writer, descriptor, 6, 2, kLockDelayRow);
            break;
        }
        case AudioLayout::Unsupported:
            printErrorClose(writer, descriptor);
            return;
    }
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
