// SPDX-License-Identifier: Apache-2.0
// Two descriptor sets compared field by field through their models: what
// `kavrolen-cli diff` shows, and what the window's comparison shows.
//
// Descriptors are matched by identity, not by position: a buffer by its kind
// and number (configuration 1), an interface by its number and alternate
// setting, an endpoint by its address, a class-specific descriptor by its
// name and entity ID (bTerminalID, bUnitID, ...) or, without one, by its
// place among the descriptors of the same name under the same interface or
// endpoint. So one inserted descriptor makes only itself differ. Within two
// matched descriptors the fields are matched by name, in order; the bytes of
// a descriptor that no field shows are compared too, so that no difference
// goes unseen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "descriptors/descriptor_model.h"

namespace kavrolen::descriptors {

// A string descriptor as the device sent it: index 0 holds the language IDs,
// one a unit. No text: the request failed.
struct StringText {
    std::uint8_t index = 0;
    std::uint16_t languageId = 0;
    std::optional<std::u16string> text;
};

// One side of a comparison.
struct DescriptorSet {
    DeviceModel model;
    // Where each buffer of the model starts in the input, for buffers walked
    // out of one file (decode), so that offsets are the file's; empty when the
    // offsets count from the start of each buffer (a device's buffers).
    std::vector<std::size_t> bufferStarts;
    std::vector<StringText> strings;
};

enum class Change : std::uint8_t {
    Changed,
    Removed,  // in the first set only
    Added,    // in the second set only
};

enum class Subject : std::uint8_t {
    Field,
    Bytes,  // bytes of a descriptor that no field shows
    Descriptor,
    Buffer,
    Error,  // an ERROR line of the report
    String,
};

// What one set holds of a difference.
struct DifferenceSide {
    std::size_t offset = 0;
    std::size_t length = 0;
    // The value as the report shows it (a field's "0x0200"); the bytes in hex
    // ("0x40 0x00") for bytes, a descriptor and a buffer; the text of a string.
    std::u16string shown;
    // The meaning words the report shows beside a field's value.
    std::u16string words;
    // The buffer of the set's model that holds it (null for a string); valid
    // while the set lives.
    const Buffer* buffer = nullptr;
};

struct Difference {
    Change change = Change::Changed;
    Subject subject = Subject::Field;
    // The buffer and the descriptor with their identity:
    // "configuration 1 / interface 0 alt 1 / endpoint 0x81"; "string 2 (0x0409)".
    std::u16string path;
    // The field's name, the descriptor's title, the error message; empty for
    // bytes, a buffer and a string.
    std::u16string name;
    std::optional<DifferenceSide> first;
    std::optional<DifferenceSide> second;
};

// Every difference between `first` and `second`, in the order of the
// second set's descriptors, with what only the first holds where it stood.
std::vector<Difference> compareSets(const DescriptorSet& first, const DescriptorSet& second);

// One line of text for a difference, without a line break:
//   "~ PATH / NAME: VALUE (words) at 0x0016 -> VALUE (words) at 0x0016"
//   "- PATH: TITLE, 9 bytes at 0x0020"    (only in the first set)
//   "+ PATH / NAME: VALUE at 0x0004"      (only in the second set)
std::u16string differenceLine(const Difference& difference);

// "changed", "removed", "added"; "field", "bytes", "descriptor", "buffer",
// "error", "string": the names JSON gives them.
std::string_view changeName(Change change);
std::string_view subjectName(Subject subject);

}  // namespace kavrolen::descriptors
