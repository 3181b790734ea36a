// SPDX-License-Identifier: Apache-2.0
// The bytes of a saved report.
#pragma once

#include <string>
#include <string_view>

namespace kavrolen {

// The bytes of a saved report file: CR units are dropped, every LF becomes
// CR LF, units 0x01 to 0xFF become one byte of the same value, and units above
// 0xFF (and zero units) are left out. No byte order mark is written.
std::string toSavedReportBytes(std::u16string_view text);

}  // namespace kavrolen
