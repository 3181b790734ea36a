// SPDX-License-Identifier: Apache-2.0
// The effect, processing and extension units, whose subtype codes differ
// between the Audio 1.0 and Audio 2.0 releases. Unlike the other Audio
// Control blocks these print their header rows before the length test, and
// their minimum lengths are below what their layouts need: fields past
// bLength are read from the bytes that follow.
#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

constexpr Row kUnitRow = {3, Field::Byte, kUnitIdRow};

// The title, the rule, "Value\tValuename\r\n" and the three header rows.
void printOpening(ReportWriter& writer, ByteView descriptor, std::u16string_view title) {
    printBlockTitle(writer, title);
    printValueHeader(writer, descriptor);
}

// ---- Effect unit (Audio 2.0)

// The word that completes the effect unit's title. An unlisted type has none,
// which leaves the title line open: the rule continues it.
std::u16string_view effectTypeWord(std::uint16_t effectType) {
    switch (effectType) {
        case 0x0000:
            return u"(Undefined)\r\n";
        case 0x0001:
            return u"(Parametric Equalizer Section)\r\n";
        case 0x0002:
            return u"(Reverberation)\r\n";
        case 0x0003:
            return u"Modulation Delay\r\n";
        case 0x0004:
            return u"(Dynamic Range Compressor\r\n";
        default:
            return {};
    }
}

constexpr Row kEffectRows[] = {
    kUnitRow,
    {4, Field::Word, u"0x%04X\twEffectType\r\n"},
    {6, Field::Byte, kSourceIdRow},
};

// ---- Processing units (Audio 1.0 layout, read with one input pin)

constexpr Row kProcessingRows[] = {
    kUnitRow,
    {4, Field::Word, u"0x%04X\twProcessType\r\n"},
    {6, Field::Byte, kNnrInPinsRow},
    {7, Field::Byte, kSourceIdRow},
    {8, Field::Byte, kNrChannelsRow},
    {9, Field::Word, kChannelConfigRow},
    {11, Field::Byte, kChannelNamesRow},
    {12, Field::Byte, kControlSizeRow},
};

enum class Modes : bool { Without, With };

// `process` names the unit for the Audio 2.0 layout of the extended report.
void printProcessingUnit(ReportWriter& writer, ByteView descriptor, std::u16string_view title,
                         Modes modes, Audio20Process process = Audio20Process::StereoExtender) {
    printOpening(writer, descriptor, title);
    // Only the up/down-mix and Dolby Prologic units, the two that list modes,
    // refuse a release other than Audio 1.0.
    if (modes == Modes::With && writer.bcdADC != kAudio10) {
        if (writer.extendedReport && writer.bcdADC == kAudio20) {
            printAudio20ProcessingUnitBody(writer, descriptor, process);
            return;
        }
        printErrorClose(writer, descriptor);
        return;
    }
    if (descriptor.u8(0) < 8) {
        printLengthFailure(writer, descriptor, LengthWording::Size);
        return;
    }
    printRows(writer, descriptor, kProcessingRows, {});
    const std::size_t controlSize = descriptor.u8(12);
    const std::size_t r = 13 + controlSize;
    writer.ReportText.append(kChannelControlsHeading);
    printByteRun(writer, descriptor, 13, r);
    markedRow(writer, descriptor, r, 1, u"0x%02X\tiProcessing\r\n");
    if (modes == Modes::With) {
        const std::uint32_t modeCount = markedRow(writer, descriptor, r + 1, 1, kNrModesRow);
        printNumberedList(writer, descriptor, r + 2, modeCount, Field::Word,
                          u"0x%04X\twaModes(%u)\r\n");
    }
    printNormalClose(writer, descriptor);
}

// ---- Extension unit

constexpr std::u16string_view kExtensionStringRow = u"0x%02X\tiExtension\r\n";
constexpr Row kExtension10ChannelRows[] = {
    {0, Field::Byte, kNrChannelsRow},
    {1, Field::Word, kChannelConfigRow},
    {3, Field::Byte, kChannelNamesRow},
    {4, Field::Byte, kControlSizeRow},
};
constexpr Row kExtension20ChannelRows[] = {
    {0, Field::Byte, kNrChannelsRow},      {1, Field::DoubleWord, kChannelConfig32Row},
    {5, Field::Byte, kChannelNamesRow},    {6, Field::Byte, kControlsRow},
    {7, Field::Byte, kExtensionStringRow},
};
constexpr std::u16string_view kExtensionCodeRow = u"0x%04X\twExtensionCode\r\n";

}  // namespace

