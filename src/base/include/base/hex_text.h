// SPDX-License-Identifier: Apache-2.0
// Descriptor bytes written as hex text, the one form that the command line,
// fixtures and descriptor files all read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrolen {

// Where and why hex text could not be read. Line and column count from 1; the
// column counts bytes.
struct HexTextError {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;
    // The message names a character of the text ("unexpected character 'z'");
    // text that is not the user's own is reported without it.
    bool quotesText = false;
};

// The value of one hex digit, or -1 for any other character.
int hexDigitValue(char c);

// Parses hex text into bytes (appended to `bytes`). The text is a sequence of
// tokens separated by blanks, tabs, commas, CR and LF; '#' starts a comment
// that runs to the end of the line; a leading UTF-8 byte order mark is
// skipped. A token is either "0x" or "0X" followed by exactly two hex digits
// (one byte), or a run of an even number of hex digits, read two at a time
// ("120100" is 12 01 00). Returns the first error, `bytes` then incomplete.
std::optional<HexTextError> parseHexText(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace kavrolen
