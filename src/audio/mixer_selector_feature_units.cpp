// SPDX-License-Identifier: Apache-2.0
// The mixer, selector and feature units, whose layouts differ between the
// Audio 1.0 and Audio 2.0 releases.
#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

constexpr Row kUnitRow = {3, Field::Byte, kUnitIdRow};

// True when the release in force has a layout for these units; otherwise the
// block is closed with the raw bytes (before any length test).
bool supportedRelease(ReportWriter& writer, ByteView descriptor) {
    if (writer.bcdADC == kAudio10 || writer.bcdADC == kAudio20) {
        return true;
    }
    printErrorClose(writer, descriptor);
    return false;
}

// bUnitID, the pin count with the given literal and the source list; returns
// the offset of the first byte after the list.
std::size_t printUnitSources(ReportWriter& writer, ByteView descriptor,
                             std::u16string_view pinCountRow) {
    printRow(writer, descriptor, kUnitRow, {});
    const std::uint32_t pins = markedRow(writer, descriptor, 4, 1, pinCountRow);
    printNumberedList(writer, descriptor, 5, pins, Field::Byte, kSourceListRow);
    return 5 + std::size_t{pins};
}

// Fields after the source list, from its end.
constexpr Row kMixer10ChannelRows[] = {
    {0, Field::Byte, kNrChannelsRow},
    {1, Field::Word, kChannelConfigRow},
    {3, Field::Byte, kChannelNamesRow},
};
constexpr Row kMixer20ChannelRows[] = {
    {0, Field::Byte, kNrChannelsRow},
    {1, Field::DoubleWord, kChannelConfig32Row},
    {5, Field::Byte, kChannelNamesRow},
};
constexpr std::u16string_view kMixerRow = u"0x%02X\tiMixer\r\n";

constexpr Row kFeatureRows[] = {
    kUnitRow,
    {4, Field::Byte, kSourceIdRow},
};

// Audio 1.0 bmaControls: bControlSize bytes per channel, channel 0 first. A
// last group shorter than bControlSize gets no label and no line break, so
// the row after it continues its line. With a bControlSize of 0 there are no
// groups: each byte stands on a line of its own, unlabelled.
void printChannelControls(ReportWriter& writer, ByteView descriptor, std::size_t first,
                          std::size_t end, std::uint8_t controlSize) {
    std::uint32_t bytes = 0;
    std::uint32_t channel = 0;
    for (std::size_t offset = first; offset < end; ++offset) {
        // A whole group is the field of its channel (bmaControls); a group
        // cut short by the end has no row of its own.
        if (controlSize != 0 && bytes % controlSize == 0 && end - offset >= controlSize) {
            markField(writer, descriptor, offset, controlSize);
        }
        appendFormat(writer, u" 0x%02X", descriptor.u8(offset));
        ++bytes;
        if (controlSize == 0) {
            writer.ReportText.append(u"\r\n");
        } else if (bytes % controlSize == 0) {
            appendFormat(writer, u"\tChannel(%u)\r\n", channel++);
        }
    }
}

}  // namespace

void printAcMixerUnit(ReportWriter& writer, ByteView descriptor, const StringList&) {
    printBlockTitle(writer, u"AC Mixer Unit Descriptor:\r\n");
    if (!supportedRelease(writer, descriptor)) {
        return;
    }
    const std::size_t length = descriptor.u8(0);
    if (length < 7) {
        printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
        return;
    }
    printValueHeader(writer, descriptor);
    const std::size_t p = printUnitSources(writer, descriptor, kBrInPinsRow);
    // The control bitmap is whatever lies between the channel fields and the
    // trailing byte(s); its size is not worked out from the channel counts.
    if (writer.bcdADC == kAudio10) {
        printRows(writer, descriptor, kMixer10ChannelRows, {}, p);
        writer.ReportText.append(kControlsHeading);
        printByteRun(writer, descriptor, p + 4, length - 1);
    } else {
        printRows(writer, descriptor, kMixer20ChannelRows, {}, p);
        writer.ReportText.append(u"bmMixerControls: \r\n");
        printByteRun(writer, descriptor, p + 6, length - 2);
        markedRow(writer, descriptor, length - 2, 1, kControlsRow);
    }
    markedRow(writer, descriptor, length - 1, 1, kMixerRow);
    printNormalClose(writer, descriptor);
}

void printAcSelectorUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"AC Selector Unit Descriptor:\r\n");
    if (!supportedRelease(writer, descriptor)) {
        return;
    }
    if (descriptor.u8(0) < 7) {
        printLengthFailure(writer, descriptor, LengthWording::Size);
        return;
    }
    printValueHeader(writer, descriptor);
    const bool audio10 = writer.bcdADC == kAudio10;
    std::size_t p = printUnitSources(writer, descriptor, audio10 ? kBrInPinsRow : kNrInPinsRow);
    if (!audio10) {
        markedRow(writer, descriptor, p++, 1, kControlsRow);
    }
    printRow(writer, descriptor, {p, Field::StringIndex, u"0x%02X\tiSelector"}, strings);
    printNormalClose(writer, descriptor);
}

void printAcFeatureUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"AC Feature Unit Descriptor:\r\n");
    if (!supportedRelease(writer, descriptor)) {
        return;
    }
    const std::size_t length = descriptor.u8(0);
    if (writer.bcdADC == kAudio10) {
        if (length < 8) {
            printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
            return;
        }
        printValueHeader(writer, descriptor);
        printRows(writer, descriptor, kFeatureRows, {});
        const auto controlSize =
            static_cast<std::uint8_t>(markedRow(writer, descriptor, 5, 1, kControlSizeRow));
        writer.ReportText.append(kChannelControlsHeading);
        printChannelControls(writer, descriptor, 6, length - 1, controlSize);
        markedRow(writer, descriptor, length - 1, 1, u"0x%02X\tiFeature\r\n");
    } else {
        if (length < 10) {
            printLengthFailure(writer, descriptor, LengthWording::ErrorSize);
            return;
        }
        printValueHeader(writer, descriptor);
        printRows(writer, descriptor, kFeatureRows, {});
        printControlWords(writer, descriptor, 5, length - 1, u"0x%08X\tbmaControls(%u)\r\n");
        printRow(writer, descriptor, {length - 1, Field::StringIndex, u"0x%02X\tiFeature"},
                 strings);
    }
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
