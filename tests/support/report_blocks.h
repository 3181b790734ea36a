// SPDX-License-Identifier: Apache-2.0
// Decoding descriptors as the walk hands them over, and the pieces of the
// expected report blocks that many decoder tests share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen::test {

// Decodes the first descriptor of `bytes` through the type dispatch (bytes
// after it stand for the descriptors that follow in the walked buffer) and
// returns the whole ReportText as UTF-8.
std::string decode(ReportWriter& writer, const std::vector<std::uint8_t>& bytes,
                   const StringList& strings = {});

// Walks `bytes` as one descriptor buffer; returns the whole ReportText as UTF-8.
std::string walk(ReportWriter& writer, const std::vector<std::uint8_t>& bytes,
                 const StringList& strings = {});

// The title line, the rule of 30 hyphens and the empty line under it.
std::string title(std::string_view line);

// "Value\tValuename" and the bLength, bDescriptorType and bDescriptorSubtype
// rows, with the values as the report prints them ("0x09").
std::string openingRows(std::string_view length, std::string_view type, std::string_view subtype);

// The unknown-descriptor block of a descriptor with the given bLength and
// bDescriptorType rows and the hex dump line `dumpLine` (as printed, with its
// trailing blank).
std::string unknownBlock(std::string_view length, std::string_view type, std::string_view dumpLine);

// The text up to the first CR LF.
std::string firstLine(const std::string& text);

// One entry of a device's string list, with the bLength and type a string
// descriptor of that text has.
StringDescriptorEntry stringEntry(std::uint8_t index, std::uint16_t languageId,
                                  std::u16string text);
// The same in English (0x0409).
StringDescriptorEntry englishString(std::uint8_t index, std::u16string text);

}  // namespace kavrolen::test
