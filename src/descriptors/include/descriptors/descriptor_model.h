// SPDX-License-Identifier: Apache-2.0
// The descriptor model: every buffer a device's report walks, parsed into its
// descriptors, and every descriptor into its fields, each with the bytes it
// covers. The report decoders fill it as they walk (see field_recorder.h);
// JSON, the checker, the string scan, `diff` and the window's linked view
// read it, so that none of them knows a layout of its own.
//
// Offsets count from the start of the buffer, so a field's bytes are
// bytes[offset, offset + length) of its buffer, whatever descriptor holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrolen::descriptors {

// One field: the bytes it covers, the name the report gives it and the
// meaning words the report shows beside its value.
struct Field {
    std::size_t offset = 0;
    std::size_t length = 0;
    // The little-endian value of the bytes, for a field of at most 8 bytes;
    // a wider field (a GUID, a long bitmap) is its bytes: `wide` is set and
    // the value is 0.
    std::uint64_t value = 0;
    bool wide = false;
    // The row shows a number computed from the bytes (a part of them, a
    // count of units), not their plain value.
    bool derived = false;
    // The field is the index of a string descriptor, which its row annotates.
    bool stringIndex = false;
    // As the report names it, with the index of a repeated field
    // ("baSourceID(2)"); HID items by their tag ("Usage Page").
    std::u16string name;
    // The words after the name, without the parentheses around them; empty
    // where the report shows none.
    std::u16string text;
    // The value as the report shows it ("0x0409", "{...}").
    std::u16string shown;
    // Nesting below the descriptor: a HID item inside collections has the
    // depth of its collections.
    std::uint32_t depth = 0;
    // The field's lines in the report text the model was made with: its row
    // and the lines that explain it ([begin, end), in UTF-16 units).
    std::size_t labelBegin = 0;
    std::size_t labelEnd = 0;
};

// An ERROR line of the report and the offset in the buffer it stands at.
struct Problem {
    std::u16string message;
    std::size_t offset = 0;
};

struct Descriptor {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::uint8_t type = 0;
    // The block's title without its colon ("Endpoint Descriptor"); empty for
    // a descriptor that no decoder takes, which the report shows raw.
    std::u16string name;
    std::vector<Field> fields;
    std::vector<Problem> errors;
    // The block in the report text, and its hex dump lines inside it
    // (dumpBegin == dumpEnd when the block shows none).
    std::size_t textBegin = 0;
    std::size_t textEnd = 0;
    std::size_t dumpBegin = 0;
    std::size_t dumpEnd = 0;
    // Rows of the block that name no bytes: [begin, end) of each in the
    // report text. A decoder that marks every field it shows leaves none.
    std::vector<std::pair<std::size_t, std::size_t>> unmarkedRows;

    // The first field of that name, or null.
    const Field* field(std::u16string_view fieldName) const;
    // Its value, when the field is there and not wide.
    std::optional<std::uint64_t> value(std::u16string_view fieldName) const;
    bool known() const { return !name.empty(); }
};

// The buffers a device's report walks, with the HID report descriptors the
// extended report decodes.
enum class BufferKind : std::uint8_t {
    Device,
    Qualifier,
    Configuration,
    OtherSpeedConfiguration,
    Bos,
    Hub,
    HidReport,
    File,  // the bytes of a file, walked as one buffer (decode)
};

struct Buffer {
    BufferKind kind = BufferKind::Device;
    // The configuration's index among the buffers of its kind; the interface
    // number of a HID report descriptor; 0 for the others.
    std::size_t index = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<Descriptor> descriptors;
    // The walk's own errors, which no descriptor holds (a length beyond the
    // end, a zero length, a remainder too small).
    std::vector<Problem> errors;
};

struct DeviceModel {
    std::vector<Buffer> buffers;
    // Added to every text position of the model to give the position in the
    // whole report text (the report's heading precedes the walked text).
    std::size_t textBase = 0;

    // The first buffer of that kind and index, or null.
    const Buffer* buffer(BufferKind kind, std::size_t index = 0) const;
};

// "device", "qualifier", "configuration", "other-speed configuration", "bos",
// "hub", "hid-report", "file": the names JSON and `diff` give the kinds.
std::string_view bufferKindName(BufferKind kind);

// The little-endian value of `length` bytes (at most 8) at `offset` of `bytes`;
// 0 where the bytes are not all there.
std::uint64_t littleEndianValue(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                std::size_t length);

}  // namespace kavrolen::descriptors
