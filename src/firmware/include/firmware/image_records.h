// SPDX-License-Identifier: Apache-2.0
// A range of addresses read from a firmware image: Intel HEX and Motorola
// S-record files (text records with addresses and checksums), and binary
// images (the bytes alone, addressed from the first byte of the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrolen::firmware {

enum class RecordFormat { IntelHex, SRecord };

// The longest range one read takes: far more than any descriptor set (a
// configuration is at most 65535 bytes), small enough to hold in memory.
inline constexpr std::uint64_t kMaxImageRange = 1024 * 1024;

// Image addresses are 32 bits wide in both record formats.
inline constexpr std::uint64_t kImageAddressLimit = 0x100000000ULL;

struct ImageError {
    std::size_t line = 0;  // the record's line (from 1); 0 when the error is not one record's
    std::string message;
};

// The format of text whose first record starts with ':' (Intel HEX) or with
// 'S' and a digit (S-record); nothing for any other text.
std::optional<RecordFormat> detectRecordFormat(std::string_view text);

// Reads the `length` bytes from address `at` of an Intel HEX or S-record
// image. Every record's checksum is checked, and so is its form; the image must
// end with its end record. A byte of the range that no record gives (a gap),
// and two records that give one byte different values, are errors.
std::optional<ImageError> readImageRange(std::string_view text, RecordFormat format,
                                         std::uint64_t at, std::uint64_t length,
                                         std::vector<std::uint8_t>& bytes);

// The `length` bytes from offset `at` of a binary image; a range that goes
// past the end of the file is an error.
std::optional<ImageError> sliceBinaryImage(std::string_view content, std::uint64_t at,
                                           std::uint64_t length, std::vector<std::uint8_t>& bytes);

// The name of a format, as messages use it: "Intel HEX", "S-record".
const char* recordFormatName(RecordFormat format);

}  // namespace kavrolen::firmware
