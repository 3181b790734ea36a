// SPDX-License-Identifier: Apache-2.0
// The byte arrays of a C or C++ source file, as firmware keeps its descriptors:
// `const uint8_t desc_device[] = { 0x12, 0x01, ... };`.
//
// Only what the text itself says is read: integer literals (hex, decimal,
// octal, binary, with U and L suffixes and digit separators), character and
// string literals with their escapes, casts to integer types and parentheses
// around them. A macro name, an operator or any other expression in an
// initializer or in an array's size is refused with its line and the array's
// name, never guessed at. Comments, line continuations and preprocessor lines
// are skipped; preprocessor conditions are not evaluated, so an array defined
// twice (as under #if and #else) is refused too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/named_bytes.h"

namespace kavrolen::firmware {

struct SourceError {
    std::size_t line = 0;  // counted from 1; 0 when the error is not on one line
    std::string message;
};

// Reads the byte arrays of `text` (arrays of uint8_t, unsigned char, char,
// u8, BYTE and the like) into `arrays`. With `symbols` empty, every byte array
// in file order; otherwise the arrays named, in the order given. Returns the
// first error.
std::optional<SourceError> readSourceArrays(std::string_view text,
                                            const std::vector<std::string>& symbols,
                                            std::vector<NamedBytes>& arrays);

}  // namespace kavrolen::firmware
