// SPDX-License-Identifier: Apache-2.0
// The Audio 2.0 processing units of the extended report. The default report
// prints the up/down-mix and Dolby Prologic units of Audio 2.0 with their
// header rows only and leaves the stereo extender to the unknown block; here
// they are decoded in full. Fields are read within bLength only.
#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

// Audio 2.0, Table 4-21 to 4-23: the two-bit controls of each process.
constexpr std::u16string_view kModeControls[] = {u"Enable", u"Mode Select", u"Cluster",
                                                 u"Underflow", u"Overflow"};
constexpr std::u16string_view kStereoExtenderControls[] = {u"Enable", u"Width", u"Cluster",
                                                           u"Underflow", u"Overflow"};

// Audio 2.0, Table 4-20 (common part of the processing unit), from the end
// of the source list.
constexpr Row kChannelRows[] = {
    {0, Field::Byte, kNrChannelsRow},
    {1, Field::DoubleWord, kChannelConfig32Row},
    {5, Field::Byte, kChannelNamesRow},
};

constexpr Row kHeadRows[] = {
    {3, Field::Byte, kUnitIdRow},
    {4, Field::Word, u"0x%04X\twProcessType\r\n"},
    {6, Field::Byte, kNrInPinsRow},
};

// The rows of the unit after its header rows, and the close.
void printBody(ReportWriter& writer, ByteView walked, Audio20Process process) {
    const ByteView descriptor = walked.first(walked.u8(0));
    const std::size_t pins = descriptor.u8(0) > 6 ? descriptor.u8(6) : 0;
    // The common part: 16 bytes and the source list.
    if (!requireLength(writer, descriptor, 16 + pins)) {
        return;
    }
    printRows(writer, descriptor, kHeadRows, {});
    printNumberedList(writer, descriptor, 7, pins, Field::Byte, kSourceListRow);
    const std::size_t p = 7 + pins;
    printRows(writer, descriptor, kChannelRows, {}, p);
    const std::span<const std::u16string_view> controls = process == Audio20Process::StereoExtender
                                                              ? std::span(kStereoExtenderControls)
                                                              : std::span(kModeControls);
    printRow(writer, descriptor,
             {p + 6, Field::Word, u"0x%04X\tbmControls", {.controls = controls}}, {});
    markedRow(writer, descriptor, p + 8, 1, u"0x%02X\tiProcessing\r\n");
    if (process != Audio20Process::StereoExtender) {
        // Audio 2.0, Table 4-21 and 4-22: the modes, each a channel configuration.
        if (!requireLength(writer, descriptor, p + 10)) {
            return;
        }
        const std::size_t modes = markedRow(writer, descriptor, p + 9, 1, kNrModesRow);
        if (!requireLength(writer, descriptor, p + 10 + 4 * modes)) {
            return;
        }
        for (std::size_t i = 0; i < modes; ++i) {
            markedRow(writer, descriptor, p + 10 + 4 * i, 4, u"0x%08X\tdaModes(%u)\r\n",
                      static_cast<std::uint32_t>(i + 1));
        }
    }
    printNormalClose(writer, descriptor);
}

}  // namespace

void printAudio20ProcessingUnitBody(ReportWriter& writer, ByteView descriptor,
                                    Audio20Process process) {
    printBody(writer, descriptor, process);
}

void printAc20StereoExtenderUnit(ReportWriter& writer, ByteView descriptor) {
    printBlockTitle(writer, u"AC Stereo Extender Processing Unit Descriptor:\r\n");
    printValueHeader(writer, descriptor);
    printBody(writer, descriptor, Audio20Process::StereoExtender);
}

}  // namespace kavrolen
