// SPDX-License-Identifier: Apache-2.0
// The Audio Control interface header, which announces the audio class release
// that every later audio descriptor of the report is read by.
#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

constexpr Row kBcdAdcRow = {3, Field::Word, u"0x%04X\tbcdADC\r\n"};
constexpr std::u16string_view kTotalLengthRow = u"0x%04X\twTotalLength\r\n";

constexpr Row kAudio10Rows[] = {
    kBcdAdcRow,
    {5, Field::Word, kTotalLengthRow},
    {7, Field::Byte, u"0x%02X\tbInCollection\r\n"},
};

constexpr Row kAudio20Rows[] = {
    kBcdAdcRow,
    {5, Field::Byte, u"0x%02X\tbCategory\r\n"},
    {6, Field::Word, kTotalLengthRow},
    {8, Field::Byte, kControlsRow},
};

}  // namespace

void printAcHeader(ReportWriter& writer, ByteView descriptor, const StringList&) {
    printBlockTitle(writer, u"AC Interface Header Descriptor:\r\n");
    const std::uint8_t length = descriptor.u8(0);
    if (length < 5) {
        printLengthFailure(writer, descriptor, LengthWording::Size);
        return;
    }
    // The release is stored before the tests that follow, so a header with an
    // unsupported release, or one too short for its release, still sets it.
    const std::uint16_t release = descriptor.u16(3);
    writer.bcdADC = release;

    if (release == kAudio10) {
        if (length < 9) {
            printLengthFailure(writer, descriptor, LengthWording::Size);
            return;
        }
        printValueHeader(writer, descriptor);
        printRows(writer, descriptor, kAudio10Rows, {});
        printNumberedList(writer, descriptor, 8, descriptor.u8(7), Field::Byte,
                          u"0x%02X\tbaInterfaceNr(%u)\r\n");
        printNormalClose(writer, descriptor);
        return;
    }
    if (release == kAudio20) {
        if (length != 9) {
            printLengthFailure(writer, descriptor, LengthWording::Size);
            return;
        }
        printValueHeader(writer, descriptor);
        printRows(writer, descriptor, kAudio20Rows, {});
        printNormalClose(writer, descriptor);
        return;
    }
    // Neither release: the release alone, as the reason for the raw bytes.
    printRow(writer, descriptor, kBcdAdcRow, {});
    printErrorClose(writer, descriptor);
}

}  // namespace kavrolen
