// SPDX-License-Identifier: Apache-2.0
// Helpers of the extended decoder tests: walk descriptor bytes as the extended
// report does, with a class in force, and build the expected blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/device_snapshot.h"

namespace kavrolen::test {

// The class state that the last interface descriptor left.
struct ClassInForce {
    std::uint8_t classCode = 0;
    std::uint8_t subClass = 0;
    std::uint8_t protocol = 0;
};

// Walks the bytes of `hex` as one buffer with the given class in force and the
// extended report on (or off); returns ReportText as UTF-8 with CR LF.
std::string walkExtended(std::string_view hex, ClassInForce state, const StringList& strings = {},
                         bool extended = true);

// Text written with LF line breaks as UTF-8 with CR LF, to compare with the above.
std::string lines(std::string_view lf);

// "Hex dump: " and the first bLength bytes of `hex`, ten to a line (LF).
std::string hexDumpOf(std::string_view hex);

// A whole block (LF): the title line, the rule, "Value\tValuename", `rows`
// (which hold the header rows too), the hex dump of `hex` and the empty line.
std::string blockOf(std::string_view title, std::string_view rows, std::string_view hex);

// The error block of a descriptor too short for its decoder (LF): the title,
// the rule, the invalid-length line, the hex dump and the empty line.
std::string shortBlockOf(std::string_view title, std::string_view hex);

}  // namespace kavrolen::test
