// SPDX-License-Identifier: Apache-2.0
// Descriptor blocks as tables of rows. Where a block is a plain run of fields,
// its decoder is a table: one row per field, with the field's offset, how it
// is read, the literal that prints it (written once, in the table) and the
// words that explain its value; printRows walks the table. Hand-written code
// is left for the parts whose layout is irregular (counted lists, fields
// placed by another field's value).
//
// Every read goes through the ByteView the decoder is given: a field beyond it
// ends the block through DescriptorDataEnded (closed by decodeDescriptor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen::rows {

// How a row reads its field.
enum class Field : std::uint8_t {
    Byte,         // 8-bit value
    Word,         // 16-bit value
    Triple,       // 24-bit value
    DoubleWord,   // 32-bit value
    StringIndex,  // 8-bit string index, followed by the English text of the string
    Guid,         // 16 bytes, printed as {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx} through a "%s"
    Uuid,         // 16 bytes in the same form, read in their order (no byte swapping)
};

// The name of one coded value.
struct CodeName {
    std::uint32_t code;
    std::u16string_view name;
};

// What a row prints besides its value. Every part is optional; they are
// printed in the order of the members.
struct Words {
    // A text given to the literal after the value, for a "%s" in it.
    std::u16string_view (*inlineName)(std::uint32_t value) = nullptr;
    // A piece formatted with the value after the literal, such as "   (%u Hz)".
    std::u16string_view unit = {};
    // "   (name)" for a listed value; nothing for any other.
    std::span<const CodeName> names = {};
    // Words that need code: the field's bytes and its value (0 for a GUID).
    void (*custom)(ReportWriter& writer, ByteView field, std::uint32_t value) = nullptr;
    // After the row's line: one line for each set bit, named by its position
    // (an empty or missing name reads "Reserved").
    std::span<const std::u16string_view> bits = {};
    // After the row's line: one line for each two-bit control that is present
    // (pair k is bits 2k+1..2k), with its name and whether the host may set it.
    std::span<const std::u16string_view> controls = {};
};

// One row of a block: the field at `offset` (from the start of the descriptor
// or from the base that the caller passes), printed with `literal`. A literal
// that ends in "\r\n" is a whole line; any other is followed by the row's
// words (and the string's text for a string index) and then "\r\n".
struct Row {
    std::size_t offset;
    Field field;
    std::u16string_view literal;
    Words words = {};
};

void printRow(ReportWriter& writer, ByteView descriptor, const Row& row, const StringList& strings,
              std::size_t base = 0);
void printRows(ReportWriter& writer, ByteView descriptor, std::span<const Row> rows,
               const StringList& strings, std::size_t base = 0);

// `literal` for i = 1 .. count with the field (Byte or Word) at
// first + (i - 1) * its width, and i.
void printNumberedList(ReportWriter& writer, ByteView descriptor, std::size_t first,
                       std::size_t count, Field field, std::u16string_view literal);

// `literal` with the 32-bit value at first, first + 4, ... while that offset
// lies before `end`, and its number counted from 0.
void printControlWords(ReportWriter& writer, ByteView descriptor, std::size_t first,
                       std::size_t end, std::u16string_view literal);

// The little-endian value of the `width` bytes (at most 4) at `offset`, read
// from the lowest byte up: a field cut off by the end of the data throws at
// its first missing byte, as u16 and u32 do.
std::uint32_t readLittleEndian(ByteView descriptor, std::size_t offset, std::size_t width);

// A row printed by hand: `literal` with the value of the `width` bytes at
// `offset` and then `extra`, the bytes marked as the row's field. The value is
// read before anything is printed and returned.
template <class... Extra>
std::uint32_t markedRow(ReportWriter& writer, ByteView descriptor, std::size_t offset,
                        std::size_t width, std::u16string_view literal, const Extra&... extra) {
    const std::uint32_t value = readLittleEndian(descriptor, offset, width);
    markField(writer, descriptor, offset, width);
    appendFormat(writer, literal, value, extra...);
    return value;
}

// The lines of the set bits of `value` (as Words::bits prints them).
void printBitLines(ReportWriter& writer, std::uint64_t value, std::size_t bitCount,
                   std::span<const std::u16string_view> names);

// The lines of the two-bit controls of `value` (as Words::controls prints them).
void printControlLines(ReportWriter& writer, std::uint32_t value,
                       std::span<const std::u16string_view> names);

