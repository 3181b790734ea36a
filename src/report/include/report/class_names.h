// SPDX-License-Identifier: Apache-2.0
// Names of class, subclass and protocol codes, read from the writer's class state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "descriptors/byte_view.h"
#include "report/report_writer.h"

namespace kavrolen {

// Each returns the name in parentheses, or an empty text for an unnamed code.
std::u16string_view classCodeName(const ReportWriter& writer);
std::u16string_view subClassCodeName(const ReportWriter& writer);
std::u16string_view protocolCodeName(const ReportWriter& writer);

// The class code a command-line word names ("hid", "mass-storage"), from the
// same table as the class names; every class the report names has one.
std::optional<std::uint8_t> classCodeOfOption(std::string_view name);
// Those words in the tables' order, joined with ", ".
std::string classOptionNames();

// The formats of the three class rows of one descriptor kind.
struct ClassRowFormats {
    std::u16string_view classRow;
    std::u16string_view subClassRow;
    std::u16string_view protocolRow;
};

// Stores the class codes at `offset`, `offset` + 1 and `offset` + 2 of the
// descriptor as the current class state and prints the three class rows with
// their names.
void printClassRows(ReportWriter& writer, ByteView descriptor, std::size_t offset,
                    const ClassRowFormats& formats);

}  // namespace kavrolen
