// SPDX-License-Identifier: Apache-2.0
// Audio Streaming interface descriptors (general, format types I to III) and
// the class-specific isochronous data endpoint, in the Audio 1.0 and 2.0
// layouts chosen by the bcdADC of the last Audio Control header.
#include "audio/audio_block.h"
#include "audio/audio_decoders.h"
#include "audio/audio_streaming_decoders.h"

namespace kavrolen {

using namespace audio;

namespace {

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

void printBitResolution(ReportWriter& writer, std::uint8_t bits) {
    appendFormat(writer, u"0x%02X\tbBitResolution   (%u Bits/sample)\r\n", bits, bits);
}

// bFormatType, bNrChannels, bSubframeSize, bBitResolution and the frequency
// table: the Audio 1.0 rows of format types I and III.
void printAudio10FormatRows(ReportWriter& writer, ByteView descriptor) {
    appendFormat(writer, u"0x%02X\tbFormatType\r\n", descriptor.u8(3));
    appendFormat(writer, u"0x%02X\tbNrChannels\r\n", descriptor.u8(4));
    appendFormat(writer, u"0x%02X\tbSubframeSize\r\n", descriptor.u8(5));
    printBitResolution(writer, descriptor.u8(6));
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

Frequency readFrequency(ByteView descriptor, std::size_t offset) {
    return {descriptor.u8(offset), descriptor.u8(offset + 1), descriptor.u8(offset + 2)};
}

// The hex digits of a frequency row read most significant byte first.
void printRangeLimit(ReportWriter& writer, const Frequency& f, std::u16string_view name) {
    appendFormat(writer, u"0x%02X%02X%02X\t%s   (%u Hz)\r\n", f.high, f.middle, f.low, name,
                 f.hertz());
}

void printLockDelayUnits(ReportWriter& writer, std::uint8_t units) {
    appendFormat(writer, u"0x%02X\tbLockDelayUnits", units);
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

}  // namespace

void printAudioStreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                   const StringList& strings) {
    if (descriptor.u8(0) < 3) {
        printTooShortForDispatch(writer, descriptor);
        return;
    }
    switch (descriptor.u8(2)) {
        case 0x01:
            printAsGeneral(writer, descriptor, strings);
            break;
        case 0x02:
            printAsFormatType(writer, descriptor);
            break;
        default:
            printUnknownDescriptor(writer, descriptor);
            break;
    }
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
            appendFormat(writer, u"0x%02X\tbTerminalLink\r\n", descriptor.u8(3));
            appendFormat(writer, u"0x%02X\tbDelay\r\n", descriptor.u8(4));
            const std::uint16_t tag = descriptor.u16(5);
            appendFormat(writer, u"0x%04X\twFormatTag   %s\r\n", tag, formatTagName(tag));
            break;
        }
        case AudioLayout::Audio20: {
            if (length != 16) {
                printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
                return;
            }
            printValueHeader(writer, descriptor);
            appendFormat(writer, u"0x%02X\tbTerminalLink\r\n", descriptor.u8(3));
            appendFormat(writer, u"0x%02X\tbmControls\r\n", descriptor.u8(4));
            appendFormat(writer, u"0x%02X\tbFormatType\r\n", descriptor.u8(5));
            appendFormat(writer, u"0x%08X\tbmFormats\r\n", descriptor.u32(6));
            appendFormat(writer, u"0x%02X\tbNrChannels\r\n", descriptor.u8(10));
            appendFormat(writer, u"0x%08X\tbmChannelConfig\r\n", descriptor.u32(11));
            printStringIndexRow(writer, strings, u"0x%02X\tiChannelNames", descriptor.u8(15));
            break;
        }
        case AudioLayout::Unsupported:
            printErrorClose(writer, descriptor);
            return;
    }
    printNormalClose(writer, descriptor);
}

void printAsFormatType(ReportWriter& writer, ByteView descriptor) {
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
            appendFormat(writer, u"0x%02X\tbFormatType\r\n", descriptor.u8(3));
            appendFormat(writer, u"0x%02X\tbSubslotSize\r\n", descriptor.u8(4));
            printBitResolution(writer, descriptor.u8(5));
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
    appendFormat(writer, u"0x%02X\tbFormatType\r\n", descriptor.u8(3));
    const std::uint16_t bitRate = descriptor.u16(4);
    appendFormat(writer, u"0x%04X\twMaxBitRate   (%u kbits/s)\r\n", bitRate, bitRate);
    appendFormat(writer, u"0x%04X\twSamplesPerFrame\r\n", descriptor.u16(6));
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
    const std::uint8_t count = descriptor.u8(offset);
    appendFormat(writer, u"0x%02X\tbSamFreqType", count);
    if (count == 0) {
        writer.ReportText.append(u"   (Continuous sampling frequency)\r\n");
        printRangeLimit(writer, readFrequency(descriptor, offset + 1), u"tLowerSamFreq");
        printRangeLimit(writer, readFrequency(descriptor, offset + 4), u"tUpperSamFreq");
        return;
    }
    writer.ReportText.append(u"   (Discrete sampling frequencies)\r\n");
    for (std::uint32_t i = 1; i <= count; ++i) {
        const Frequency f = readFrequency(descriptor, offset + 1 + 3 * (i - 1));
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
            const std::uint8_t attributes = descriptor.u8(3);
            appendFormat(writer, u"0x%02X\tbmAttributes", attributes);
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
            printLockDelayUnits(writer, descriptor.u8(4));
            appendFormat(writer, u"0x%04X\twLockDelay\r\n", descriptor.u16(5));
            break;
        }
        case AudioLayout::Audio20: {
            if (length != 8) {
                printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
                return;
            }
            printValueHeader(writer, descriptor);
            const std::uint8_t attributes = descriptor.u8(3);
            appendFormat(writer, u"0x%02X\tbmAttributes", attributes);
            if (attributes & 0x80) {
                writer.ReportText.append(u"    (MaxPacketsOnly)");
            }
            writer.ReportText.append(u"\r\n");
            appendFormat(writer, u"0x%02X\tbmControls\r\n", descriptor.u8(4));
            printLockDelayUnits(writer, descriptor.u8(5));
            appendFormat(writer, u"0x%04X\twLockDelay\r\n", descriptor.u16(6));
            break;
        }
        case AudioLayout::Unsupported:
            printErrorClose(writer, descriptor);
            return;
    }
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