// A bitmap of `size` bytes at `offset`, of any width: "0x" and its
// hexadecimal digits, most significant first, `name` and the lines of its set
// bits (none when `bits` is empty: the bits have no names to give). A size of
// 0 is no field and prints nothing.
void printBitmapRow(ReportWriter& writer, ByteView descriptor, std::size_t offset, std::size_t size,
                    std::u16string_view name, std::span<const std::u16string_view> bits);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" of the 16 bytes at `offset`, read
// as a GUID is stored (the first three groups little-endian).
std::u16string guidText(ByteView descriptor, std::size_t offset);

// The same form of 16 bytes read in their order, as a UUID is sent.
std::u16string uuidText(ByteView descriptor, std::size_t offset);

// "   (%X.%02X)": a binary-coded decimal release.
void printReleaseWords(ReportWriter& writer, ByteView field, std::uint32_t value);

// The header rows that open a block.
enum class Header : std::uint8_t {
    Standard,       // bLength, bDescriptorType
    ClassSpecific,  // bLength, bDescriptorType, bDescriptorSubtype
    Functional,     // bFunctionalLength, bDescriptorType, bDescriptorSubtype (CDC)
};

// The title and the rule; then, when bLength is at least `minLength`,
// "Value\tValuename\r\n" and the header rows, and true. Otherwise the
// invalid-length error line and the error close, and false.
bool printBlockOpening(ReportWriter& writer, ByteView descriptor, std::u16string_view title,
                       Header header, std::size_t minLength);

// A whole block of a plain run of fields: the opening, the rows, the normal close.
void printTableBlock(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                     std::u16string_view title, Header header, std::size_t minLength,
                     std::span<const Row> rows);

// The fields after a block's table rows whose layout is irregular (lists
// placed by counts). Returns false when it closed the block itself after an
// error.
using Tail = bool (*)(ReportWriter& writer, ByteView descriptor, const StringList& strings);

// A block whose whole layout is irregular, decoded by a function of its own
// (its opening and close included).
using Decoder = void (*)(ReportWriter& writer, ByteView descriptor, const StringList& strings);

// The lowest bLength of a block, or the only one it may have.
struct BlockLength {
    constexpr BlockLength(std::uint8_t length, bool exact = false) : length(length), exact(exact) {}
    std::uint8_t length;
    bool exact;
};
constexpr BlockLength exactly(std::uint8_t length) {
    return {length, true};
}

// The releases of a class that have a subtype (the release in force is the
// class's own: bcdADC, bcdUVC).
struct Releases {
    std::uint16_t first = 0;
    std::uint16_t last = 0xFFFF;
};

// One subtype of a class family: its block's title, its length, the rows of
// its plain run of fields and the tail that follows them. A subtype whose
// layout is irregular names its decoder instead (see decodedBy).
struct SubtypeLayout {
    std::uint8_t subtype;
    std::u16string_view title;
    BlockLength length;
    std::span<const Row> rows;
    Tail tail = nullptr;
    Releases releases = {};
    Decoder decoder = nullptr;
};

// The entry of a subtype whose whole block `decoder` prints.
constexpr SubtypeLayout decodedBy(std::uint8_t subtype, Decoder decoder, Releases releases = {}) {
    return {subtype, {}, 0, {}, nullptr, releases, decoder};
}

// The block of one layout, opened with `header`, whatever the descriptor's
// subtype: the decoder of a subtype that is called by its own name.
void printLayout(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                 const SubtypeLayout& layout, Header header);

// The block of the layout of the descriptor's bDescriptorSubtype among those
// of the release in force, opened with `header`, and true. False, with
// nothing printed, when the descriptor is too short to hold a subtype or no
// layout of that release has it: each family has its own words for those.
bool printBySubtype(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                    std::span<const SubtypeLayout> layouts, Header header,
                    std::uint16_t release = 0);

// printBySubtype, with the invalid-length line and the bytes of a descriptor
// too short to hold a subtype, and the unknown descriptor's block for a
// subtype that no layout has.
void printBySubtypeOrUnknown(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                             std::span<const SubtypeLayout> layouts, Header header,
                             std::uint16_t release = 0);

// A block's length check for a part that follows a list: when bLength is below
// `needed`, the error line "ERROR: Descriptor too short for its counts
// (0x%02X bytes, at least %u needed)" and the error close, and false.
bool requireLength(ReportWriter& writer, ByteView descriptor, std::size_t needed);

}  // namespace kavrolen::rows
