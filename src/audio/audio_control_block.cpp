// SPDX-License-Identifier: Apache-2.0
// The pieces that the Audio Control blocks are built from: field rows from
// tables, numbered lists and control words.
#include "audio/audio_control_decoders.h"

namespace kavrolen::ac {

void printRow(ReportWriter& writer, ByteView descriptor, const Row& row, const StringList& strings,
              std::size_t base) {
    const std::size_t offset = base + row.offset;
    switch (row.field) {
        case Field::Byte:
            appendFormat(writer, row.literal, descriptor.u8(offset));
            break;
        case Field::Word:
            appendFormat(writer, row.literal, descriptor.u16(offset));
            break;
        case Field::DoubleWord:
            appendFormat(writer, row.literal, descriptor.u32(offset));
            break;
        case Field::StringIndex:
            printStringIndexRow(writer, strings, row.literal, descriptor.u8(offset));
            break;
        case Field::TerminalType: {
            const std::uint16_t type = descriptor.u16(offset);
            appendFormat(writer, row.literal, type, audioTerminalTypeName(type));
            break;
        }
    }
}

void printRows(ReportWriter& writer, ByteView descriptor, std::span<const Row> rows,
               const StringList& strings, std::size_t base) {
    for (const Row& row : rows) {
        printRow(writer, descriptor, row, strings, base);
    }
}

void printNumberedList(ReportWriter& writer, ByteView descriptor, std::size_t first,
                       std::size_t count, Field field, std::u16string_view literal) {
    const std::size_t width = field == Field::Word ? 2 : 1;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t offset = first + (i - 1) * width;
        const std::uint32_t value = width == 2 ? descriptor.u16(offset) : descriptor.u8(offset);
        appendFormat(writer, literal, value, static_cast<std::uint32_t>(i));
    }
}

void printControlWords(ReportWriter& writer, ByteView descriptor, std::size_t first,
                       std::size_t end, std::u16string_view literal) {
    std::uint32_t number = 0;
    for (std::size_t offset = first; offset < end; offset += 4) {
        appendFormat(writer, literal, descriptor.u32(offset), number++);
    }
}

}  // namespace kavrolen::ac
