// SPDX-License-Identifier: Apache-2.0
// The extended report's "String Descriptors" section: the language list of
// string descriptor 0 (USB 2.0 §9.6.7), then every string the scan fetched,
// in every language.
#pragma once

#include <cstdint>
#include <string_view>

#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// The section of `strings`, after the last descriptor buffer of the report;
// nothing when there is no string (no scan ran, or the device has none and
// stalled string descriptor 0).
void printStringSection(ReportWriter& writer, const StringList& strings);

// The name of a common language ID ("English (United States)"); empty for any
// other.
std::u16string_view languageName(std::uint16_t languageId);

}  // namespace kavrolen
