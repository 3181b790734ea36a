// SPDX-License-Identifier: Apache-2.0
#include "report/field_rows.h"

namespace kavrolen::rows {
namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

std::uint32_t readValue(ByteView descriptor, std::size_t offset, Field field) {
    switch (field) {
        case Field::Byte:
        case Field::StringIndex:
            return descriptor.u8(offset);
        case Field::Word:
            return descriptor.u16(offset);
        case Field::Triple:
            return static_cast<std::uint32_t>(descriptor.u16(offset)) |
                   (static_cast<std::uint32_t>(descriptor.u8(offset + 2)) << 16);
        case Field::DoubleWord:
            return descriptor.u32(offset);
        case Field::Guid:
        case Field::Uuid:
            break;
    }
    return 0;
}

std::size_t widthOf(Field field) {
    switch (field) {
        case Field::Byte:
        case Field::StringIndex:
            return 1;
        case Field::Word:
            return 2;
        case Field::Triple:
            return 3;
        case Field::DoubleWord:
            return 4;
        case Field::Guid:
        case Field::Uuid:
            return 16;
    }
    return 1;
}

constexpr std::u16string_view kControlAccess[] = {
    u"",
    u"read-only",
    u"invalid (10b)",
    u"host programmable",
};

}  // namespace

void printRow(ReportWriter& writer, ByteView descriptor, const Row& row, const StringList& strings,
              std::size_t base) {
    const std::size_t offset = base + row.offset;
    const Words& words = row.words;
    markField(writer, descriptor, offset, widthOf(row.field));
    std::uint32_t value = 0;
    if (row.field == Field::Guid) {
        appendFormat(writer, row.literal, guidText(descriptor, offset));
    } else if (row.field == Field::Uuid) {
        appendFormat(writer, row.literal, uuidText(descriptor, offset));
    } else {
        value = readValue(descriptor, offset, row.field);
        const std::u16string_view inlineName =
            words.inlineName ? words.inlineName(value) : std::u16string_view();
        appendFormat(writer, row.literal, value, inlineName);
    }
    if (!words.unit.empty()) {
        appendFormat(writer, words.unit, value);
    }
    for (const CodeName& entry : words.names) {
        if (entry.code == value) {
            appendFormat(writer, u"   (%s)", entry.name);
            break;
        }
    }
    if (words.custom) {
        words.custom(writer, ByteView(descriptor.data() + offset, widthOf(row.field)), value);
    }
    if (row.field == Field::StringIndex) {
        printStringAnnotation(writer, strings, static_cast<std::uint8_t>(value));
    }
    if (!row.literal.ends_with(kLineBreak)) {
        writer.ReportText.append(kLineBreak);
    }
    if (!words.bits.empty()) {
        printBitLines(writer, value, widthOf(row.field) * 8, words.bits);
    }
    if (!words.controls.empty()) {
        printControlLines(writer, value, words.controls);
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
        markField(writer, descriptor, offset, width);
        const std::uint32_t value = width == 2 ? descriptor.u16(offset) : descriptor.u8(offset);
        appendFormat(writer, literal, value, static_cast<std::uint32_t>(i));
    }
}

void printControlWords(ReportWriter& writer, ByteView descriptor, std::size_t first,
                       std::size_t end, std::u16string_view literal) {
    std::uint32_t number = 0;
    for (std::size_t offset = first; offset < end; offset += 4) {
        markField(writer, descriptor, offset, 4);
        appendFormat(writer, literal, descriptor.u32(offset), number++);
    }
}

std::uint32_t readLittleEndian(ByteView descriptor, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(descriptor.u8(offset + i)) << (8 * i);
    }
    return value;
}

namespace {

// The lines of the set bits of a little-endian bitmap of any width.
void printSetBits(ReportWriter& writer, ByteView bitmap,
                  std::span<const std::u16string_view> names) {
    for (std::size_t bit = 0; bit < bitmap.size() * 8; ++bit) {
        if ((bitmap.u8(bit / 8) >> (bit % 8) & 1u) == 0) {
            continue;
        }
        std::u16string_view name = bit < names.size() ? names[bit] : std::u16string_view();
        if (name.empty()) {
            name = u"Reserved";
        }
        appendFormat(writer, u"   D%u: %s\r\n", static_cast<std::uint32_t>(bit), name);
    }
}

}  // namespace

void printBitLines(ReportWriter& writer, std::uint64_t value, std::size_t bitCount,
                   std::span<const std::u16string_view> names) {
    std::uint8_t bytes[8] = {};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    // A partial last byte keeps only the bits below bitCount.
    const std::size_t count = bitCount < 64 ? bitCount : 64;
    if (count % 8 != 0) {
        bytes[count / 8] &= static_cast<std::uint8_t>((1u << (count % 8)) - 1);
    }
    printSetBits(writer, ByteView(bytes, (count + 7) / 8), names);
}

void printControlLines(ReportWriter& writer, std::uint32_t value,
                       std::span<const std::u16string_view> names) {
    for (std::size_t pair = 0; pair < 16; ++pair) {
        const std::uint32_t access = value >> (2 * pair) & 0x03u;
        if (access == 0) {
            continue;
        }
        std::u16string_view name = pair < names.size() ? names[pair] : std::u16string_view();
        if (name.empty()) {
            name = u"Reserved";
        }
        appendFormat(writer, u"   %s Control (D%u..%u): %s\r\n", name,
                     static_cast<std::uint32_t>(2 * pair + 1), static_cast<std::uint32_t>(2 * pair),
                     kControlAccess[access]);
    }
}

