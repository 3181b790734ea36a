// SPDX-License-Identifier: Apache-2.0
// The clock source, clock selector and clock multiplier, and the sampling
// rate converter unit. They have a single layout, read whatever audio class
// release is in force.
#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

constexpr Row kClockIdRow = {3, Field::Byte, u"0x%02X\tbClockID\r\n"};

constexpr Row kClockSourceRows[] = {
    kClockIdRow,
    {4, Field::Byte, u"0x%02X\tbmAttributes\r\n"},
    {5, Field::Byte, kControlsRow},
    {6, Field::Byte, kAssocTerminalRow},
    {7, Field::StringIndex, u"0x%02X\tiClockSource"},
};

constexpr Row kClockMultiplierRows[] = {
    kClockIdRow,
    {4, Field::Byte, kClockSourceIdRow},
    {5, Field::Byte, kControlsRow},
    {6, Field::StringIndex, u"0x%02X\tiClockMultiplier"},
};

constexpr Row kSampleRateConverterRows[] = {
    {3, Field::Byte, kUnitIdRow},
    {4, Field::Byte, kSourceIdRow},
    {5, Field::Byte, u"0x%02X\tbCSourceInID\r\n"},
    {6, Field::Byte, u"0x%02X\tbCSourceOutID\r\n"},
    {7, Field::StringIndex, u"0x%02X\tiSRC"},
};

// The title, then the length failure, or the rows and the normal close.
void printFixedEntity(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                      std::u16string_view title, std::uint8_t exactLength,
                      std::span<const Row> rows) {
    printBlockTitle(writer, title);
    if (descriptor.u8(0) != exactLength) {
        printLengthFailure(writer, descriptor, LengthWording::ErrorLength);
        return;
    }
    printValueHeader(writer, descriptor);
    printRows(writer, descriptor, rows, strings);
    printNormalClose(writer, descriptor);
}

}  // namespace

void printAcClockSource(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printFixedEntity(writer, descriptor, strings, u"AC Clock Source Descriptor:\r\n", 8,
                     kClockSourceRows);
}

void printAcClockSelector(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printBlockTitle(writer, u"AC Clock Selector Descriptor:\r\n");
    if (descriptor.u8(0) < 7) {
        printLengthFailure(writer, descriptor, LengthWording::ErrorLength);
        return;
    }
    printValueHeader(writer, descriptor);
    printRow(writer, descriptor, kClockIdRow, strings);
    const std::uint32_t pins = markedRow(writer, descriptor, 4, 1, kNrInPinsRow);
    printNumberedList(writer, descriptor, 5, pins, Field::Byte, u"0x%02X\tbaCSourceID(%u)\r\n");
    const std::size_t p = 5 + std::size_t{pins};
    markedRow(writer, descriptor, p, 1, kControlsRow);
    printRow(writer, descriptor, {p + 1, Field::StringIndex, u"0x%02X\tiClockSelector"}, strings);
    printNormalClose(writer, descriptor);
}

void printAcClockMultiplier(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printFixedEntity(writer, descriptor, strings, u"AC Clock Multiplier Descriptor:\r\n", 7,
                     kClockMultiplierRows);
}

void printAcSampleRateConverter(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings) {
    printFixedEntity(writer, descriptor, strings,
                     u"AC Sampling Rate Converter Unit Descriptor:\r\n", 8,
                     kSampleRateConverterRows);
}

}  // namespace kavrolen