void printAcEffectUnit(ReportWriter& writer, ByteView descriptor, const StringList&) {
    // The word is chosen before the length test.
    writer.ReportText.append(u"AC Effect Unit Descriptor ");
    printOpening(writer, descriptor, effectTypeWord(descriptor.u16(4)));
    const std::size_t length = descriptor.u8(0);
    if (length < 3) {
        printLengthFailure(writer, descriptor, LengthWording::Size);
        return;
    }
    printRows(writer, descriptor, kEffectRows, {});
    printControlWords(writer, descriptor, 7, length - 1, u"0x%08X\tbmaControls%u\r\n");
    markedRow(writer, descriptor, length - 1, 1, u"0x%02X\tiEffects\r\n");
    printNormalClose(writer, descriptor);
}

void printAcProcessingUnit(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::uint16_t processType = descriptor.u16(4);
    switch (processType) {
        case 0x0001:
            printAcUpDownMixUnit(writer, descriptor);
            return;
        case 0x0002:
            printAcDolbyPrologicUnit(writer, descriptor);
            return;
        default:
            break;
    }
    // Audio 2.0 defines the stereo extender as process 3; the default report
    // leaves it to the unknown block.
    if (processType == 0x0003 && writer.bcdADC == kAudio20 && writer.extendedReport) {
        printAc20StereoExtenderUnit(writer, descriptor);
        return;
    }
    // The other processes have a decoder under Audio 1.0 only.
    if (writer.bcdADC == kAudio10) {
        switch (processType) {
            case 0x0003:
                printAc3dStereoExtenderUnit(writer, descriptor);
                return;
            case 0x0004:
                printAcReverberationUnit(writer, descriptor);
                return;
            case 0x0005:
                printAcChorusUnit(writer, descriptor);
                return;
            case 0x0006:
                printAcDynamicRangeCompressorUnit(writer, descriptor);
                return;
            default:
                break;
        }
    }
    printUnknownDescriptor(writer, descriptor);
}

void printAcUpDownMixUnit(ReportWriter& writer, ByteView descriptor) {
    printProcessingUnit(writer, descriptor, u"AC Up/Down-mix Processing Unit Descriptor:\r\n",
                        Modes::With, Audio20Process::UpDownMix);
}

void printAcDolbyPrologicUnit(ReportWriter& writer, ByteView descriptor) {
    printProcessingUnit(writer, descriptor, u"AC Dolby Prologic Processing Unit Descriptor:\r\n",
                        Modes::With, Audio20Process::DolbyPrologic);
}

void printAc3dStereoExtenderUnit(ReportWriter& writer, ByteView descriptor) {
    printProcessingUnit(writer, descriptor,
                        u"AC 3D-Stereo Extender Processing Unit Descriptor:\r\n", Modes::Without);
}

void printAcReverberationUnit(ReportWriter& writer, ByteView descriptor) {
    printProcessingUnit(writer, descriptor, u"AC Reverberation Processing Unit Descriptor:\r\n",
                        Modes::Without);
}

void printAcChorusUnit(ReportWriter& writer, ByteView descriptor) {
    printProcessingUnit(writer, descriptor, u"AC Chorus Processing Unit Descriptor:\r\n",
                        Modes::Without);
}

void printAcDynamicRangeCompressorUnit(ReportWriter& writer, ByteView descriptor) {
    printProcessingUnit(writer, descriptor,
                        u"AC Dynamic Range Compressor Processing Unit Descriptor:\r\n",
                        Modes::Without);
}

void printAcExtensionUnit(ReportWriter& writer, ByteView descriptor, const StringList&) {
    printOpening(writer, descriptor, u"AC Extension Unit Descriptor:\r\n");
    const bool audio10 = writer.bcdADC == kAudio10;
    if (!audio10 && writer.bcdADC != kAudio20) {
        printErrorClose(writer, descriptor);
        return;
    }
    const std::size_t length = descriptor.u8(0);
    if (length < 3) {
        printLengthFailure(writer, descriptor, LengthWording::Size);
        return;
    }
    if (audio10) {
        printRow(writer, descriptor, kUnitRow, {});
    } else {
        markedRow(writer, descriptor, 3, 1, u"0x%02X\tbUintID\r\n");
    }
    markedRow(writer, descriptor, 4, 2, kExtensionCodeRow);
    const std::uint32_t pins =
        markedRow(writer, descriptor, 6, 1, audio10 ? kNnrInPinsRow : kNrInPinsRow);
    printNumberedList(writer, descriptor, 7, pins, Field::Byte, kSourceListRow);
    const std::size_t p = 7 + std::size_t{pins};
    if (audio10) {
        printRows(writer, descriptor, kExtension10ChannelRows, {}, p);
        writer.ReportText.append(kControlsHeading);
        printByteRun(writer, descriptor, p + 5, length - 1);
        markedRow(writer, descriptor, length - 1, 1, kExtensionStringRow);
    } else {
        printRows(writer, descriptor, kExtension20ChannelRows, {}, p);
    }
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