void printBitmapRow(ReportWriter& writer, ByteView descriptor, std::size_t offset, std::size_t size,
                    std::u16string_view name, std::span<const std::u16string_view> bits) {
    if (size == 0) {
        // A bitmap of no bytes is no field: no row, as a list of no entries.
        return;
    }
    // The whole bitmap, however wide: its bytes are read before anything is
    // printed, so a bitmap past the end of the buffer prints no part of itself.
    const ByteView bitmap = descriptor.from(offset).first(size);
    (void)descriptor.u8(offset + size - 1);
    markField(writer, descriptor, offset, size);
    writer.ReportText.append(u"0x");
    for (std::size_t i = size; i-- > 0;) {
        appendFormat(writer, u"%02X", static_cast<std::uint32_t>(bitmap.u8(i)));
    }
    appendFormat(writer, u"\t%s\r\n", name);
    if (!bits.empty()) {
        printSetBits(writer, bitmap, bits);
    }
}

std::u16string guidText(ByteView descriptor, std::size_t offset) {
    return formatText(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", descriptor.u32(offset),
                      descriptor.u16(offset + 4), descriptor.u16(offset + 6),
                      descriptor.u8(offset + 8), descriptor.u8(offset + 9),
                      descriptor.u8(offset + 10), descriptor.u8(offset + 11),
                      descriptor.u8(offset + 12), descriptor.u8(offset + 13),
                      descriptor.u8(offset + 14), descriptor.u8(offset + 15));
}

std::u16string uuidText(ByteView descriptor, std::size_t offset) {
    std::u16string text = u"{";
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back(u'-');
        }
        appendFormatted(text, u"%02X", {descriptor.u8(offset + i)});
    }
    text.push_back(u'}');
    return text;
}

void printReleaseWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    appendFormat(writer, u"   (%X.%02X)", value >> 8 & 0xFFu, value & 0xFFu);
}

namespace {

// The header of a CDC functional descriptor (CDC 1.2, §5.2.3), printed by
// hand as the class-specific header is: every functional block opens with it.
void printFunctionalHeaderRows(ReportWriter& writer, ByteView descriptor) {
    markField(writer, descriptor, 0, 1);
    appendFormat(writer, u"0x%02X\tbFunctionalLength\r\n", descriptor.u8(0));
    markField(writer, descriptor, 1, 1);
    appendFormat(writer, u"0x%02X\tbDescriptorType\r\n", descriptor.u8(1));
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbDescriptorSubtype\r\n", descriptor.u8(2));
}

bool openBlock(ReportWriter& writer, ByteView descriptor, std::u16string_view title, Header header,
               bool lengthFits) {
    printBlockTitle(writer, title);
    if (!lengthFits) {
        printInvalidLength(writer, descriptor);
        return false;
    }
    writer.ReportText.append(u"Value\tValuename\r\n");
    switch (header) {
        case Header::Standard:
            printStandardHeaderRows(writer, descriptor);
            break;
        case Header::ClassSpecific:
            printClassSpecificHeader(writer, descriptor);
            break;
        case Header::Functional:
            printFunctionalHeaderRows(writer, descriptor);
            break;
    }
    return true;
}

}  // namespace

bool printBlockOpening(ReportWriter& writer, ByteView descriptor, std::u16string_view title,
                       Header header, std::size_t minLength) {
    return openBlock(writer, descriptor, title, header, descriptor.u8(0) >= minLength);
}

void printTableBlock(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                     std::u16string_view title, Header header, std::size_t minLength,
                     std::span<const Row> rows) {
    if (!printBlockOpening(writer, descriptor, title, header, minLength)) {
        return;
    }
    printRows(writer, descriptor, rows, strings);
    printNormalClose(writer, descriptor);
}

void printLayout(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                 const SubtypeLayout& layout, Header header) {
    if (layout.decoder) {
        layout.decoder(writer, descriptor, strings);
        return;
    }
    const std::size_t bLength = descriptor.u8(0);
    const bool lengthFits =
        layout.length.exact ? bLength == layout.length.length : bLength >= layout.length.length;
    if (!openBlock(writer, descriptor, layout.title, header, lengthFits)) {
        return;
    }
    printRows(writer, descriptor, layout.rows, strings);
    if (layout.tail && !layout.tail(writer, descriptor, strings)) {
        return;
    }
    printNormalClose(writer, descriptor);
}

bool printBySubtype(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                    std::span<const SubtypeLayout> layouts, Header header, std::uint16_t release) {
    if (descriptor.u8(0) < 3) {
        return false;
    }
    const std::uint8_t subtype = descriptor.u8(2);
    for (const SubtypeLayout& layout : layouts) {
        if (layout.subtype == subtype && release >= layout.releases.first &&
            release <= layout.releases.last) {
            printLayout(writer, descriptor, strings, layout, header);
            return true;
        }
    }
    return false;
}

void printBySubtypeOrUnknown(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                             std::span<const SubtypeLayout> layouts, Header header,
                             std::uint16_t release) {
    if (printBySubtype(writer, descriptor, strings, layouts, header, release)) {
        return;
    }
    if (descriptor.u8(0) < 3) {
        // Too short to hold a subtype, so there is no decoder and no title.
        printInvalidLength(writer, descriptor);
        return;
    }
    printUnknownDescriptor(writer, descriptor);
}

bool requireLength(ReportWriter& writer, ByteView descriptor, std::size_t needed) {
    if (descriptor.u8(0) >= needed) {
        return true;
    }
    appendFormat(
        writer,
        u"ERROR: Descriptor too short for its counts (0x%02X bytes, at least %u needed)\r\n",
        descriptor.u8(0), static_cast<std::uint32_t>(needed));
    printErrorClose(writer, descriptor);
    return false;
}

}  // namespace kavrolen::rows
