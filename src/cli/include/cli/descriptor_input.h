// SPDX-License-Identifier: Apache-2.0
// Reading raw descriptor bytes for the decode command: binary or hex text,
// and the split of a descriptor set into the buffers a report walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex_text.h"
#include "report/byte_view.h"

namespace kavrolen::cli {

// Hex text is recognised by its bytes: input that holds no control byte other
// than tab, LF and CR (no 0x00 to 0x08, 0x0B, 0x0C, 0x0E to 0x1F, 0x7F) is
// read as hex text, anything else as binary. Raw descriptors always hold such
// bytes (the type byte of every standard descriptor, the high byte of small
// 16-bit fields), while hex text never does. Text with a typo is therefore
// still read as hex text and reported with its position, instead of being
// decoded as binary.
bool looksLikeHexText(std::string_view input);

// Hex text is parsed by kavrolen::parseHexText (base/hex_text.h).
using kavrolen::HexTextError;
using kavrolen::parseHexText;

// Reads a whole stream into `content`. Returns false when the stream failed
// before its end; `content` then holds what was read up to the failure.
bool readWholeStream(std::istream& in, std::string& content);

// Reads a whole file. On failure returns the reason (as the system words it),
// with the offset at which reading stopped.
struct FileReadError {
    std::string reason;
    std::optional<std::size_t> offset;  // absent when the file could not be opened
};
std::optional<FileReadError> readWholeFile(const std::string& path, std::string& content);

// One buffer to walk: `length` bytes from `offset`.
struct WalkSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Splits raw descriptor bytes as a device's descriptor set is laid out: a
// leading device descriptor (type 0x01), and a device qualifier (type 0x06)
// wherever a buffer starts, are walked alone over their bLength; a
// configuration or other speed configuration (type 0x02 or 0x07) is walked over
// its wTotalLength; both are bounded by what is left. From the first position
// that starts no such buffer (a zero length included) the rest is one buffer.
// Empty input gives one empty span, so that an empty walk is reported.
// With `bos` (the extended report's decode), a BOS set (type 0x0F) wherever a
// buffer starts is walked over its wTotalLength too.
std::vector<WalkSpan> splitDescriptorSet(ByteView input, bool bos = false);

}  // namespace kavrolen::cli
